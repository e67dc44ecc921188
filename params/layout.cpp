/*
 * Builds the host parameter layout from the engine's parameter table: each spec becomes a choice,
 * integer or float parameter, and a float parameter's value text is chosen by the spec's kind. The
 * helpers give the tap time range, a parameter's default in its own units, and that default in
 * place of any non-finite value.
 */
#include "params/layout.h"

#include "engine/parameter_table.h"
#include "params/value_texts.h"

#include <cmath>

namespace qvl
{
namespace
{
    // Version number passed with every parameter ID.
    constexpr int parameterVersion = 1;

    juce::String text (std::string_view view)
    {
        // A string_view need not end in a null character, so its length bounds the copy.
        return juce::String (view.data(), view.size());
    }

    std::function<juce::String (float, int)> floatText (ValueText kind)
    {
        switch (kind)
        {
            case ValueText::time:    return timeText;
            case ValueText::slide:   return slideText;
            case ValueText::rate:    return rateText;
            case ValueText::levelDb: return levelDbText;
            case ValueText::trimDb:  return trimDbText;
            // Gain, and the kinds that makeParameter builds before reaching here, fall through to
            // the gain text.
            case ValueText::gain:
            case ValueText::memory:
            case ValueText::choice:  break;
        }
        return gainText;
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
    {
        const juce::ParameterID id { text (spec.id), parameterVersion };

        // A choice spec lists choiceCount names, and its default value is an index into them.
        if (spec.text == ValueText::choice)
        {
            juce::StringArray choices;
            for (int i = 0; i < spec.choiceCount(); ++i)
                choices.add (text (spec.choices[(std::size_t) i]));
            return std::make_unique<juce::AudioParameterChoice> (id, text (spec.name), choices, (int) spec.defaultValue);
        }

        // Memory parameters are integers with their own value text.
        if (spec.text == ValueText::memory)
            return std::make_unique<juce::AudioParameterInt> (id, text (spec.name), (int) spec.minimum, (int) spec.maximum,
                                                              (int) spec.defaultValue,
                                                              juce::AudioParameterIntAttributes().withStringFromValueFunction (memoryText));

        juce::NormalisableRange<float> range { spec.minimum, spec.maximum, spec.step };
        // A nonzero centre skews the range so that this value sits at mid travel; zero leaves the
        // range linear.
        if (spec.centre != 0.0f)
            range.setSkewForCentre (spec.centre);
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel (text (spec.unit))
                                    .withStringFromValueFunction (floatText (spec.text))
                                    .withValueFromStringFunction (numberFromText);
        return std::make_unique<juce::AudioParameterFloat> (id, text (spec.name), range, spec.defaultValue, attributes);
    }
} // namespace

juce::NormalisableRange<float> timeRange()
{
    // Built from the first tap's spec, so it matches the tap time parameters.
    const auto& spec = parameterSpec (rawTapTime1);
    juce::NormalisableRange<float> range { spec.minimum, spec.maximum, spec.step };
    range.setSkewForCentre (spec.centre);
    return range;
}

float defaultValue (const juce::RangedAudioParameter& parameter)
{
    // getDefaultValue is normalised, so it is converted back to the range's units.
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

float finiteOrDefault (const juce::RangedAudioParameter& parameter, float value)
{
    return std::isfinite (value) ? value : defaultValue (parameter);
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The parameters are added in the order of the table.
    for (const auto& spec : parameterTable)
        layout.add (makeParameter (spec));
    return layout;
}
} // namespace qvl
