/*
 * Turns "NAME=VALUE" strings into parameter changes and lists the parameters for --help.
 * applySetting splits the text at the first '=', finds a ranged parameter by ID or name without
 * regard to case, and reads the value with readChoice or readNumber. Both readers check the text
 * against the parameter's values before converting it through the parameter's own text reading,
 * and the parameter is set only when that succeeds. valuesText describes the accepted values and
 * serves both the error messages and the table, so the two always agree.
 */
#include "tools/renderer/parameter_setting.h"

#include "tools/renderer/command_line.h"

#include <cmath>

namespace qvl::render
{
namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    // The first match in the processor's parameter order wins; parameters that are not
    // RangedAudioParameter can never be found or listed.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID().equalsIgnoreCase (name) || ranged->getName (128).equalsIgnoreCase (name))
                return ranged;
    return nullptr;
}

// "1638.375", "-60", "0.5": up to three decimals, no trailing zeros.
juce::String shortNumber (double value)
{
    // Example: -60.0 gives "-60.000", trimmed to "-60." and then "-60"; 0.5 gives "0.500", then
    // "0.5". The containsChar guard keeps "100" from losing its zeros.
    auto text = juce::String (value, 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // A tiny negative value rounds to "-0.000", which trims to "-0" and is shown as "0".
    return text == "-0" ? juce::String ("0") : text;
}

juce::String valuesText (juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString (", ");

    const auto& range = parameter.getNormalisableRange();
    const auto unit = parameter.getLabel().isEmpty() ? juce::String() : " " + parameter.getLabel();
    return shortNumber (range.start) + " to " + shortNumber (range.end) + unit;
}

juce::Result badValue (juce::RangedAudioParameter& parameter, const juce::String& text, const juce::String& problem)
{
    return juce::Result::fail ("\"" + text + "\" " + problem + " for " + parameter.getName (128)
                               + " (" + valuesText (parameter) + ")");
}

// A choice is matched without regard to case and read as the choice's own text.
juce::Result readChoice (juce::AudioParameterChoice& parameter, const juce::String& text, float& normalised)
{
    // Matching ignores case and the surrounding spaces; with duplicate choices the first one is
    // taken.
    const int index = parameter.choices.indexOf (text.trim(), true);
    if (index < 0)
        return badValue (parameter, text, "is not a value");
    // The stored spelling of the choice is passed rather than the user's text, so the parameter's
    // reading sees its own text whatever case was typed.
    normalised = static_cast<juce::AudioProcessorParameter&> (parameter).getValueForText (parameter.choices[index]);
    return juce::Result::ok();
}

// A number, optionally followed by the parameter's unit, or the parameter's own text for its
// lowest value; half a step of slack at the range's ends.
juce::Result readNumber (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised)
{
    auto number = text.trim();
    const auto unit = parameter.getLabel();
    // Example: with the label "dB", "-6 dB" and "-6DB" both become "-6"; the label is matched
    // without regard to case.
    if (unit.isNotEmpty() && number.endsWithIgnoreCase (unit))
        number = number.dropLastCharacters (unit.length()).trim();

    const auto value = parseNumber (number);
    // The text for normalised 0 is tried only when the text is not a number, and it is compared
    // with the unit still attached.
    if (! value && text.trim().equalsIgnoreCase (parameter.getText (0.0f, 128)))
    {
        normalised = 0.0f;  // "off", shown at a level's lowest setting, which the number reading takes for 0 dB
        return juce::Result::ok();
    }
    if (! value)
        return badValue (parameter, text, "is not a number");

    const auto& range = parameter.getNormalisableRange();
    // Example: an integer step of 1 over 0 to 127 accepts 127.4 but not 127.6; with no step, -60
    // to 12 allows only 0.000072 of slack.
    const double slack = range.interval > 0.0f ? 0.5 * range.interval : 1.0e-6 * (range.end - range.start);
    if (*value < range.start - slack || *value > range.end + slack)
        return badValue (parameter, text, "is out of range");

    // Checked after the range, and only for AudioParameterInt, so "3.5" is refused even inside the
    // range.
    if (dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr && *value != std::floor (*value))
        return badValue (parameter, text, "is not a whole number");

    // The unit-stripped text is read, not the original.
    normalised = parameter.getValueForText (number);
    return juce::Result::ok();
}
} // namespace

juce::Result applySetting (juce::AudioProcessor& processor, const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        return juce::Result::fail ("--set takes NAME=VALUE, not \"" + assignment + "\"");

    const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    // Everything after the first '=' is the value, further '=' signs included; it is left
    // untrimmed here because both readers trim it.
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    auto* parameter = findParameter (processor, name);
    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter \"" + name + "\" (--help lists them)");

    float normalised = 0.0f;
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
    const auto result = choice != nullptr ? readChoice (*choice, text, normalised)
                                          : readNumber (*parameter, text, normalised);
    // On failure the parameter keeps its value and the reader's message is returned.
    if (result.wasOk())
        parameter->setValueNotifyingHost (normalised);
    return result;
}

juce::String parameterTable (juce::AudioProcessor& processor)
{
    juce::String table;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            table << "  " << ranged->getName (128).paddedRight (' ', 16) << ranged->getParameterID().paddedRight (' ', 32)
                  << valuesText (*ranged) << "\n";
    return table;
}
} // namespace qvl::render
