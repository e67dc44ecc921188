#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Panel-internal widgets: illuminated push keys.
namespace qvl::panel
{
/** Raised key cap with a lamp, a main text and an optional caption line.
    A left-button click counts on release inside the key; when focused, Space
    or Enter clicks it. */
class Station : public juce::Component,
                public juce::TooltipClient
{
public:
    Station();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String text;
    juce::String caption;
    bool lit = false;
    juce::Colour lampColour;
    std::function<void()> onClick;
    bool pressed = false;
    juce::String description;  // what the key does, for its tooltip and assistive technology

private:
    void paintTexts (juce::Graphics&, juce::Rectangle<float> inner);
};

/** A Station bound to a two-state parameter; an inverted key is on while the
    parameter is at or below 0.5. */
class ToggleKey : public Station
{
public:
    ToggleKey (juce::RangedAudioParameter&, const juce::String& label, const juce::String& offLabel,
               bool inverted, const juce::String& caption);

    bool state = false;

    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void showValue (float value);
    void toggle();

    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool inverted;
    juce::String label;
    juce::String offLabel;
};
} // namespace qvl::panel
