#include "processor/processor.h"
#include "tools/factory_presets/factory_presets.h"
#include "tools/factory_presets/preset_files.h"

#include <cstdlib>
#include <iostream>

// quorvanel-presets OUTPUT PLUGIN_URI: writes the factory presets as host
// preset files, each holding the state block the processor itself makes after
// the preset's parameters are set: OUTPUT/lv2/Quorvanel-Presets.lv2 (an LV2
// presets bundle) and OUTPUT/vst3/NAME.vstpreset. Run by the build.

namespace
{
/** The state block of a fresh processor with the preset's parameters set. */
juce::MemoryBlock stateOf (const qvl::FactoryPreset& preset)
{
    QuorvanelProcessor processor (juce::File(), QuorvanelProcessor::PromSettingsAccess::readOnly);
    for (const auto& setting : preset.settings)
    {
        auto* parameter = processor.parameterTree().getParameter (setting.parameterId);
        if (parameter == nullptr)
            throw std::runtime_error ("preset \"" + preset.name + "\" names no parameter " + setting.parameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

bool write (const juce::File& file, const void* data, size_t size)
{
    if (file.getParentDirectory().createDirectory() && file.replaceWithData (data, size))
        return true;
    std::cerr << "quorvanel-presets: cannot write " << file.getFullPathName() << "\n";
    return false;
}

bool write (const juce::File& file, const juce::String& text)
{
    return write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: quorvanel-presets OUTPUT PLUGIN_URI\n";
        return 2;
    }
    // The same blocks on every machine: no PROM settings of the user's.
    char home[] = "/tmp/quorvanel-presets-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 1;
    setenv ("HOME", home, 1);

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const juce::String pluginUri (argv[2]);
    const auto lv2Bundle = output.getChildFile ("lv2/Quorvanel-Presets.lv2");
    const auto vst3Folder = output.getChildFile ("vst3");
    const auto classId = qvl::presets::vst3ComponentClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

    bool ok = true;
    try
    {
        lv2Bundle.deleteRecursively();
        vst3Folder.deleteRecursively();
        const auto& presets = qvl::factoryPresets();
        ok = write (lv2Bundle.getChildFile ("manifest.ttl"), qvl::presets::lv2Manifest (presets, pluginUri));
        for (const auto& preset : presets)
        {
            const auto state = stateOf (preset);
            const auto vst3 = qvl::presets::vst3Preset (classId, state);
            ok = ok && write (lv2Bundle.getChildFile (preset.slug + ".ttl"), qvl::presets::lv2Preset (preset, pluginUri, state))
                    && write (vst3Folder.getChildFile (preset.name + ".vstpreset"), vst3.getData(), vst3.getSize());
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "quorvanel-presets: " << e.what() << "\n";
        ok = false;
    }
    juce::File (home).deleteRecursively();
    return ok ? 0 : 1;
}
