#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>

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
    std::int64_t inputAt = -1, outputAt = -1;  // where each largest difference was
    int frames = 0, outputs = 0;
};

void keepLargest (double& largest, std::int64_t& at, double difference, std::int64_t here)
{
    if (difference > largest)
    {
        largest = difference;
        at = here;
    }
}

/** The phase row of a converter's output m (a frame of the input side): its phase, its taps and the weights at both ends. */
std::string rowText (PhaseWeights weights, std::int64_t m)
{
    const auto row = phaseRow (weights, m, 0, std::numeric_limits<std::int64_t>::max());
    if (! row)
        return "sum " + std::to_string (m) + ": no row";

    std::string text = "sum " + std::to_string (m) + ": phase " + std::to_string (weights.phase) + ", taps from "
                       + std::to_string (row->firstTap) + ", " + std::to_string (row->count) + " weights:";
    for (int i = 0; i < row->count; ++i)
        if (i < 4 || i >= row->count - 4)
        {
            char weight[24];
            std::snprintf (weight, sizeof (weight), " %.6g%s", (double) row->weights[i], i == 3 && row->count > 8 ? " ..." : "");
            text += weight;
        }
    return text;
}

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
            const auto frame = converters.input.frames;
            const double b = lookedUpFrameInput (converters.input);
            const double a = takeFrameInput (converters.input);
            keepLargest (worst.input, worst.inputAt, std::abs (a - b), frame);
            ++worst.frames;

            const double left = noise (random), right = noise (random);
            appendOutput (converters.output, left, right);
        }

        const auto output = converters.output.read;
        const auto [plainLeft, plainRight] = lookedUpOutput (converters.output);
        const auto [fastLeft, fastRight] = takeOutput (converters.output);
        keepLargest (worst.output, worst.outputAt, std::max (std::abs (fastLeft - plainLeft), std::abs (fastRight - plainRight)), output);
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
        EXPECT_LE (worst.input, bound) << fs << " Hz, input " << rowText (converters->input.perPhase, worst.inputAt);
        EXPECT_LE (worst.output, bound) << fs << " Hz, output " << rowText (converters->output.perPhase, worst.outputAt);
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
            auto converters = std::make_unique<ConverterPair> (fs);
            converters->input.perPhase.path = &path;
            converters->output.perPhase.path = &path;

            const auto worst = compareOverNoise (*converters, 1.0);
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
        auto converters = std::make_unique<ConverterPair> (fs);
        EXPECT_EQ (converters->input.perPhase.phases, 0) << fs;

        const auto worst = compareOverNoise (*converters, 0.2);
        EXPECT_EQ (worst.input, 0.0) << fs;
        EXPECT_EQ (worst.output, 0.0) << fs;
    }
}
} // namespace qvl
