#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Typing a parameter's value: the text box that opens over a value text, and
// how typed text is read.
namespace qvl::panel
{
/** The value in real units that typed text names, snapped to the parameter's
    range: a number, optionally followed by the parameter's unit ("375",
    "375 ms", "-2.5"), or the text of the parameter's lowest value ("off").
    Anything else reads as nothing. */
std::optional<float> readTypedValue (const juce::RangedAudioParameter&, const juce::String& text);

/** Sets a value in real units as one complete gesture. */
void setAsCompleteGesture (juce::RangedAudioParameter&, float value);

/** A text box over a value text: it opens with the parameter's current text
    selected; Enter (or clicking elsewhere) sets what was typed, Escape cancels,
    and text that does not read keeps the value. */
class ValueEntry : public juce::TextEditor
{
public:
    ValueEntry (juce::RangedAudioParameter&, float fontHeight, juce::Justification);

    void open (juce::Rectangle<int> area);

private:
    // At once, not through the text editor's posted messages.
    void returnPressed() override { close (true); }
    void escapePressed() override { close (false); }
    void focusLost (FocusChangeType) override;

    void close (bool apply);

    juce::RangedAudioParameter& parameter;
};
} // namespace qvl::panel
