/*
 * Implements the accessibility value interface for a control bound to one parameter. Reads come
 * straight from the parameter, in its own units and text. Numeric and typed writes both go through
 * the control's set callback rather than to the parameter. The file also builds the name-and-value
 * text and draws the focus outline.
 */
#include "panel/accessibility.h"

#include "panel/look_and_feel.h"
#include "panel/value_entry.h"

namespace qvl::panel
{
ParameterValueInterface::ParameterValueInterface (juce::RangedAudioParameter& p, std::function<void (float)> setValue)
    : parameter (p),
      set (std::move (setValue))
{
}

double ParameterValueInterface::getCurrentValue() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

void ParameterValueInterface::setValue (double value)
{
    const auto& range = parameter.getNormalisableRange();
    // The value is snapped to the range's legal step and then limited to start..end, so an
    // out-of-range request from assistive technology reaches set as the nearest end value.
    set (juce::jlimit (range.start, range.end, range.snapToLegalValue ((float) value)));
}

juce::String ParameterValueInterface::getCurrentValueAsString() const
{
    return parameter.getCurrentValueAsText();
}

void ParameterValueInterface::setValueAsString (const juce::String& text)
{
    // Text that readTypedValue yields no value for is ignored, and the value stays as it was.
    if (const auto value = readTypedValue (parameter, text))
        set (*value);
}

juce::AccessibilityValueInterface::AccessibleValueRange ParameterValueInterface::getRange() const
{
    const auto& range = parameter.getNormalisableRange();
    return { { range.start, range.end }, range.interval };
}

std::unique_ptr<juce::AccessibilityHandler> parameterAccessibility (juce::Component& component, juce::RangedAudioParameter& parameter,
                                                                    juce::AccessibilityRole role, std::function<void (float)> set)
{
    return std::make_unique<juce::AccessibilityHandler> (
        component, role, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ParameterValueInterface> (parameter, std::move (set)) });
}

juce::String nameAndValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.getName (64) + ": " + parameter.getCurrentValueAsText();
}

void paintFocusRing (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (valueColour.brighter (0.3f));
    // Reducing the area by half the 1.5 stroke width keeps the whole ring inside area.
    g.drawRoundedRectangle (area.reduced (0.75f), 4.0f, 1.5f);
}
} // namespace qvl::panel
