#include "benchmarks/benchmark_proms.h"
#include "engine/engine.h"
#include "tests/engine/test_proms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace qvl
{
namespace
{
std::unique_ptr<Engine> makeEngine (const PanelValues& panel, double hostRate = 48000.0)
{
    auto engine = std::make_unique<Engine>();
    engine->panel = panel;
    design (*engine, hostRate);
    refreshSmoothed (*engine);
    return engine;
}

// A running machine whose program does nothing, so the held outputs keep what
// the test puts there: output 15 (the echo output) at half scale.
std::unique_ptr<Engine> makeHeldEcho (const PanelValues& panel)
{
    auto engine = makeEngine (panel);
    engine->machineValid = true;
    engine->panel.echoModeOn = true;
    engine->sampleHold[15] = 1024;
    return engine;
}

std::vector<float> noise (int samples)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t) samples);

    for (auto& v : x)
        v = value (random);

    return x;
}

struct Output
{
    std::vector<float> left, right;
};

Output process (Engine& engine, const std::vector<float>& mono, std::size_t chunk)
{
    Output out { std::vector<float> (mono.size()), std::vector<float> (mono.size()) };

    for (std::size_t i = 0; i < mono.size(); i += chunk)
    {
        const auto n = std::min (chunk, mono.size() - i);
        processSamples (engine, mono.data() + i, out.left.data() + i, out.right.data() + i, (int) n);
    }

    return out;
}

double decibelsToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

TEST (Block, DesignSizesTheDirectPathAndKeepsTheMachine)
{
    auto engine = makeEngine ({});
    auto& e = *engine;

    EXPECT_EQ (e.latency, 70);
    EXPECT_EQ (e.directRing.size(), 71u);
    EXPECT_EQ (e.directIndex, 0);

    e.panel.tapLevel[2] = 0.5f;
    refreshSmoothed (e);
    e.delayRam[1234] = 77;
    e.memoryPages[5] = -3;
    process (e, noise (300), 300);

    design (e, 44100.0);
    EXPECT_EQ (e.latency, 65);
    EXPECT_EQ (e.directRing.size(), 66u);
    EXPECT_EQ (e.directIndex, 0);
    EXPECT_TRUE (std::all_of (e.directRing.begin(), e.directRing.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_EQ (e.input.written, 0);
    EXPECT_EQ (e.delayRam[1234], 77);
    EXPECT_EQ (e.memoryPages[5], -3);
    EXPECT_DOUBLE_EQ (e.tapGain[2], 0.25);
}

// Without a machine the output is the input, latency samples late, times bypass and trim.
TEST (Block, InvalidMachinePassesTheDelayedDirectPath)
{
    struct Case { double rate; float bypassDb, trimDb; };
    for (const auto& c : std::initializer_list<Case> { { 48000.0, -6.0f, 3.0f }, { 44100.0, 0.0f, -12.0f },
                                                       { 96000.0, -60.0f, 0.0f } })
    {
        PanelValues panel;
        panel.bypassLevelDb = c.bypassDb;
        panel.outputTrimDb = c.trimDb;
        panel.delayModeOn = true;
        auto engine = makeEngine (panel, c.rate);
        const auto x = noise (1000);
        const auto out = process (*engine, x, x.size());
        const double gain = levelTarget (c.bypassDb) * decibelsToGain (c.trimDb);
        const auto latency = (std::size_t) engine->latency;

        for (std::size_t n = 0; n < x.size(); ++n)
        {
            const float expected = n < latency ? 0.0f : (float) (x[n - latency] * gain);
            ASSERT_FLOAT_EQ (out.left[n], expected) << c.rate << " at " << n;
            ASSERT_EQ (out.right[n], out.left[n]) << c.rate << " at " << n;
        }
    }
}

// Host samples are taken in runs: a run's inputs go in, then the frames they
// complete, then its outputs. Calls of one sample run each frame as soon as its
// last input is in. Every call size gives the same output, from the first sample
// on, with the machine running and without it, at any rate; settings that move
// between two calls, and a time word overwritten between them, are taken up alike.
// The dense set's program writes time words itself.
TEST (Block, EveryCallSizeGivesTheSameOutput)
{
    RawParameters raw {};
    raw[rawFeedback] = 6.0f;
    raw[rawDelayMode] = 1.0f;
    raw[rawReverbMode] = 1.0f;
    raw[rawTapLevel1] = 8.0f;
    raw[rawTapTime1] = 20.0f;
    raw[rawOutputTrim] = -2.0f;
    auto moved = raw;
    moved[rawBypassLevel] = -10.0f;  // both glide while the first calls run
    moved[rawInputLevel] = -3.0f;
    moved[rawTapTime1] = 30.0f;  // its word sweeps one count a frame
    auto movedLater = moved;
    movedLater[rawTapLevel1 + 1] = 6.0f;
    movedLater[rawHfResponse] = 4.0f;
    movedLater[rawReverbMemory] = 11.0f;  // heard: the reverb mix is on
    constexpr std::size_t half = 1500;
    constexpr int overwrittenWord = 3;

    enum Machine { none, referenceSet, denseSet };

    for (const auto machine : { none, referenceSet, denseSet })
        for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            const auto proms = machine == referenceSet ? bench::referencePromSet() : machine == denseSet ? bench::densePromSet() : PromSet {};
            const auto x = noise (2 * (int) half);
            const auto run = [&] (std::size_t chunk)
            {
                auto engine = std::make_unique<Engine>();
                buildEngine (*engine, proms, rate, raw, 0);
                syncParams (*engine, moved, 0);
                const std::vector<float> first (x.begin(), x.begin() + half), second (x.begin() + half, x.end());
                auto out = process (*engine, first, chunk);
                const auto written = pageWord (*engine, overwrittenWord);
                pageWord (*engine, overwrittenWord) = (std::int16_t) (written + 5);
                syncParams (*engine, movedLater, 0);
                const auto rest = process (*engine, second, chunk);
                out.left.insert (out.left.end(), rest.left.begin(), rest.left.end());
                out.right.insert (out.right.end(), rest.right.begin(), rest.right.end());

                EXPECT_LT (engine->bypassGain, 0.9) << rate << " Hz, calls of " << chunk;

                EXPECT_EQ (engine->machineValid, machine != none);

                if (machine != none)
                    EXPECT_EQ (engine->program.writesTimeWords, machine == denseSet);

                if (machine == referenceSet)
                {
                    EXPECT_EQ (pageWord (*engine, overwrittenWord), written) << rate << " Hz, calls of " << chunk;
                    EXPECT_GT (engine->tapGain[1], 0.1) << rate << " Hz, calls of " << chunk;
                    EXPECT_EQ (engine->cachedHf, engine->panel.hfResponse);
                    EXPECT_EQ (engine->reverbProgram, reverbProgramFor (*engine, 1, 1));
                }

                return out;
            };
            const auto bySample = run (1);

            for (const std::size_t chunk : { (std::size_t) 7, (std::size_t) 97, half })
            {
                const auto out = run (chunk);
                EXPECT_EQ (out.left, bySample.left) << machine << " " << rate << " Hz, calls of " << chunk;
                EXPECT_EQ (out.right, bySample.right) << machine << " " << rate << " Hz, calls of " << chunk;
            }
            EXPECT_NE (std::count (bySample.left.begin(), bySample.left.end(), 0.0f), (long) x.size()) << rate;
        }
}

// A program that reads a time word and then overwrites it finds the panel's word
// again in every frame, however many frames a call runs; one that writes no time
// word is known not to, so its frames skip the check.
TEST (Block, EveryFrameMendsTheTimeWordsItsProgramOverwrote)
{
    test::ControlImages controls;
    for (int half = 0; half < 2; ++half)
    {
        controls.pageToBus (half, 1, 3);   // tap 4's time word ...
        controls.latchWrite (half, 1, 3);  // ... shown on latch 3 (the step's one operand names both)
        controls.counterToBus (half, 2);
        controls.pageWrite (half, 2, 3);   // then overwritten with the counter
    }
    RawParameters raw {};
    raw[rawTapTime1 + 3] = 250.0f;
    raw[rawTimeEdits] = 1.0f;  // "Set": a mended word is whole at once
    auto engine = std::make_unique<Engine>();
    buildEngine (*engine, test::promSetWith (controls), 48000.0, raw, 0);
    ASSERT_TRUE (engine->machineValid);
    EXPECT_TRUE (engine->program.writesTimeWords);
    const auto panelWord = engine->encodedPanel.words[3];
    ASSERT_NE (panelWord, 0u);

    for (const int samples : { 4096, 1, 7, 512, 2048 })  // the first call fills the converters
    {
        std::vector<float> x ((std::size_t) samples, 0.1f), left (x.size()), right (x.size());
        processSamples (*engine, x.data(), left.data(), right.data(), samples);
        EXPECT_EQ ((std::uint16_t) engine->outputLatches[3], panelWord) << "calls of " << samples;
        EXPECT_EQ (pageWord (*engine, 3), engine->counter) << "calls of " << samples;
    }
}

// The wet part fades with 15 ms while the direct part carries on; both pass the trim.
TEST (Block, FootswitchFadesTheWetPathOnly)
{
    PanelValues panel;
    panel.outputTrimDb = -6.0f;
    auto engine = makeHeldEcho (panel);
    auto& e = *engine;
    const std::vector<float> x (4000, 0.2f);
    const double trim = decibelsToGain (-6.0);

    auto out = process (e, x, 512);
    EXPECT_NEAR (out.left.back(), (0.5 + 0.2) * trim, 1e-4);
    EXPECT_NEAR (out.right.back(), (0.5 + 0.2) * trim, 1e-4);

    e.panel.footswitch = true;
    out = process (e, std::vector<float> (3000, 0.2f), 512);
    const auto wet = [&] (std::size_t n) { return out.left[n] / trim - 0.2; };
    EXPECT_NEAR (wet (900) / wet (180), std::exp (-1.0), 1e-3) << "15 ms is 720 samples";
    EXPECT_NEAR (out.right[900], out.left[900], 1e-6);

    out = process (e, std::vector<float> (20000, 0.2f), 512);
    EXPECT_NEAR (out.left.back(), 0.2 * trim, 1e-5);
    EXPECT_NEAR (out.right.back(), 0.2 * trim, 1e-5);
}

// The conversion inside the program sees the previous frame's input; a clipped
// conversion holds the overload indicator for 6000 frames.
TEST (Block, FrameConvertsThePreviousInputAndHoldsOverload)
{
    auto engine = makeEngine ({});
    auto& e = *engine;
    e.machineValid = true;
    e.program.ops[0] = { MicroOp { 1, opConvert, 0, 0, 0 } };
    e.adcHold = 1.0;

    runFrame (e);
    EXPECT_EQ (e.adcLatch, 2047);
    EXPECT_EQ (e.adcHold, 0.0);
    EXPECT_FALSE (e.clipFlag);
    EXPECT_TRUE (e.overloadIndicator);

    runFrame (e);
    EXPECT_EQ (e.adcLatch, 0);

    for (int k = 0; k < 5997; ++k)
        runFrame (e);
    EXPECT_TRUE (e.overloadIndicator);
    runFrame (e);
    EXPECT_FALSE (e.overloadIndicator);
}

// The input level sets what reaches the converter.
TEST (Block, MachineInputFollowsTheInputLevel)
{
    for (const float levelDb : { 0.0f, -12.0f, -60.0f })
    {
        PanelValues panel;
        panel.inputLevelDb = levelDb;
        auto engine = makeEngine (panel);
        engine->machineValid = true;
        process (*engine, std::vector<float> (4000, 0.5f), 4000);

        EXPECT_NEAR (engine->adcHold, 0.5 * levelTarget (levelDb), 1e-4) << levelDb;
    }
}

TEST (Block, RestoredStateJumpsAndWritesThePage)
{
    PanelValues panel;
    panel.sweepEdits = true;
    auto engine = makeEngine (panel);
    auto& e = *engine;

    e.panel.tapTimeMs[0] = 100.0;
    e.panel.bypassLevelDb = -20.0f;
    e.panel.footswitch = true;
    applyRestoredState (e);

    EXPECT_EQ ((std::uint16_t) e.memoryPages[0], 0xF05F);
    EXPECT_DOUBLE_EQ (e.bypassGain, 0.1);
    EXPECT_EQ (e.wetGain, 0.0);
}
} // namespace qvl
