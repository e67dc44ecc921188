/*
 * Corrects the LV2 Turtle text that JUCE generates, statement by statement. statementsOf splits
 * the text at blank lines. A parameter statement is rebuilt from the processor parameter whose
 * name matches its label. The plug-in statement gets its class list and a maintainer node. The UI
 * description loses two feature entries, and the manifest loses its preset statements. The helpers
 * format numbers, units, quoted strings and symbols the same way for every statement.
 */
#include "tools/lv2_metadata/lv2_description.h"

#include <array>
#include <charconv>

namespace qvl::lv2
{
namespace
{
// The shortest text that reads back as the same float: 1638.375, not 1638.38.
juce::String number (float value)
{
    // 32 characters are more than the longest shortest-form float needs.
    std::array<char, 32> text {};
    const auto end = std::to_chars (text.data(), text.data() + text.size(), value).ptr;
    return juce::String (text.data(), (size_t) (end - text.data()));
}

juce::String unitFor (const juce::String& label)
{
    // Only ms and dB have a unit. Any other label gives an empty string, and describeParameter
    // then writes no units:unit line.
    if (label == "ms")
        return "units:ms";
    if (label == "dB")
        return "units:db";
    return {};
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are escaped first; doing it the other way round would double the backslash added
    // before each quote. For example, a"b becomes "a\"b".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

const juce::RangedAudioParameter* parameterNamed (const juce::AudioProcessor& processor, const juce::String& name)
{
    // Matches on the full display name, and the first match wins. It returns null when nothing
    // matches, and the caller then keeps the generated statement as it is.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getName (1024) == name)
            return ranged;
    return nullptr;
}

juce::String labelOf (const juce::String& block)
{
    // Takes the text between `rdfs:label "` and the next quote.
    return block.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
}

/** Replaces the blank node that starts with opening (up to its closing "] ;") by replacement. */
juce::String replaceNode (const juce::String& block, const juce::String& opening, const juce::String& replacement)
{
    const int start = block.indexOf (opening);
    if (start < 0)
        return block;
    // The search starts at the opening, so it finds the first closing after it. If either the
    // opening or the closing is missing, the block comes back unchanged.
    const int end = block.indexOf (start, "\t] ;\n");
    if (end < 0)
        return block;
    // Adding 5 skips the five characters of "\t] ;\n", which the replacement supplies itself.
    return block.substring (0, start) + replacement + block.substring (end + 5);
}

// Hosts list the plug-in under its classes, read from the manifest alone.
const juce::String pluginClasses { "\ta lv2:Plugin , lv2:DelayPlugin , lv2:ReverbPlugin ;" };

// JUCE writes one statement (or the prefixes) per paragraph.
juce::StringArray statementsOf (const juce::String& turtle)
{
    juce::StringArray statements;
    juce::String current;
    for (const auto& line : juce::StringArray::fromLines (turtle))
    {
        // A run of blank lines yields no empty statement, and a final statement with no blank line
        // after it is still added below.
        if (line.isNotEmpty())
            current << line << "\n";
        else if (current.isNotEmpty())
        {
            statements.add (current);
            current.clear();
        }
    }
    if (current.isNotEmpty())
        statements.add (current);
    return statements;
}

juce::String correctPluginBlock (juce::String block, const Maintainer& maintainer)
{
    // This turns the single class into "lv2:Plugin , lv2:DelayPlugin , lv2:ReverbPlugin ,
    // doap:Project". Only that exact generated line is matched.
    block = block.replace ("\ta lv2:Plugin ;", pluginClasses.replace (" ;", " , doap:Project ;"));
    // The generated maintainer node is replaced whole, and a homepage and a licence are added
    // after it. A block with no maintainer node only gets the class change.
    return replaceNode (block, "\tdoap:maintainer [",
                        "\tdoap:maintainer [\n"
                        "\t\ta foaf:Person ;\n"
                        "\t\tfoaf:name " + quoted (maintainer.name) + " ;\n"
                        "\t\tfoaf:homepage <" + maintainer.homepage + "> ;\n"
                        "\t\tfoaf:mbox <mailto:" + maintainer.email + "> ;\n"
                        "\t] ;\n"
                        "\tdoap:homepage <" + maintainer.homepage + "> ;\n"
                        "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n");
}
} // namespace

juce::String parameterSymbol (const juce::String& parameterId)
{
    // For example, "/Quorvanel/Front/HF_Response" becomes "front_hf_response". An ID without the
    // prefix gives an empty symbol, because JUCE returns an empty string when the text is not
    // found.
    auto symbol = parameterId.fromFirstOccurrenceOf ("/Quorvanel/", false, false).toLowerCase().replaceCharacter ('/', '_');
    return symbol.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_");
}

juce::String describeParameter (const juce::String& subject, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
    // Choice and integer parameters are written as rounded whole numbers typed atom:Int, and all
    // other parameters as shortest-form floats.
    const bool whole = choice != nullptr || dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr;
    const auto value = [&] (float plain) { return whole ? juce::String (juce::roundToInt (plain)) : number (plain); };

    juce::String text;
    // Every optional part starts with " ;\n", so the statement always ends with a single " ."
    // after its last part.
    text << subject << "\n"
         << "\ta lv2:Parameter ;\n"
         << "\tlv2:symbol " << quoted (parameterSymbol (parameter.getParameterID())) << " ;\n"
         << "\trdfs:label " << quoted (parameter.getName (1024)) << " ;\n"
         << "\trdfs:range " << (whole ? "atom:Int" : "atom:Float") << " ;\n"
         << "\tlv2:default " << value (parameter.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
         << "\tlv2:minimum " << value (range.start) << " ;\n"
         << "\tlv2:maximum " << value (range.end);

    if (const auto unit = unitFor (parameter.getLabel()); unit.isNotEmpty())
        text << " ;\n\tunits:unit " << unit;

    if (choice != nullptr)
    {
        // The plug-in takes a choice as its index, so each label sits on its index.
        text << " ;\n\tlv2:portProperty lv2:enumeration ;\n\tlv2:scalePoint ";
        // For example, the choices {"Off", "On"} give two scale points with the values 0 and 1.
        for (int index = 0; index < choice->choices.size(); ++index)
            text << (index == 0 ? "" : " , ") << "[\n\t\trdfs:label " << quoted (choice->choices[index])
                 << " ;\n\t\trdf:value " << index << " ;\n\t]";
    }
    return text + " .";
}

juce::String correctPluginDescription (const juce::String& generated, const juce::AudioProcessor& processor, const Maintainer& maintainer)
{
    juce::String result;
    for (const auto& statement : statementsOf (generated))
    {
        auto corrected = statement;
        // Only the subject line of the generated statement is kept. Every other line is rebuilt
        // from the processor's parameter.
        if (statement.contains ("\ta lv2:Parameter ;"))
        {
            if (const auto* parameter = parameterNamed (processor, labelOf (statement)))
                corrected = describeParameter (statement.upToFirstOccurrenceOf ("\n", false, false), *parameter) + "\n";
        }
        else if (statement.contains ("\ta lv2:Plugin ;"))
            corrected = correctPluginBlock (statement, maintainer);
        // The extra newline keeps the statements separated by blank lines.
        result << corrected << "\n";
    }
    return result;
}

juce::String correctUiDescription (const juce::String& generated)
{
    // noUserResize is a feature the UI leaves out when it can be resized;
    // the options interface is extension data, not a feature.
    return generated.replace ("\t\tui:noUserResize ,\n", "")
                    .replace ("lv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n", "lv2:optionalFeature\n\t\tui:resize ,\n");
}

juce::String correctManifest (const juce::String& generated)
{
    juce::String result;
    for (const auto& statement : statementsOf (generated))
        if (! statement.contains ("\ta pset:Preset ;"))
            result << statement.replace ("\ta lv2:Plugin ;", pluginClasses) << "\n";
    return result;
}
} // namespace qvl::lv2
