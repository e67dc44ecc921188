/*
 * Checks the engine's analogue stages one at a time: level targets, the gain smoothing at frame
 * and host rates, filter design and the running feedback chain, the compressor and expanders, the
 * output mix, the meters and what a design resets. Most tests use a fixture whose engine is
 * designed at 48 kHz with input and bypass levels at 0 dB and its smoothed gains set straight to
 * their targets. Expected values are worked out in the test itself, often bit for bit, so each one
 * pins down the order of operations the engine must keep.
 */
#include "engine/engine.h"
#include "tests/engine/sine_fit.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <memory>
#include <random>

namespace qvl
{
namespace
{
class Analogue : public ::testing::Test
{
protected:
    // The levels are set before designAnalogue and refreshSmoothed, so every test starts with its
    // gains already at their targets rather than gliding toward them.
    void SetUp() override
    {
        panel().inputLevelDb = 0.0f;
        panel().bypassLevelDb = 0.0f;
        designAnalogue (e, 48000.0);
        refreshSmoothed (e);
    }

    PanelValues& panel() { return e.panel; }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    // This reference relies on engine being declared first, so the Engine exists before e is bound
    // to it.
    Engine& e = *engine;
};

double magnitudeDb (const Biquad& f, double hz)
{
    // Evaluates the biquad at z^-1 = e^(-jω), with ω taken from frameRate (the rate the filters
    // run at), using the denominator form 1 + a1 z^-1 + a2 z^-2.
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * hz / frameRate);
    return test::decibels (std::abs ((f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1)));
}

double sineAt (double hz, int frame)
{
    return std::sin (2.0 * std::numbers::pi * hz * frame / frameRate);
}

void expectCoefficients (const Biquad& f, std::array<double, 5> expected)
{
    // The order is b0, b1, b2, a1, a2, each within the few-ULP tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ (f.b0, expected[0]);
    EXPECT_DOUBLE_EQ (f.b1, expected[1]);
    EXPECT_DOUBLE_EQ (f.b2, expected[2]);
    EXPECT_DOUBLE_EQ (f.a1, expected[3]);
    EXPECT_DOUBLE_EQ (f.a2, expected[4]);
}
} // namespace

TEST (AnalogueLevels, TargetsCutOffAtMinusSixty)
{
    struct Case { double db, gain; };
    // At -60 dB and below the target is exactly zero, and above that it is 10^(dB/20): -59.9 gives
    // 0.00101158, -20 gives 0.1 and +6 gives 1.99526.
    for (const auto& c : std::initializer_list<Case> { { -60.0, 0.0 }, { -80.0, 0.0 }, { -59.9, 0.0010115794542598982 },
                                                       { 0.0, 1.0 }, { -20.0, 0.1 }, { 6.0, 1.9952623149688795 } })
        EXPECT_DOUBLE_EQ (levelTarget (c.db), c.gain) << c.db;
}

// Each vector unit's expander path that this processor runs, against the expander
// written out lane by lane, bit for bit: held words over the whole 16-bit range,
// envelopes above and below their floors, lanes set apart, over many frames.
TEST (ExpanderPaths, EveryPathThisProcessorRunsGivesTheSameBits)
{
    std::string ran;

    for (const auto& path : expanderPaths())
    {
        if (! path.available())
            continue;

        ran += std::string (ran.empty() ? "" : ", ") + path.name;
        // The generator is reseeded for each path, so every path sees the same banks and the same
        // held words.
        std::mt19937 random (19);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        ExpanderBank bank;
        for (std::size_t i = 0; i < 16; ++i)
        {
            bank.envelope[i] = 0.3 * unit (random);
            bank.floor[i] = 0.02 * unit (random);
            bank.reference[i] = 0.05 + unit (random);
            bank.coefficient[i] = 0.01 * unit (random);
        }
        // The copy is advanced by the scalar recurrence below and serves as the reference for
        // bank.
        auto expected = bank;

        for (int frame = 0; frame < 3000; ++frame)
        {
            std::array<std::int16_t, 16> held;
            for (auto& word : held)
                word = (std::int16_t) (frame % 3 == 0 ? (int) (random() % 4096) - 2048 : (std::int16_t) random());

            std::array<double, 16> out, expectedOut;
            path.expand (bank, held, out);

            for (std::size_t i = 0; i < 16; ++i)
            {
                const double s = held[i] / 2048.0;
                const double envelope = expected.envelope[i];
                // The output uses the envelope from before this frame's update. The floor bounds
                // the gain from below.
                expectedOut[i] = s * std::max (envelope, expected.floor[i]) / expected.reference[i];
                expected.envelope[i] = envelope + (std::abs (s) - envelope) * expected.coefficient[i];
            }

            // The comparison is bitwise, so any reordering or fused operation in a path that
            // changes one rounding fails here.
            ASSERT_EQ (std::memcmp (&out, &expectedOut, sizeof (out)), 0) << path.name << " frame " << frame;
            ASSERT_EQ (std::memcmp (&bank.envelope, &expected.envelope, sizeof (bank.envelope)), 0) << path.name << " frame " << frame;
        }
    }

    ASSERT_FALSE (ran.empty());
    RecordProperty ("paths", ran);
}

// The footswitch fades the wet path with a 15 ms time constant (600 frames);
// the direct path, smoothed at the host rate, is not touched by it.
TEST_F (Analogue, FootswitchFadesWetOnlyWithFifteenMilliseconds)
{
    // refreshSmoothed sets the bypass gain straight to -6 dB, so any later change to it could only
    // come from the footswitch.
    panel().bypassLevelDb = -6.0f;
    refreshSmoothed (e);
    panel().footswitch = true;

    for (int i = 0; i < 600; ++i)
        stepFrameGains (e);
    for (int i = 0; i < 720; ++i)
        stepHostGains (e);

    // 600 frame steps are one time constant, so the wet gain falls from 1 to e^-1. The 720 host
    // steps are also 15 ms at 48 kHz.
    EXPECT_NEAR (e.wetGain, std::exp (-1.0), 1e-9);
    EXPECT_DOUBLE_EQ (e.bypassGain, levelTarget (-6.0));

    for (int i = 0; i < 5400; ++i)
        stepFrameGains (e);
    // 6000 frames in all is ten time constants, and e^-10 ≈ 4.5e-5 lies below the bound.
    EXPECT_LT (e.wetGain, 1e-4);

    const double before = e.wetGain;
    panel().footswitch = false;
    for (int i = 0; i < 600; ++i)
        stepFrameGains (e);
    // Releasing the footswitch glides back toward 1 with the same time constant, starting from
    // wherever the fade had reached.
    EXPECT_NEAR (e.wetGain, 1.0 - (1.0 - before) * std::exp (-1.0), 1e-9);
}

// A level moved between two host samples steers the very next step.
TEST_F (Analogue, HostGainsFollowALevelMovedBetweenSamples)
{
    // The list repeats levels and jumps between them. Each level is set on the panel without
    // refreshSmoothed, so the step itself has to read the new target.
    for (const float db : { -6.0f, -6.0f, 0.0f, -60.0f, 3.0f, 3.0f })
    {
        panel().inputLevelDb = db;
        panel().bypassLevelDb = -db;
        const double input = e.inputGain, bypass = e.bypassGain, a = e.hostSmoothing;
        stepHostGains (e);

        // The check is exact: the engine must compute target·(1−a) + a·previous in this order.
        EXPECT_EQ (e.inputGain, levelTarget (db) * (1.0 - a) + a * input) << db;
        EXPECT_EQ (e.bypassGain, levelTarget (-db) * (1.0 - a) + a * bypass) << db;
    }
}

TEST_F (Analogue, GainsGlideToTheirTargets)
{
    panel().inputLevelDb = -60.0f;
    panel().bypassLevelDb = -20.0f;
    panel().tapLevel[3] = 0.5f;
    panel().feedback = 1.0f;

    // 720 host steps and 600 frame steps are each one time constant. The tap and feedback gains
    // start from zero, while input and bypass start from 1.
    for (int i = 0; i < 720; ++i)
        stepHostGains (e);
    for (int i = 0; i < 600; ++i)
        stepFrameGains (e);

    const double e1 = std::exp (-1.0);
    EXPECT_NEAR (e.inputGain, e1, 1e-9);
    // The bypass gain glides from 1 toward 0.1 (-20 dB), which leaves 0.1 + 0.9·e^-1. A tap's
    // target is its level squared, 0.5² = 0.25, and the feedback target is 1.1 times the knob.
    EXPECT_NEAR (e.bypassGain, 0.1 + 0.9 * e1, 1e-9);
    EXPECT_NEAR (e.tapGain[3], 0.25 * (1.0 - e1), 1e-9);
    EXPECT_NEAR (e.feedbackGain, 1.1 * (1.0 - e1), 1e-9);

    for (int i = 0; i < 20000; ++i)
        stepHostGains (e);
    // About 29 more time constants bring the gain to e^-29 ≈ 3e-13, but smoothing alone never
    // reaches exactly zero.
    EXPECT_LT (e.inputGain, 1e-9) << "the machine input fades to silence";

    refreshSmoothed (e);
    // refreshSmoothed sets the gains to their targets exactly, so the input gain becomes exact
    // zero.
    EXPECT_EQ (e.inputGain, 0.0);
    EXPECT_DOUBLE_EQ (e.bypassGain, 0.1);
    EXPECT_DOUBLE_EQ (e.tapGain[3], 0.25);
    EXPECT_DOUBLE_EQ (e.feedbackGain, 1.1);
}

// Steps are skipped once the gains stop moving. Through every way a target or a
// gain can move after that, the gains must stay, bit for bit, what the plain
// recurrence gives step by step; each stage runs long enough to settle again.
TEST_F (Analogue, SettledGainsFollowEveryMoveBitForBit)
{
    struct Gains
    {
        std::array<double, 8> taps;
        double feedback, wet, input, bypass;
    };
    const auto engineGains = [this] { return Gains { e.tapGain, e.feedbackGain, e.wetGain, e.inputGain, e.bypassGain }; };
    // This is the reference recurrence. Tap targets are level squared in double, feedback is 1.1
    // times the knob, and the wet gain is written as a·g + b (or + 0) because the engine must
    // round in that same order.
    const auto stepPlainly = [this] (Gains& g)
    {
        const double a = e.frameSmoothing, b = 1.0 - a, h = e.hostSmoothing;
        for (std::size_t k = 0; k < 8; ++k)
            g.taps[k] = b * ((double) panel().tapLevel[k] * panel().tapLevel[k]) + a * g.taps[k];
        g.feedback = b * 1.1 * panel().feedback + a * g.feedback;
        g.wet = a * g.wet + (panel().footswitch ? 0.0 : b);
        g.input = levelTarget (panel().inputLevelDb) * (1.0 - h) + h * g.input;
        g.bypass = levelTarget (panel().bypassLevelDb) * (1.0 - h) + h * g.bypass;
    };

    // A stage changes one thing. A stage with jumps set retakes the expected gains from the engine
    // because refreshSmoothed moved them at once, and steps must be enough for every gain to
    // settle again.
    struct Stage
    {
        const char* move;
        void (*apply) (Engine&);
        bool jumps = false;  // sets the gains at once: the recurrence goes on from there
        int steps = 100000;
    };
    // In the negative-zero stages the feedback gain jumps to -0.0. The next step computes +0 +
    // (-0) = +0, which compares equal but differs in bits, so skipping the step on an equality
    // test would fail the memcmp.
    const std::initializer_list<Stage> stages {
        { "nothing", [] (Engine&) {} },
        { "one tap level", [] (Engine& en) { en.panel.tapLevel[5] = 0.7f; } },
        { "feedback", [] (Engine& en) { en.panel.feedback = 0.3f; } },
        { "footswitch down", [] (Engine& en) { en.panel.footswitch = true; }, false, 500000 },  // the wet gain decays into subnormals
        { "footswitch up", [] (Engine& en) { en.panel.footswitch = false; } },
        { "input level", [] (Engine& en) { en.panel.inputLevelDb = -12.0f; } },
        { "bypass level", [] (Engine& en) { en.panel.bypassLevelDb = -3.0f; } },
        { "input level up", [] (Engine& en) { en.panel.inputLevelDb = -3.0f; } },  // from below: settles where the 96 kHz smoothing still moves
        { "a design for another rate", [] (Engine& en) { designAnalogue (en, 96000.0); } },
        { "a jump, then the levels back before a step", [] (Engine& en)
          {
              // The levels are moved, the gains jumped, and then the panel is put back, so the
              // targets return before any step and the gains must glide back from the jumped
              // values.
              const auto kept = en.panel;
              en.panel.tapLevel[1] = 0.1f;
              en.panel.inputLevelDb = -20.0f;
              refreshSmoothed (en);
              en.panel = kept;
          }, true },
        { "a jump to negative zero feedback", [] (Engine& en) { en.panel.feedback = -0.0f; refreshSmoothed (en); }, true },
        { "feedback to positive zero", [] (Engine& en) { en.panel.feedback = 0.0f; } },
        { "a jump with levels moved", [] (Engine& en) { en.panel.tapLevel[0] = 0.4f; en.panel.inputLevelDb = 2.0f; refreshSmoothed (en); }, true },
        { "both levels and a tap after it", [] (Engine& en) { en.panel.inputLevelDb = -30.0f; en.panel.bypassLevelDb = 0.0f; en.panel.tapLevel[7] = 1.0f; } },
    };

    panel().tapLevel.fill (0.5f);
    panel().feedback = 0.6f;
    refreshSmoothed (e);
    // Every tap at 0.5 and feedback at 0.6 start from settled values, so the first stage begins
    // from a settled engine.
    auto expected = engineGains();

    for (const auto& stage : stages)
    {
        stage.apply (e);
        if (stage.jumps)
            expected = engineGains();

        // Each step runs one frame step and one host step, matching the single pass of
        // stepPlainly.
        for (int step = 0; step < stage.steps; ++step)
        {
            stepFrameGains (e);
            stepHostGains (e);
            // stepPlainly reads frameSmoothing and hostSmoothing from the engine on every call, so
            // it follows the coefficients a new design brings.
            stepPlainly (expected);
            const auto gains = engineGains();
            ASSERT_EQ (std::memcmp (&gains, &expected, sizeof (gains)), 0) << "after " << stage.move << ", step " << step;
        }

        // Every stage runs long enough that both settled flags must be set again by its end.
        EXPECT_TRUE (e.settledFrameGains.settled) << "frame gains settle after " << stage.move;
        EXPECT_TRUE (e.hostGainsSettled) << "host gains settle after " << stage.move;
    }
}

TEST_F (Analogue, FilterCornersFollowTheResponseKnobs)
{
    struct Case { float setting; bool lowFrequency; double cornerHz, passHz, stopHz; };
    // The LF corner is 1000·(20/1000)^s, so 0.5 gives √(1000·20) = 141.42 Hz. The HF corner is
    // 1000·16^s, so 0.5 gives 4 kHz. The pass and stop points lie a decade inside and outside the
    // corner, or near the top of the band.
    for (const auto& c : std::initializer_list<Case> { { 0.0f, true, 1000.0, 10000.0, 100.0 },
                                                       { 1.0f, true, 20.0, 200.0, 2.0 },
                                                       { 0.5f, true, 141.42135623730951, 1414.2, 14.142 },
                                                       { 0.0f, false, 1000.0, 100.0, 10000.0 },
                                                       { 1.0f, false, 16000.0, 1600.0, 19900.0 },
                                                       { 0.5f, false, 4000.0, 400.0, 19000.0 } })
    {
        (c.lowFrequency ? panel().lfResponse : panel().hfResponse) = c.setting;
        redesignFiltersIfMoved (e);
        const auto& f = c.lowFrequency ? e.lfFilter : e.hfFilter;

        // -3.0103 dB is the half-power point.
        EXPECT_NEAR (magnitudeDb (f, c.cornerHz), -3.0103, 1e-3) << c.cornerHz;
        EXPECT_NEAR (magnitudeDb (f, c.passHz), 0.0, 0.01) << c.cornerHz;
        EXPECT_LT (magnitudeDb (f, c.stopHz), -24.0) << c.cornerHz;
    }
}

TEST_F (Analogue, LowPassAbove19600HzUsesTheFixedSet)
{
    // 1000·16^1.1 ≈ 21.1 kHz, which is above 19600 Hz, so the coefficients must equal the fixed
    // set exactly.
    panel().hfResponse = 1.1f;  // 21.1 kHz
    redesignFiltersIfMoved (e);
    expectCoefficients (e.hfFilter, { 0.9565432254886402, 1.9130864509772805, 0.9565432254886402,
                                      1.911197067289735, 0.9149758346648258 });

    // This setting is the one for 19599 Hz, just below the switch-over. Its computed design lands
    // within 1e-3 of the fixed set, so crossing 19600 Hz does not make the filter jump.
    panel().hfResponse = (float) (std::log (19599.0 / 1000.0) / std::log (16.0));
    redesignFiltersIfMoved (e);
    EXPECT_NEAR (e.hfFilter.b0, 0.9565432254886402, 1e-3);
    EXPECT_NEAR (e.hfFilter.a1, 1.911197067289735, 1e-3);
    EXPECT_NEAR (e.hfFilter.a2, 0.9149758346648258, 1e-3);
}

TEST_F (Analogue, FiltersRedesignOnlyWhenTheSettingMoves)
{
    panel().lfResponse = 0.5f;
    redesignFiltersIfMoved (e);
    const Biquad designed = e.lfFilter;

    // A change of a few float ULPs must leave the design as it was, while a change of 0.001 must
    // redesign it.
    panel().lfResponse = 0.5000004f;
    redesignFiltersIfMoved (e);
    EXPECT_EQ (e.lfFilter.a1, designed.a1);

    panel().lfResponse = 0.501f;
    redesignFiltersIfMoved (e);
    EXPECT_NE (e.lfFilter.a1, designed.a1);
}

// A design starts the filters afresh at the settings in force, also where the
// checks before it kept them at settings a hair's breadth away.
TEST_F (Analogue, DesignRedesignsTheFiltersAtTheSettingsInForce)
{
    panel().lfResponse = 0.5f;
    panel().hfResponse = 0.5f;
    redesignFiltersIfMoved (e);
    const Biquad keptLf = e.lfFilter, keptHf = e.hfFilter;
    panel().lfResponse = 0.5000004f;
    panel().hfResponse = 0.5000004f;
    redesignFiltersIfMoved (e);
    // The two small moves left the kept coefficients in place, but a design must rebuild the
    // filters from the current settings of 0.5000004.
    designAnalogue (e, 96000.0);

    const auto fresh = std::make_unique<Engine>();
    fresh->panel = e.panel;
    designAnalogue (*fresh, 96000.0);

    // These asserts show the small move does change the coefficients, so the bitwise matches below
    // are not empty. Comparing whole Biquads also checks that the filter states were reset.
    ASSERT_NE (fresh->lfFilter.a1, keptLf.a1);
    ASSERT_NE (fresh->hfFilter.a1, keptHf.a1);
    EXPECT_EQ (std::memcmp (&e.lfFilter, &fresh->lfFilter, sizeof (Biquad)), 0);
    EXPECT_EQ (std::memcmp (&e.hfFilter, &fresh->hfFilter, sizeof (Biquad)), 0);
}

// The running chain (pre-filter, LF high-pass, HF low-pass) must have the
// response its coefficients describe.
TEST_F (Analogue, FeedbackChainRunsTheDesignedFilters)
{
    panel().lfResponse = 0.3f;
    panel().hfResponse = 0.6f;
    redesignFiltersIfMoved (e);
    e.feedbackGain = 0.5;

    for (const double hz : { 100.0, 1000.0, 6000.0, 15000.0 })
    {
        // The design clears the filter and pre-filter states but keeps the feedback gain of 0.5
        // set directly, so each frequency starts from rest.
        designAnalogue (e, 48000.0);
        std::vector<double> out;

        for (int k = 0; k < 8000; ++k)
        {
            feedbackChain (e, sineAt (hz, k), sineAt (hz, k));
            out.push_back (e.feedbackValue);
        }

        const double w = 2.0 * std::numbers::pi * hz / frameRate;
        // The pre-filter is the two-tap FIR 0.8633 + 0.1367·z^-1. The expected level is the
        // feedback gain, the pre-filter and both biquads, added in dB.
        const double preFilter = std::abs (0.8633 + 0.1367 * std::polar (1.0, -w));
        const double expected = test::decibels (0.5 * preFilter) + magnitudeDb (e.lfFilter, hz) + magnitudeDb (e.hfFilter, hz);
        EXPECT_NEAR (test::decibels (test::fitSine (out, w, 4000).amplitude), expected, 1e-3) << hz;
    }
}

TEST_F (Analogue, FeedbackIsClampedAndSilentAtZero)
{
    panel().feedback = 1.0f;
    refreshSmoothed (e);
    ASSERT_DOUBLE_EQ (e.feedbackGain, 1.1);

    double largest = 0.0;
    for (int k = 0; k < 400; ++k)
    {
        // A ±100 square wave through gain 1.1 drives the feedback value to its ±4 clamp.
        feedbackChain (e, k % 20 < 10 ? 100.0 : -100.0, 0.0);
        largest = std::max (largest, std::abs (e.feedbackValue));
    }
    EXPECT_EQ (largest, 4.0);
    // With the compander off, the converter input is the input plus the feedback value.
    EXPECT_DOUBLE_EQ (converterInputStage (e, 0.25), 0.25 + e.feedbackValue);

    panel().feedback = 0.0f;
    refreshSmoothed (e);
    for (int k = 0; k < 400; ++k)
    {
        feedbackChain (e, 0.7, -0.2);
        ASSERT_EQ (e.feedbackValue, 0.0);
    }
}

// 2:1 about the 0.14 reference, at most +40 dB, clamped at twice full scale.
TEST_F (Analogue, CompressorHalvesLevelChanges)
{
    panel().companderOn = true;
    struct Case { double in, out; };
    // Each output is √(0.14·in): 0.1 gives √0.014. For 1e-5 this would be 1.18e-3, but the +40 dB
    // cap limits it to 1e-5·100 = 1e-3.
    for (const auto& c : std::initializer_list<Case> { { 0.1, std::sqrt (0.014) }, { 0.001, std::sqrt (0.00014) },
                                                       { 0.14, 0.14 }, { 1e-5, 1e-3 } })
    {
        // The design resets the compressor envelope to 0.14, so the cases do not carry over into
        // each other. The alternating sign keeps |in| constant for the envelope.
        designAnalogue (e, 48000.0);
        double v = 0.0;

        for (int k = 0; k < 20000; ++k)
            v = converterInputStage (e, k % 2 == 0 ? c.in : -c.in);

        EXPECT_NEAR (std::abs (v), c.out, c.out * 1e-6) << c.in;
    }

    designAnalogue (e, 48000.0);
    // The output is clamped at ±2.0, twice full scale.
    EXPECT_EQ (converterInputStage (e, 10.0), 2.0);
    EXPECT_EQ (converterInputStage (e, -100.0), -2.0);

    panel().companderOn = false;
    const double envelope = e.compressor.envelope;
    // With the compander off, the input passes unchanged and the envelope stays where it was.
    EXPECT_EQ (converterInputStage (e, 0.3), 0.3);
    EXPECT_EQ (e.compressor.envelope, envelope);
}

// What the compressor put into the converter, the expander restores at the held output.
TEST_F (Analogue, ExpanderRestoresTheCompressedLevel)
{
    panel().companderOn = true;
    panel().echoModeOn = true;
    double left = 0.0;

    for (int k = 0; k < 20000; ++k)
    {
        const double v = converterInputStage (e, k % 2 == 0 ? 0.1 : -0.1);
        // The compressed value is rounded onto the held-word scale (2048 per unit) in output 15,
        // which feeds the echo-mode left output through its expander.
        e.sampleHold[15] = (std::int16_t) std::lround (v * 2048.0);
        left = outputStage (e).first;
    }

    EXPECT_NEAR (std::abs (left), 0.1, 0.1 * 5e-3);
}

TEST_F (Analogue, MixFollowsModesAndRoutes)
{
    for (std::size_t i = 0; i < 16; ++i)
        e.sampleHold[i] = (std::int16_t) (64 * (i + 1));  // output i = (i + 1) / 32

    const auto out = [] (int i) { return (i + 1) / 32.0; };
    panel().tapLevel = { 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    panel().tapRoute = { 0, 1, 0, 0, 0, 0, 0, 2 };
    refreshSmoothed (e);

    struct Case { bool delay, echo, reverb; double left, right; };
    // Tap gains are level squared (1, 0.25 and 1). Route 0 sends a tap left, route 1 sends it to
    // both sides and route 2 sends it right, with tap k read from output k.
    const double taps = out (0) + 0.25 * out (1), tapsRight = 0.25 * out (1) + out (7);
    // The reverb sends the even outputs 8 to 14 left and the odd outputs 9 to 15 right, each at
    // 0.25.
    const double reverbLeft = 0.25 * (out (8) + out (10) + out (12) + out (14));
    const double reverbRight = 0.25 * (out (9) + out (11) + out (13) + out (15));
    for (const auto& c : std::initializer_list<Case> { { true, false, false, taps, tapsRight },
                                                       { false, true, true, out (15), out (15) },
                                                       { false, false, true, reverbLeft, reverbRight },
                                                       { true, true, false, taps + out (15), tapsRight + out (15) },
                                                       { false, false, false, 0.0, 0.0 } })
    {
        panel().delayModeOn = c.delay;
        panel().echoModeOn = c.echo;
        panel().reverbModeOn = c.reverb;
        const auto [left, right] = outputStage (e);
        EXPECT_DOUBLE_EQ (left, c.left) << c.delay << c.echo << c.reverb;
        EXPECT_DOUBLE_EQ (right, c.right) << c.delay << c.echo << c.reverb;
    }
}

TEST_F (Analogue, MeterShowsPeakAndFallsSixDbPerTenMilliseconds)
{
    for (int k = 0; k < 400; ++k)
    {
        converterInputStage (e, 0.0);
        updateMeters (e);
    }
    // Silence leaves the meter at its floor of -120 dB.
    EXPECT_EQ (e.meterLevelDb, -120.0f);

    for (int k = 0; k < 1200; ++k)
    {
        converterInputStage (e, sineAt (1000.0, k));
        updateMeters (e);
    }
    EXPECT_NEAR (e.meterLevelDb, 0.0f, 0.01f);

    for (int period = 1; period <= 4; ++period)
    {
        for (int k = 0; k < 399; ++k)
        {
            converterInputStage (e, 0.0);
            updateMeters (e);
        }
        const float held = e.meterLevelDb;
        converterInputStage (e, 0.0);
        updateMeters (e);

        // The meter holds for 399 frames and then halves on the 400th: 20·log10(0.5) = -6.0206 dB
        // per 10 ms at 40000 frames a second.
        EXPECT_NEAR (e.meterLevelDb - held, -6.0206f, 0.001f) << "period " << period;
    }
}

TEST_F (Analogue, OverloadHoldCountsDownAndSlideIsExported)
{
    e.page = 0x79;
    e.memoryPages[0x79 * 16 + 14] = -1234;
    // The neighbouring page holds a different word, so the export must come from word 14 of the
    // current page (page·16 + word).
    e.memoryPages[0x78 * 16 + 14] = 555;
    e.overloadHold = 2;

    updateMeters (e);
    EXPECT_TRUE (e.overloadIndicator);
    EXPECT_EQ (e.slideExport, -1234);

    updateMeters (e);
    EXPECT_FALSE (e.overloadIndicator);
    // The hold count goes from 2 to 1 with the indicator on, then to 0 with it off, and never goes
    // below zero.
    updateMeters (e);
    EXPECT_EQ (e.overloadHold, 0);
}

TEST_F (Analogue, DesignResetsStatesButKeepsGains)
{
    panel().tapLevel[0] = 0.8f;
    panel().feedback = 0.5f;
    panel().companderOn = true;
    refreshSmoothed (e);
    for (int k = 0; k < 100; ++k)
    {
        converterInputStage (e, 0.9);
        e.sampleHold[3] = 900;
        feedbackChain (e, outputStage (e).first, 0.5);
    }

    ASSERT_NE (e.feedbackValue, 0.0);
    ASSERT_NE (e.expanders.envelope[3], 0.14);
    designAnalogue (e, 96000.0);

    // The gains survive the design: tap 0 stays at 0.8f squared in double, and feedback stays at
    // 1.1·0.5.
    EXPECT_DOUBLE_EQ (e.tapGain[0], 0.8f * (double) 0.8f);
    EXPECT_EQ (e.compressor.envelope, 0.14);
    EXPECT_EQ (e.expanders.envelope[3], 0.14);
    EXPECT_EQ (e.lfFilter.s1, 0.0);
    EXPECT_EQ (e.hfFilter.s2, 0.0);
    EXPECT_EQ (e.preFilterInput, 0.0);
    EXPECT_EQ (e.feedbackValue, 0.0);
    EXPECT_DOUBLE_EQ (e.feedbackGain, 0.55);
    // The host smoothing is recomputed for 96 kHz: exp(-1/1440), since 15 ms at 96 kHz is 1440
    // samples.
    EXPECT_DOUBLE_EQ (e.hostSmoothing, std::exp (-1.0 / 1440.0));
}
} // namespace qvl
