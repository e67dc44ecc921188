#include "engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>

// The converters' per-phase sums against the engine's own sums written out tap
// by tap, taken at the same position of the same converter: the weights are the
// same single-precision values, only the order of the additions differs, so over
// a long noise signal the results may part only in the last bits of single precision.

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

/** Full-scale noise in, the output side fed noise frames; each sum also taken tap by tap. */
Differences compareOverNoise (ConverterPair& converters, double seconds)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Differences worst;

    for (int n = 0; n < (int) (seconds * converters.input.hostRate); ++n)
    {
        appendInput (converters.input, noise (random));

        while (frameAvailable (converters.input))
        {
            const double b = lookedUpFrameInput (converters.input);
            const double a = takeFrameInput (converters.input);
            worst.input = std::max (worst.input, std::abs (a - b));
            ++worst.frames;

            const double left = noise (random), right = noise (random);
            appendOutput (converters.output, left, right);
        }

        const auto [plainLeft, plainRight] = lookedUpOutput (converters.output);
        const auto [fastLeft, fastRight] = takeOutput (converters.output);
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
        auto converters = std::make_unique<ConverterPair> (fs);
        ASSERT_GT (converters->input.perPhase.phases, 0) << fs;
        ASSERT_GT (converters->output.perPhase.phases, 0) << fs;

        const auto worst = compareOverNoise (*converters, 3.0);
        EXPECT_GT (worst.frames, (int) (2.9 * frameRate)) << fs;
        EXPECT_GT (worst.outputs, (int) (2.9 * fs)) << fs;
        EXPECT_LE (worst.input, bound) << fs;
        EXPECT_LE (worst.output, bound) << fs;
        char text[32];
        std::snprintf (text, sizeof (text), "%.3g", std::max (worst.input, worst.output));
        RecordProperty ("largestDifference" + std::to_string ((int) fs), text);
    }
}

// A host rate whose ratio to the frame rate is not a small fraction has no table:
// its sums are the tap-by-tap ones exactly.
TEST (PhaseSums, RatesWithoutATableSumTapByTap)
{
    for (const double fs : { 44099.5, 47993.0 })
    {
        auto converters = std::make_unique<ConverterPair> (fs);
        EXPECT_EQ (converters->input.perPhase.phases, 0) << fs;

        const auto worst = compareOverNoise (*converters, 0.2);
        EXPECT_EQ (worst.input, 0.0) << fs;
        EXPECT_EQ (worst.output, 0.0) << fs;
    }
}
} // namespace qvl
