/*
 * Reads text typed into a parameter's value box and applies it. ValueEntry opens over a value text
 * with the current text selected. close is reached from Enter, Escape or loss of focus; it hides
 * the box and, when applying, passes the text through readTypedValue and sets any value read with
 * setAsCompleteGesture. Text that reads as nothing leaves the parameter unchanged.
 */
#include "panel/value_entry.h"

#include "panel/look_and_feel.h"

#include <cmath>
#include <cstdlib>

namespace qvl::panel
{
std::optional<float> readTypedValue (const juce::RangedAudioParameter& parameter, const juce::String& typed)
{
    const auto text = typed.trim();
    const auto& range = parameter.getNormalisableRange();
    if (text.isEmpty())
        return std::nullopt;

    // Checked before any number: the text the parameter shows at normalised 0 selects the range
    // start, so a word such as "off" reads even though strtof would refuse it.
    if (text.equalsIgnoreCase (parameter.getText (0.0f, 0)))
        return range.start;

    // A choice reads by its name ("L+R").
    const auto choices = parameter.getAllValueStrings();
    // Choice i maps to range.start + i.
    for (int i = 0; i < choices.size(); ++i)
        if (text.equalsIgnoreCase (choices[i]))
            return range.start + (float) i;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    // strtof leaves end just past the number it parsed; end still at the start means there was no
    // number, and infinities or NaN are refused.
    const float number = std::strtof (utf8.c_str(), &end);
    if (end == utf8.c_str() || ! std::isfinite (number))
        return std::nullopt;

    // Whatever follows the number must be empty or the parameter's unit label, ignoring case: "375
    // ms" reads for a label "ms", "375 s" does not.
    const auto unit = juce::String (end).trim();
    if (unit.isNotEmpty() && ! unit.equalsIgnoreCase (parameter.getLabel()))
        return std::nullopt;

    // Snapped, then clamped, so an out-of-range number such as 99999 sets the range end instead of
    // failing.
    return juce::jlimit (range.start, range.end, range.snapToLegalValue (number));
}

void setAsCompleteGesture (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    parameter.endChangeGesture();
}

ValueEntry::ValueEntry (juce::RangedAudioParameter& p, float fontHeight, juce::Justification textJustification)
    : parameter (p)
{
    setFont (panelFont (fontHeight));
    setJustification (textJustification);
    setIndents (3, 0);
    setColour (backgroundColourId, recessColour);
    setColour (textColourId, valueColour);
    setColour (highlightColourId, accentColour.withAlpha (0.4f));
    setColour (highlightedTextColourId, valueColour.brighter (0.3f));
    setColour (outlineColourId, accentColour);
    setColour (focusedOutlineColourId, accentColour);
    setColour (juce::CaretComponent::caretColourId, labelColour);
    setSelectAllWhenFocused (true);
    setTitle (parameter.getName (64));

    setVisible (false);
}

void ValueEntry::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    close (true);
}

void ValueEntry::open (juce::Rectangle<int> area)
{
    setBounds (area);
    // false: filling the box sends no text-change message.
    setText (parameter.getCurrentValueAsText(), false);
    setVisible (true);
    grabKeyboardFocus();
    selectAll();
}

void ValueEntry::close (bool apply)
{
    if (! isVisible())
        return;

    setVisible (false);  // first: the focus loss this causes must not apply twice
    if (apply)
        if (const auto value = readTypedValue (parameter, getText()))
            setAsCompleteGesture (parameter, *value);
}
} // namespace qvl::panel
