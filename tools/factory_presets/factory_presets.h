#pragma once

#include <string>
#include <vector>

// The factory presets a host's preset menu offers: starting points made of
// parameter values, each turned into a state block by the processor itself
// at build time (quorvanel-presets). Plain C++: the host tests read it too.

namespace qvl
{
struct PresetSetting
{
    std::string parameterId;
    float value;  // raw: ms, dB, panel scale, whole number or choice index
};

struct FactoryPreset
{
    std::string name;  // as the host's menu shows it
    std::string slug;  // file names and the LV2 preset's URI
    std::vector<PresetSetting> settings;  // every parameter not named keeps its default
};

const std::vector<FactoryPreset>& factoryPresets();
} // namespace qvl
