#include "literal_converters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

// The converters' per-phase sums against the same sums written out tap by tap:
// the weights are the same single-precision values, only the order of the
// additions differs, so over a long noise signal the results may part only in
// the last bits of single precision.

namespace qvl
{
namespace
{
struct ConverterPair
{
    explicit ConverterPair (double fs)
    {
        designConverters (input, output, fs);
    }

    InputConverter input;
    OutputConverter output;
};

struct Differences
{
    double input = 0.0, output = 0.0;
    int frames = 0, outputs = 0;
};

/** Full-scale noise through both, the output side fed the same noise frames. */
Differences compareOverNoise (ConverterPair& fast, ConverterPair& plain, double seconds)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Differences worst;

    for (int n = 0; n < (int) (seconds * fast.input.hostRate); ++n)
    {
        const float x = noise (random);
        appendInput (fast.input, x);
        appendInput (plain.input, x);

        while (frameAvailable (fast.input))
        {
            const double a = takeFrameInput (fast.input);
            const double b = literal::takeFrameInput (plain.input);
            worst.input = std::max (worst.input, std::abs (a - b));
            ++worst.frames;

            const double left = noise (random), right = noise (random);
            appendOutput (fast.output, left, right);
            appendOutput (plain.output, left, right);
        }

        const auto [fastLeft, fastRight] = takeOutput (fast.output);
        const auto [plainLeft, plainRight] = literal::takeOutput (plain.output);
        worst.output = std::max ({ worst.output, (double) std::abs (fastLeft - plainLeft), (double) std::abs (fastRight - plainRight) });
        worst.outputs += plainLeft != 0.0f ? 1 : 0;
    }

    return worst;
}
} // namespace

TEST (PhaseSums, DifferFromTheTapByTapSumsOnlyInTheLastBits)
{
    // Twelve units in the last place at 1.0: the sums of full-scale noise reach about 2,
    // and the tap-by-tap order's own rounding is of this size.
    constexpr double bound = 12.0 * 0x1p-23;

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto fast = std::make_unique<ConverterPair> (fs);
        auto plain = std::make_unique<ConverterPair> (fs);
        ASSERT_GT (fast->input.perPhase.phases, 0) << fs;
        ASSERT_GT (fast->output.perPhase.phases, 0) << fs;

        const auto worst = compareOverNoise (*fast, *plain, 3.0);
        EXPECT_EQ (fast->input.frames, plain->input.frames) << fs;
        EXPECT_EQ (fast->output.read, plain->output.read) << fs;
        EXPECT_GT (worst.outputs, (int) (2.9 * fs)) << fs;
        EXPECT_LE (worst.input, bound) << fs;
        EXPECT_LE (worst.output, bound) << fs;
        char text[32];
        std::snprintf (text, sizeof (text), "%.3g", std::max (worst.input, worst.output));
        RecordProperty ("largestDifference" + std::to_string ((int) fs), text);
    }
}

// Each vector unit's path, where this processor has the unit, on both converters at
// once, at rates whose rows span from four to seventeen rounds of partial sums,
// including rows that run across the end of the ring.
TEST (PhaseSums, EveryPathThisProcessorRunsDiffersOnlyInTheLastBits)
{
    constexpr double bound = 12.0 * 0x1p-23;
    std::string ran;

    for (const auto& path : phaseSumPaths())
    {
        if (! path.available())
            continue;

        ran += std::string (ran.empty() ? "" : ", ") + path.name;

        for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            auto fast = std::make_unique<ConverterPair> (fs);
            auto plain = std::make_unique<ConverterPair> (fs);
            fast->input.perPhase.path = &path;
            fast->output.perPhase.path = &path;

            const auto worst = compareOverNoise (*fast, *plain, 1.0);
            EXPECT_GT (worst.outputs, (int) (0.9 * fs)) << path.name << " " << fs;
            EXPECT_LE (worst.input, bound) << path.name << " " << fs;
            EXPECT_LE (worst.output, bound) << path.name << " " << fs;
        }
    }

    ASSERT_FALSE (ran.empty());
    RecordProperty ("paths", ran);
}

// A host rate whose ratio to the frame rate is not a small fraction has no table:
// its sums are the tap-by-tap ones exactly.
TEST (PhaseSums, RatesWithoutATableSumTapByTap)
{
    for (const double fs : { 44099.5, 47993.0 })
    {
        auto fast = std::make_unique<ConverterPair> (fs);
        auto plain = std::make_unique<ConverterPair> (fs);
        EXPECT_EQ (fast->input.perPhase.phases, 0) << fs;

        const auto worst = compareOverNoise (*fast, *plain, 0.2);
        EXPECT_EQ (worst.input, 0.0) << fs;
        EXPECT_EQ (worst.output, 0.0) << fs;
    }
}
} // namespace qvl
