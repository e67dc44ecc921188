#include "engine/engine.h"
#include "engine/time_words.h"

#include <algorithm>
#include <array>
#include <cstring>

// The panel's settings enter the latched memory page of the delay memory in
// force: words 0-11 are written here, words 12-15 belong to the sequence.

namespace qvl
{
namespace
{
constexpr std::size_t ic81Size = 32;

bool switchOn (float value)
{
    return value > 0.5f;
}

int nearestClamped (float value, int low, int high)
{
    return (int) std::clamp (nearest (value), (long) low, (long) high);
}

void syncTaps (PanelValues& panel, const RawParameters& raw)
{
    for (std::size_t tap = 0; tap < 8; ++tap)
    {
        panel.tapTimeMs[tap] = raw[rawTapTime1 + tap];
        panel.tapLevel[tap] = raw[rawTapLevel1 + tap] / 10.0f;
        panel.tapRoute[tap] = nearestClamped (raw[rawTapOutput1 + tap], 0, 2);
    }
}

void syncTimesAndModes (PanelValues& panel, const RawParameters& raw)
{
    panel.echoTimeMs = raw[rawEchoTime];
    panel.slidePositionMs = raw[rawSlidePosition];
    panel.autoLimitMs = raw[rawAutoLimit];
    panel.autoRate = raw[rawAutoRate];
    panel.autoSlideOn = switchOn (raw[rawAutoSlide]);
    panel.delayModeOn = switchOn (raw[rawDelayMode]);
    panel.reverbModeOn = switchOn (raw[rawReverbMode]);
    panel.echoModeOn = switchOn (raw[rawEchoMode]);

    const int reverbMemory = nearestClamped (raw[rawReverbMemory], 0, 31);
    panel.reverbTens = reverbMemory / 10;
    panel.reverbUnits = reverbMemory % 10;
}

void syncFrontAndPlugin (PanelValues& panel, const RawParameters& raw)
{
    panel.inputLevelDb = raw[rawInputLevel];
    panel.feedback = raw[rawFeedback] / 10.0f;
    panel.hfResponse = raw[rawHfResponse] / 10.0f;
    panel.lfResponse = raw[rawLfResponse] / 10.0f;
    panel.bypassLevelDb = raw[rawBypassLevel];
    panel.footswitch = switchOn (raw[rawFootswitch]);
    panel.companderOn = raw[rawCompander] < 0.5f;  // first choice is "On"
    panel.sweepEdits = raw[rawTimeEdits] < 0.5f;   // first choice is "Sweep"
    panel.outputTrimDb = raw[rawOutputTrim];
}

// Sweep mode moves a time word one count per frame towards its target, the
// shorter way round the 16-bit circle.
void slew (std::int16_t& stored, std::uint16_t target, bool glide)
{
    const auto current = (std::uint16_t) stored;

    if (! glide || current == target)
    {
        stored = (std::int16_t) target;
        return;
    }

    const auto difference = (std::int16_t) (std::uint16_t) (target - current);
    stored = (std::int16_t) (std::uint16_t) (current + (difference > 0 ? 1 : -1));
}

// A value equal to the one last encoded gives the same word; NaN never compares equal.
std::uint16_t encode (EncodedPanel& encoded, int index, double value, std::uint16_t (*encoder) (double))
{
    const auto i = (std::size_t) index;

    if (encoded.values[i] != value)
    {
        encoded.values[i] = value;
        encoded.words[i] = encoder (value);
    }

    return encoded.words[i];
}

// Kept out of line: most frames skip it, and the check before it stays small.
[[gnu::noinline]] void writeTimes (EncodedPanel& encoded, const PanelValues& panel, std::int16_t* words, bool glide)
{
    for (int tap = 0; tap < 8; ++tap)
        slew (words[tap], encode (encoded, tap, panel.tapTimeMs[(std::size_t) tap], timeWord), glide);

    slew (words[wordSlide], encode (encoded, wordSlide, panel.slidePositionMs, slideWord), glide);
    words[wordAutoLimit] = (std::int16_t) encode (encoded, wordAutoLimit, panel.autoLimitMs, timeWord);
    words[wordAutoRate] = (std::int16_t) encode (encoded, wordAutoRate, panel.autoRate, rateWord);
    slew (words[wordEchoTime], encode (encoded, wordEchoTime, panel.echoTimeMs, timeWord), glide);
}

// Whether the panel's times are those last encoded; the times are compared two at
// a time (NaN never equal, as in encode).
bool timesEncoded (const EncodedPanel& encoded, const PanelValues& panel)
{
    using Pair = double __attribute__ ((vector_size (16)));
    using PairMask = std::int64_t __attribute__ ((vector_size (16)));
    const auto& taps = panel.tapTimeMs;
    const std::array<double, memoryWordCount> times { taps[0], taps[1], taps[2], taps[3], taps[4], taps[5], taps[6], taps[7],
                                                      panel.slidePositionMs, panel.autoLimitMs, panel.autoRate, panel.echoTimeMs };
    static_assert (wordSlide == 8 && wordAutoLimit == 9 && wordAutoRate == 10 && wordEchoTime == 11);
    PairMask moved {};
    Pair now, encodedNow;

    for (std::size_t i = 0; i < times.size(); i += 2)
    {
        std::memcpy (&now, &times[i], sizeof (now));
        std::memcpy (&encodedNow, &encoded.values[i], sizeof (encodedNow));
        moved |= now != encodedNow;
    }

    return (moved[0] | moved[1]) == 0;
}

// The program may write any word of the page, the time words included.
bool wordsWritten (const EncodedPanel& encoded, const std::int16_t* words)
{
    return std::memcmp (words, encoded.words.data(), sizeof (encoded.words)) == 0;
}
} // namespace

int pageForMemory (int memory)
{
    const int n = std::clamp (memory, 0, 79);
    return (n / 10) * 16 + n % 10;
}

void syncParams (Engine& engine, const RawParameters& raw, int latchedMemory)
{
    syncTaps (engine.panel, raw);
    syncTimesAndModes (engine.panel, raw);
    syncFrontAndPlugin (engine.panel, raw);
    engine.page = pageForMemory (latchedMemory);
}

void writePanel (Engine& engine, bool initial)
{
    writePanelTimes (engine, initial);
    latchPanelSwitches (engine);
}

// Writing the words of times already written, gliding or not, changes nothing.
void writePanelTimes (Engine& engine, bool initial)
{
    if (! panelWritten (engine))
        writeTimes (engine.encodedPanel, engine.panel, &pageWord (engine, 0), ! initial && engine.panel.sweepEdits);
}

bool panelWritten (Engine& engine)
{
    return timesEncoded (engine.encodedPanel, engine.panel) && wordsWritten (engine.encodedPanel, &pageWord (engine, 0));
}

void latchPanelSwitches (Engine& engine)
{
    const auto& panel = engine.panel;
    engine.autoSlide = panel.autoSlideOn;
    engine.modeSource = panel.echoModeOn ? 1 : 0;
    engine.reverbProgram = reverbProgramFor (engine, panel.reverbTens, panel.reverbUnits);
}

// IC81 converts the BCD thumbwheel number shifted right by one; its value, doubled,
// gives the program's upper four bits and the units' lowest bit completes it.
int reverbProgramFor (const PromSet& images, int tens, int units)
{
    const auto& ic81 = images[slotIC81];

    if (ic81.size() != ic81Size)
        return (10 * tens + units) & 0x1F;

    const auto address = (std::size_t) ((((tens & 3) * 8) | (units >> 1)) & 0x1F);
    return (((ic81[address] & 0x1F) * 2) | (units & 1)) & 0x1F;
}

int reverbProgramFor (const Engine& engine, int tens, int units)
{
    return reverbProgramFor (engine.proms, tens, units);
}
} // namespace qvl
