/*
 * Builds the fixed list of factory presets, each a list of parameter IDs with raw values.
 * delayPattern turns up to eight tap descriptions into Time, Level and Output settings for all
 * eight taps. reverbProgram gives the settings that switch to REVERB on one program of the set.
 * factoryPresets combines these with hand-written lists and builds the whole list once, on the
 * first call.
 */
#include "tools/factory_presets/factory_presets.h"

namespace qvl
{
namespace
{
// Tap Output is a choice parameter, so its values are choice indexes, stored as floats because
// PresetSetting holds every raw value as a float.
constexpr float left = 0, both = 1, right = 2;  // Tap Output
constexpr float off = 0, on = 1;                 // the mode keys

// For example, tap (3, "Level") gives "/Quorvanel/Tap3/Level".
std::string tap (int n, const char* what) { return "/Quorvanel/Tap" + std::to_string (n) + "/" + what; }

struct Tap
{
    float time, level, output;
};

/** DELAY alone with the given taps; the taps not given are silent. */
std::vector<PresetSetting> delayPattern (const std::vector<Tap>& taps)
{
    std::vector<PresetSetting> settings;
    // All eight taps are always written, so no tap keeps its default level; a ninth or later entry
    // in taps is ignored.
    for (int n = 1; n <= 8; ++n)
    {
        // A tap past the given ones gets level 0 and a time of 125 ms times its number. For
        // example, with one tap given, tap 2 gets 250 ms and tap 8 gets 1000 ms.
        const Tap t = n <= (int) taps.size() ? taps[(size_t) n - 1] : Tap { 125.0f * (float) n, 0.0f, left };
        settings.push_back ({ tap (n, "Time"), t.time });
        settings.push_back ({ tap (n, "Level"), t.level });
        settings.push_back ({ tap (n, "Output"), t.output });
    }
    return settings;
}

/** REVERB alone on one program of the reference set, at the feedback its decay figures are measured with. */
std::vector<PresetSetting> reverbProgram (int program)
{
    // Delay is named off explicitly, because any parameter a preset leaves out keeps its default.
    return { { "/Quorvanel/Mode/Delay", off }, { "/Quorvanel/Mode/Reverb", on },
             { "/Quorvanel/Reverb/Memory", (float) program }, { "/Quorvanel/Front/Feedback", 8.0f } };
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    // A function-local static, so the list is built once, on the first call, and the returned
    // reference stays valid for the rest of the process.
    static const std::vector<FactoryPreset> presets {
        { "Slapback", "slapback", delayPattern ({ { 95.0f, 8.0f, both } }) },
        { "Ping-Pong Eighths", "ping-pong-eighths",
          delayPattern ({ { 250, 8, left }, { 500, 7, right }, { 750, 6, left }, { 1000, 5, right }, { 1250, 4, left }, { 1500, 3, right } }) },
        { "Dotted Eighths", "dotted-eighths", delayPattern ({ { 375, 8, both }, { 750, 6, left }, { 1125, 4.5f, right }, { 1500, 3, both } }) },
        { "Rhythm Taps", "rhythm-taps",
          delayPattern ({ { 125, 7, left }, { 375, 7, right }, { 500, 6, both }, { 750, 5, left },
                          { 875, 5, right }, { 1125, 4, both }, { 1250, 3, left }, { 1500, 3, right } }) },
        { "Tape Echo", "tape-echo",
          { { "/Quorvanel/Mode/Delay", off }, { "/Quorvanel/Mode/Echo", on }, { "/Quorvanel/Echo/Time", 340.0f },
            { "/Quorvanel/Front/Feedback", 6.0f }, { "/Quorvanel/Front/HF_Response", 6.0f }, { "/Quorvanel/Front/LF_Response", 8.0f } } },
        { "Small Room", "small-room", reverbProgram (2) },
        { "Chamber", "chamber", reverbProgram (11) },
        { "Hall", "hall", reverbProgram (19) },
        { "Long Hall", "long-hall", reverbProgram (27) },
    };
    return presets;
}
} // namespace qvl
