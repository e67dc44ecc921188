#pragma once

#include "tools/factory_presets/factory_presets.h"

#include <juce_core/juce_core.h>

// The files hosts read presets from, each carrying a processor's state block.

namespace qvl::presets
{
/** An LV2 presets bundle's manifest: each preset, the plug-in it applies to and its file. */
juce::String lv2Manifest (const std::vector<FactoryPreset>&, const juce::String& pluginUri);

/** One LV2 preset: its label and the state block under the key JUCE's LV2 wrapper
    restores from (the plug-in's URI and ":StateString"), in JUCE's base-64 text. */
juce::String lv2Preset (const FactoryPreset&, const juce::String& pluginUri, const juce::MemoryBlock& state);

/** The class ID VST3 preset files name: the component class JUCE's VST3 wrapper
    registers for a plug-in, from its manufacturer and plug-in codes. */
juce::String vst3ComponentClassId (int manufacturerCode, int pluginCode);

/** A VST3 preset file: the header ("VST3", version 1, the class ID, the offset of
    the chunk list), the state block as the component's state ("Comp"), the list. */
juce::MemoryBlock vst3Preset (const juce::String& classId, const juce::MemoryBlock& state);
} // namespace qvl::presets
