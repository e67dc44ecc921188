#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// What the panel's controls tell JUCE's accessibility layer, and how a focused
// control shows its focus.
namespace qvl::panel
{
/** A parameter's value as assistive technology reads and sets it: the number
    in its units, its value text, its range and step. */
class ParameterValueInterface : public juce::AccessibilityValueInterface
{
public:
    ParameterValueInterface (juce::RangedAudioParameter&, std::function<void (float)> set);

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override;
    void setValue (double) override;
    juce::String getCurrentValueAsString() const override;
    void setValueAsString (const juce::String&) override;
    juce::AccessibilityValueInterface::AccessibleValueRange getRange() const override;

private:
    juce::RangedAudioParameter& parameter;
    std::function<void (float)> set;
};

/** The handler of a control bound to one parameter: titled by the control's
    title (the parameter's name), valued through the parameter. */
std::unique_ptr<juce::AccessibilityHandler> parameterAccessibility (juce::Component&, juce::RangedAudioParameter&,
                                                                    juce::AccessibilityRole,
                                                                    std::function<void (float)> set);

/** "Tap 1 Time: 125.000 ms" */
juce::String nameAndValue (const juce::RangedAudioParameter&);

/** The outline around the control that has the keyboard focus. */
void paintFocusRing (juce::Graphics&, juce::Rectangle<float> area);
} // namespace qvl::panel
