/*
 * Writes the files hosts load presets from. The two LV2 writers share the prefix block and
 * presetUri, so a preset's subject in the manifest matches the subject in its own file.
 * vst3ComponentClassId builds the 32-character hexadecimal ID that vst3Preset copies byte for byte
 * into its header. vst3Preset then lays the state block out between the header and a one-entry
 * chunk list.
 */
#include "tools/factory_presets/preset_files.h"

namespace qvl::presets
{
namespace
{
juce::String presetUri (const FactoryPreset& preset, const juce::String& pluginUri)
{
    // For example, a plug-in URI P and the slug "hall" give "P/presets/hall".
    return pluginUri + "/presets/" + preset.slug;
}

const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
} // namespace

juce::String lv2Manifest (const std::vector<FactoryPreset>& presets, const juce::String& pluginUri)
{
    juce::String text (prefixes);
    // The rdfs:seeAlso path is relative, so each slug.ttl file has to sit beside manifest.ttl in
    // the bundle.
    for (const auto& preset : presets)
        text << "<" << presetUri (preset, pluginUri) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:seeAlso <" << preset.slug << ".ttl> .\n\n";
    return text;
}

juce::String lv2Preset (const FactoryPreset& preset, const juce::String& pluginUri, const juce::MemoryBlock& state)
{
    // JUCE's base-64 alphabet (".", letters, digits, "+") needs no escaping in Turtle.
    juce::String text (prefixes);
    // The state block goes under the key formed from the plug-in URI plus ":StateString".
    text << "<" << presetUri (preset, pluginUri) << ">\n"
         << "\ta pset:Preset ;\n"
         << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
         << "\trdfs:label \"" << juce::String (preset.name) << "\" ;\n"
         << "\tstate:state [\n"
         << "\t\t<" << pluginUri << ":StateString> \"" << state.toBase64Encoding() << "\" ;\n"
         << "\t] .\n";
    return text;
}

juce::String vst3ComponentClassId (int manufacturerCode, int pluginCode)
{
    // Four 32-bit words in hexadecimal, most significant digit first: two that
    // JUCE's wrapper gives every component class, then the two codes.
    const auto word = [] (juce::uint32 w) { return juce::String::toHexString ((int) w).toUpperCase().paddedLeft ('0', 8); };
    // Each word is padded to exactly 8 digits, so the ID is always 32 characters long, as
    // vst3Preset asserts. For example, a code of 1 gives "00000001".
    return word (0xABCDEF01) + word (0x9182FAEB) + word ((juce::uint32) manufacturerCode) + word ((juce::uint32) pluginCode);
}

juce::MemoryBlock vst3Preset (const juce::String& classId, const juce::MemoryBlock& state)
{
    jassert (classId.length() == 32);
    // 4 bytes for "VST3", 4 for the version, 32 for the class ID and 8 for the offset, so the
    // state block starts at byte 48.
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    // For example, a 1000-byte state puts the chunk list at byte 1048. JUCE's stream writes
    // integers little-endian.
    out.writeInt64 (headerSize + (juce::int64) state.getSize());  // where the chunk list starts
    out.write (state.getData(), state.getSize());

    // The chunk list: its tag, an entry count of 1, then one entry giving the "Comp" tag, the
    // state's offset (48) and its size.
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) state.getSize());
    // The whole file is 76 bytes longer than the state block.
    return out.getMemoryBlock();
}
} // namespace qvl::presets
