#pragma once

// The 43 host parameters, once: their raw index, ID, name, range, default and
// kind of text. The host's layout, the IDs the other layers use, the raw values
// the processor hands the engine and the state all derive from this table.
// Plain C++, no framework.

#include <array>
#include <cstdint>
#include <string_view>

namespace qvl
{
// Parameter values as the processor reads them, raw (units, indices, whole numbers).
enum RawParam : int
{
    rawTapTime1 = 0,     // 8 entries, ms
    rawTapLevel1 = 8,    // 8 entries, 0..10
    rawTapOutput1 = 16,  // 8 entries, choice index 0 L, 1 L+R, 2 R
    rawEchoTime = 24,
    rawSlidePosition,
    rawAutoSlide,
    rawAutoLimit,
    rawAutoRate,
    rawDelayMode,
    rawReverbMode,
    rawEchoMode,
    rawReverbMemory,
    rawInputLevel,
    rawFeedback,
    rawHfResponse,
    rawLfResponse,
    rawBypassLevel,
    rawFootswitch,
    rawCompander,
    rawTimeEdits,
    rawOutputTrim,
    rawParamCount,  // 42: every parameter but Delay Memory

    // Delay Memory only selects what ENABLE recalls; the engine never reads it.
    keyDelayMemory = rawParamCount,
    parameterCount
};

/** How a parameter writes its value: one text function each (value_texts.h). */
enum class ValueText : std::uint8_t
{
    time,     // "125.00 ms"
    slide,    // "+12.500 ms"
    gain,     // "8.0", the panel's 0..10 scale
    rate,     // whole number
    memory,   // two digits
    levelDb,  // "off" at the bottom
    trimDb,   // "+3.5 dB"
    choice    // the choice's own text
};

struct ParameterSpec
{
    int key;  // RawParam index, or keyDelayMemory
    std::string_view id;
    std::string_view name;
    ValueText text;
    float minimum, maximum, step;
    float defaultValue;          // units, or the index of a choice
    float centre;                // value at mid travel; 0: a linear range
    std::string_view unit;       // the host's label
    std::array<std::string_view, 3> choices {};

    constexpr int choiceCount() const
    {
        int n = 0;
        for (const auto& choice : choices)
            n += choice.empty() ? 0 : 1;
        return n;
    }
};

namespace parameter_kinds
{
    constexpr float timeMax = 1638.375f;  // a 16-bit time word, 0.025 ms steps
    constexpr std::array<std::string_view, 3> offOn { "Off", "On" };
    constexpr std::array<std::string_view, 3> routes { "L", "L+R", "R" };

    constexpr ParameterSpec time (int key, std::string_view id, std::string_view name, float defaultMs)
    {
        return { key, id, name, ValueText::time, 0.0f, timeMax, 0.025f, defaultMs, 250.0f, "ms" };
    }
    constexpr ParameterSpec panelScale (int key, std::string_view id, std::string_view name, float defaultValue)
    {
        return { key, id, name, ValueText::gain, 0.0f, 10.0f, 0.01f, defaultValue, 0.0f, "" };
    }
    constexpr ParameterSpec choice (int key, std::string_view id, std::string_view name,
                                    std::array<std::string_view, 3> choices, int defaultIndex)
    {
        ParameterSpec spec { key, id, name, ValueText::choice, 0.0f, 0.0f, 1.0f, (float) defaultIndex, 0.0f, "", choices };
        spec.maximum = (float) (spec.choiceCount() - 1);
        return spec;
    }
    constexpr ParameterSpec memory (int key, std::string_view id, std::string_view name, int last, int defaultMemory)
    {
        return { key, id, name, ValueText::memory, 0.0f, (float) last, 1.0f, (float) defaultMemory, 0.0f, "" };
    }
    constexpr ParameterSpec tapTime (int tap)
    {
        constexpr std::string_view ids[] { "/Quorvanel/Tap1/Time", "/Quorvanel/Tap2/Time", "/Quorvanel/Tap3/Time", "/Quorvanel/Tap4/Time",
                                           "/Quorvanel/Tap5/Time", "/Quorvanel/Tap6/Time", "/Quorvanel/Tap7/Time", "/Quorvanel/Tap8/Time" };
        constexpr std::string_view names[] { "Tap 1 Time", "Tap 2 Time", "Tap 3 Time", "Tap 4 Time",
                                             "Tap 5 Time", "Tap 6 Time", "Tap 7 Time", "Tap 8 Time" };
        return time (rawTapTime1 + tap - 1, ids[tap - 1], names[tap - 1], 125.0f * (float) tap);
    }
    constexpr ParameterSpec tapLevel (int tap)
    {
        constexpr std::string_view ids[] { "/Quorvanel/Tap1/Level", "/Quorvanel/Tap2/Level", "/Quorvanel/Tap3/Level", "/Quorvanel/Tap4/Level",
                                           "/Quorvanel/Tap5/Level", "/Quorvanel/Tap6/Level", "/Quorvanel/Tap7/Level", "/Quorvanel/Tap8/Level" };
        constexpr std::string_view names[] { "Tap 1 Level", "Tap 2 Level", "Tap 3 Level", "Tap 4 Level",
                                             "Tap 5 Level", "Tap 6 Level", "Tap 7 Level", "Tap 8 Level" };
        constexpr float defaults[] { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };
        return panelScale (rawTapLevel1 + tap - 1, ids[tap - 1], names[tap - 1], defaults[tap - 1]);
    }
    constexpr ParameterSpec tapOutput (int tap)
    {
        constexpr std::string_view ids[] { "/Quorvanel/Tap1/Output", "/Quorvanel/Tap2/Output", "/Quorvanel/Tap3/Output", "/Quorvanel/Tap4/Output",
                                           "/Quorvanel/Tap5/Output", "/Quorvanel/Tap6/Output", "/Quorvanel/Tap7/Output", "/Quorvanel/Tap8/Output" };
        constexpr std::string_view names[] { "Tap 1 Output", "Tap 2 Output", "Tap 3 Output", "Tap 4 Output",
                                             "Tap 5 Output", "Tap 6 Output", "Tap 7 Output", "Tap 8 Output" };
        return choice (rawTapOutput1 + tap - 1, ids[tap - 1], names[tap - 1], routes, tap % 2 == 1 ? 0 : 2);  // odd taps left, even right
    }
} // namespace parameter_kinds

/** The parameters in the host's fixed order: eight taps (time, level, output),
    then echo, slide, modes, memories, front panel and plug-in controls. */
inline constexpr std::array<ParameterSpec, parameterCount> parameterTable = []
{
    using namespace parameter_kinds;
    std::array<ParameterSpec, parameterCount> table {};
    std::size_t row = 0;
    for (int tap = 1; tap <= 8; ++tap)
    {
        table[row++] = tapTime (tap);
        table[row++] = tapLevel (tap);
        table[row++] = tapOutput (tap);
    }

    const ParameterSpec rest[] {
        time (rawEchoTime, "/Quorvanel/Echo/Time", "Echo Time", 300.0f),
        { rawSlidePosition, "/Quorvanel/Slide/Position", "Slide", ValueText::slide, -819.2f, 819.175f, 0.025f, 0.0f, 0.0f, "ms" },
        choice (rawAutoSlide, "/Quorvanel/Slide/Auto", "Auto Slide", offOn, 0),
        time (rawAutoLimit, "/Quorvanel/Slide/Auto_Limit", "Auto Limit", 20.0f),
        { rawAutoRate, "/Quorvanel/Slide/Auto_Rate", "Auto Rate", ValueText::rate, 0.0f, 1999.0f, 1.0f, 1900.0f, 0.0f, "" },
        choice (rawDelayMode, "/Quorvanel/Mode/Delay", "Delay", offOn, 1),
        choice (rawReverbMode, "/Quorvanel/Mode/Reverb", "Reverb", offOn, 0),
        choice (rawEchoMode, "/Quorvanel/Mode/Echo", "Echo", offOn, 0),
        memory (rawReverbMemory, "/Quorvanel/Reverb/Memory", "Reverb Memory", 31, 7),
        memory (keyDelayMemory, "/Quorvanel/Delay/Memory", "Delay Memory", 79, 0),
        { rawInputLevel, "/Quorvanel/Front/Input_Level", "Input Level", ValueText::levelDb, -60.0f, 12.0f, 0.1f, 0.0f, 0.0f, "dB" },
        panelScale (rawFeedback, "/Quorvanel/Front/Feedback", "Feedback", 0.0f),
        panelScale (rawHfResponse, "/Quorvanel/Front/HF_Response", "HF Response", 10.0f),
        panelScale (rawLfResponse, "/Quorvanel/Front/LF_Response", "LF Response", 10.0f),
        { rawBypassLevel, "/Quorvanel/Front/Bypass_Level", "Bypass Level", ValueText::levelDb, -60.0f, 6.0f, 0.1f, 0.0f, 0.0f, "dB" },
        choice (rawFootswitch, "/Quorvanel/Front/Bypass", "Bypass", offOn, 0),
        choice (rawCompander, "/Quorvanel/Plugin/Compander", "Compander", { "On", "Off" }, 0),  // on below 0.5
        choice (rawTimeEdits, "/Quorvanel/Plugin/Time_Edits", "Time Edits", { "Sweep", "Jump" }, 0),
        { rawOutputTrim, "/Quorvanel/Plugin/Output_Trim", "Output Trim", ValueText::trimDb, -24.0f, 12.0f, 0.1f, 0.0f, 0.0f, "dB" },
    };
    for (const auto& spec : rest)
        table[row++] = spec;
    return table;
}();

/** The row of a raw index or keyDelayMemory. */
constexpr const ParameterSpec& parameterSpec (int key)
{
    for (const auto& spec : parameterTable)
        if (spec.key == key)
            return spec;
    return parameterTable[0];  // unreachable: every key has a row (checked below)
}

namespace parameter_checks
{
    constexpr bool everyKeyOnce()
    {
        for (int key = 0; key < parameterCount; ++key)
        {
            int rows = 0;
            for (const auto& spec : parameterTable)
                rows += spec.key == key ? 1 : 0;
            if (rows != 1)
                return false;
        }
        return true;
    }

    constexpr bool idsDistinct()
    {
        for (std::size_t a = 0; a < parameterTable.size(); ++a)
            for (std::size_t b = a + 1; b < parameterTable.size(); ++b)
                if (parameterTable[a].id == parameterTable[b].id || parameterTable[a].name == parameterTable[b].name)
                    return false;
        return true;
    }

    constexpr bool rangesHoldTheirDefaults()
    {
        for (const auto& spec : parameterTable)
            if (! (spec.minimum < spec.maximum && spec.defaultValue >= spec.minimum && spec.defaultValue <= spec.maximum
                   && spec.step > 0.0f && spec.id.starts_with ("/Quorvanel/")
                   && (spec.text == ValueText::choice) == (spec.choiceCount() > 0)))
                return false;
        return true;
    }

    static_assert (everyKeyOnce(), "every raw index and Delay Memory has exactly one row");
    static_assert (idsDistinct(), "parameter IDs and names are distinct");
    static_assert (rangesHoldTheirDefaults(), "each range is ordered, holds its default and matches its kind");
} // namespace parameter_checks
} // namespace qvl
