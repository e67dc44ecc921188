/*
 * Tests the converters between the host rate and the engine's frame rate: the Bessel and
 * windowed-sinc kernel maths, the interpolated kernel tables, the parameters designConverters
 * picks per host rate, the reset on redesign, gain at DC and in the passband, alias rejection,
 * frame timing and the output stall. Chain wires an InputConverter straight into an
 * OutputConverter, so each host sample goes in, every frame it completes is taken and fed back
 * out, and one stereo output is read per sample. designConverters must run before any use and
 * returns the latency in host samples; level and delay measurements skip four latencies of
 * start-up.
 */
#include "engine/engine.h"
#include "tests/engine/sine_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qvl
{
namespace
{
// Host rate to frames and straight back, with the machine left out.
struct Chain
{
    // Members initialise in declaration order, so input and output are constructed before
    // designConverters runs on them to set latency.
    explicit Chain (double rate) : fs (rate), latency (designConverters (input, output, rate)) {}

    float step (float x)
    {
        appendInput (input, x);

        // A host sample completes zero, one or more frames depending on the rate ratio; at 48 kHz
        // six samples give five frames.
        while (frameAvailable (input))
        {
            const double v = takeFrameInput (input);
            frames.push_back (v);
            // Feeding the frame as (v, -v) lets the check after the read confirm both channels get
            // the same weights.
            appendOutput (output, v, -v);
        }

        // Exactly one output is read per host sample, whether or not a frame arrived.
        const auto [left, right] = takeOutput (output);
        EXPECT_EQ (right, -left);
        return left;
    }

    InputConverter input;
    OutputConverter output;
    double fs;
    int latency;
    std::vector<double> frames;
};

std::vector<double> runSine (Chain& chain, double hz, double amplitude, int samples)
{
    std::vector<double> out;

    for (int n = 0; n < samples; ++n)
        out.push_back (chain.step ((float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * n / chain.fs))));

    return out;
}

// Loss of the machine's one-frame hold at frequency hz.
double holdResponse (double hz)
{
    // At 8 kHz with a 25 us frame, x = pi times 8000 / 40000, about 0.628, and sin(x)/x is about
    // 0.935, a loss near 0.58 dB.
    const double x = std::numbers::pi * hz / frameRate;
    return std::sin (x) / x;
}

double maxRelativeError (const std::vector<double>& values, std::size_t first, double expected)
{
    double worst = 0.0;

    // Measured as |value / expected - 1| from index first on; expected must be non-zero.
    for (auto i = first; i < values.size(); ++i)
        worst = std::max (worst, std::abs (values[i] / expected - 1.0));

    return worst;
}
} // namespace

TEST (RateConversion, BesselSeriesMatchesReferenceValues)
{
    struct Case { double z, i0; };
    for (const auto& c : std::initializer_list<Case> { { 0.0, 1.0 }, { 1.0, 1.2660658777520083 },
                                                       { 4.5, 17.481171855609276 }, { 9.0, 1093.5883545113747 } })
        EXPECT_NEAR (besselI0 (c.z), c.i0, c.i0 * 1e-13) << c.z;
}

TEST (RateConversion, KernelIsAWindowedLowPass)
{
    // h is the half-width 24 / (2 fc), so the sinc's zeros fall at multiples of 1 / (2 fc) and its
    // peak at zero is 2 fc.
    const double fc = 17500.0, h = 24.0 / 35000.0;

    EXPECT_DOUBLE_EQ (windowedSinc (0.0, fc, h), 2.0 * fc);
    EXPECT_NEAR (windowedSinc (1.0 / (2.0 * fc), fc, h), 0.0, 1e-9);
    EXPECT_NEAR (windowedSinc (5.0 / (2.0 * fc), fc, h), 0.0, 1e-9);
    EXPECT_EQ (windowedSinc (h, fc, h), 0.0);
    EXPECT_NEAR (windowedSinc (h * 0.999, fc, h), 0.0, 2.0 * fc * 1e-3);  // the Kaiser window closes at the edge
    EXPECT_NEAR (windowedSinc (-3e-5, fc, h), windowedSinc (3e-5, fc, h), 1e-9);

    InputConverter input;
    OutputConverter output;
    designConverters (input, output, 48000.0);
    const auto& k = input.kernel;
    // Table entries are step apart from zero to the half-width; kernelAt interpolates linearly
    // between neighbours, so 100.25 steps weighs entry 100 by 0.75 and entry 101 by 0.25.
    const double step = k.halfWidth / k.points;

    ASSERT_EQ (k.table.size(), 8194u);
    EXPECT_FLOAT_EQ (k.table[100], (float) windowedSinc (100 * step, fc, h));
    EXPECT_FLOAT_EQ (kernelAt (k, 100.25 * step), 0.75f * k.table[100] + 0.25f * k.table[101]);
    EXPECT_EQ (kernelAt (k, -100.25 * step), kernelAt (k, 100.25 * step));
    // At and beyond the half-width the kernel is zero, even far out at one second.
    EXPECT_EQ (kernelAt (k, k.halfWidth), 0.0f);
    EXPECT_EQ (kernelAt (k, 1.0), 0.0f);
}

// The output kernel is the low-pass averaged over one 25 us frame (the hold of the
// sample-and-hold outputs), so it is wider by 12.5 us on each side.
TEST (RateConversion, OutputKernelIsTheLowPassAveragedOverOneFrame)
{
    InputConverter input;
    OutputConverter output;
    designConverters (input, output, 48000.0);
    const auto& k = output.kernel;
    const double h = input.kernel.halfWidth;

    // Averaging over one 25 us frame widens the support by half a frame on each side.
    EXPECT_DOUBLE_EQ (k.halfWidth, h + 12.5e-6);
    EXPECT_EQ (k.table[8192], 0.0f);

    for (const double tau : { 0.0, 7e-6, 2.0e-5, 1.0e-4, 3.3e-4, 6.9e-4 })
    {
        double sum = 0.0;
        constexpr int n = 4000;

        // Trapezoid rule with 4000 intervals over the frame centred on tau; the tolerance 35000
        // times 7e-6 is 7e-6 of the peak 2 fc.
        for (int i = 0; i <= n; ++i)
            sum += (i == 0 || i == n ? 0.5 : 1.0) * windowedSinc (std::abs (tau - 12.5e-6 + i * 25e-6 / n), 17500.0, h);

        EXPECT_NEAR (kernelAt (k, tau), sum / n, 35000.0 * 7e-6) << tau;
    }
}

TEST (RateConversion, DesignPerHostRate)
{
    struct Case { double fs; int latency; double cutoff; std::size_t inputRing, outputRing; };
    // The cutoff stays at 17500 Hz except at 32 kHz, where it is 0.45 of fs; ring sizes are powers
    // of two, so each mask is the size minus one.
    for (const auto& c : std::initializer_list<Case> { { 48000.0, 70, 17500.0, 512, 256 },
                                                       { 44100.0, 65, 17500.0, 512, 256 },
                                                       { 32000.0, 57, 14400.0, 256, 512 },
                                                       { 96000.0, 138, 17500.0, 512, 256 },
                                                       { 192000.0, 273, 17500.0, 1024, 256 } })
    {
        InputConverter input;
        OutputConverter output;
        const int latency = designConverters (input, output, c.fs);

        EXPECT_EQ (latency, c.latency) << c.fs;
        EXPECT_DOUBLE_EQ (input.kernel.cutoff, c.cutoff) << c.fs;
        EXPECT_DOUBLE_EQ (input.kernel.halfWidth, 24.0 / (2.0 * c.cutoff)) << c.fs;
        EXPECT_EQ (input.mask, (int) c.inputRing - 1) << c.fs;
        EXPECT_EQ (output.mask, (int) c.outputRing - 1) << c.fs;
        EXPECT_EQ (input.ring.size(), 2 * c.inputRing) << c.fs;  // each value twice over
        EXPECT_EQ (output.left.size(), 2 * c.outputRing) << c.fs;
        EXPECT_EQ (output.right.size(), 2 * c.outputRing) << c.fs;
        EXPECT_DOUBLE_EQ (output.timeOffset, latency / c.fs) << c.fs;
    }
}

TEST (RateConversion, RedesignRestartsEmpty)
{
    Chain chain (48000.0);
    runSine (chain, 1000.0, 0.5, 500);
    // Redesigning must zero every counter and ring, so no sample from the old rate leaks into the
    // new one.
    designConverters (chain.input, chain.output, 44100.0);

    EXPECT_EQ (chain.input.written, 0);
    EXPECT_EQ (chain.input.frames, 0);
    EXPECT_EQ (chain.output.written, 0);
    EXPECT_EQ (chain.output.read, 0);
    for (const auto* ring : { &chain.input.ring, &chain.output.left, &chain.output.right })
        EXPECT_TRUE (std::all_of (ring->begin(), ring->end(), [] (float x) { return x == 0.0f; }));
}

// Unit gain at DC, in each direction and through both, within the kernels' ripple.
TEST (RateConversion, ConstantStaysConstant)
{
    for (const double fs : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        auto chain = std::make_unique<Chain> (fs);
        std::vector<double> host;

        for (int n = 0; n < 3000; ++n)
            host.push_back (chain->step (0.25f));

        // Frames skip their first 100, host outputs four latencies (280 samples at 48 kHz), to
        // pass the start-up transient.
        EXPECT_LT (maxRelativeError (chain->frames, 100, 0.25), 3e-5) << fs;
        EXPECT_LT (maxRelativeError (host, 4 * (std::size_t) chain->latency, 0.25), 3e-5) << fs;
    }
}

// A tone in the passband comes out with its level, less the hold's sin(x)/x loss,
// and exactly `latency` samples late.
TEST (RateConversion, PassbandSineKeepsLevelAndLatency)
{
    for (const double fs : { 32000.0, 44100.0, 48000.0, 96000.0 })
        for (const double hz : { 1000.0, 8000.0 })
        {
            auto chain = std::make_unique<Chain> (fs);
            // One tenth of a second is fitted; the delay is compared modulo the period fs / hz,
            // since the fit only finds it within half a period: at 48 kHz and 1 kHz a latency of
            // 70 fits as 22.
            const int samples = (int) fs / 10;
            const auto out = runSine (*chain, hz, 0.5, samples);
            const auto fit = test::fitSine (out, 2.0 * std::numbers::pi * hz / fs, 4 * (std::size_t) chain->latency);

            EXPECT_NEAR (test::decibels (fit.amplitude / 0.5), test::decibels (holdResponse (hz)), 0.002) << fs << " Hz " << hz;
            EXPECT_NEAR (std::remainder (fit.delaySamples - chain->latency, fs / hz), 0.0, 1e-3) << fs << " Hz " << hz;
            EXPECT_EQ (chain->output.read, samples) << "every host sample takes an output";
        }
}

// 23 kHz at 48 kHz would fold to 17 kHz at the frame rate.
TEST (RateConversion, InputFilterRejectsWhatWouldAlias)
{
    Chain chain (48000.0);
    // 23 kHz lies above the 17.5 kHz cutoff; every frame after the first 100 must stay 80 dB below
    // the input level.
    runSine (chain, 23000.0, 0.5, 4800);
    double peak = 0.0;

    for (std::size_t k = 100; k < chain.frames.size(); ++k)
        peak = std::max (peak, std::abs (chain.frames[k]));

    EXPECT_LT (test::decibels (peak / 0.5), -80.0);
}

TEST (RateConversion, FramesFollowTheHostClock)
{
    // Windows of exactly whole frames; at 44.1 kHz rounding may move a frame across the edge.
    struct Case { double fs; int samples; int frames; int slack; };
    // With 40000 frames per second, 6 samples at 48 kHz give exactly 5 frames and 4 at 32 kHz give
    // 5, while 441 at 44.1 kHz give 400 give or take one.
    for (const auto& c : std::initializer_list<Case> { { 48000.0, 6, 5, 0 }, { 44100.0, 441, 400, 1 }, { 32000.0, 4, 5, 0 } })
    {
        InputConverter input;
        OutputConverter output;
        designConverters (input, output, c.fs);
        std::vector<std::int64_t> framesAfter;

        for (int n = 0; n < 4000; ++n)
        {
            appendInput (input, 0.0f);

            while (frameAvailable (input))
                takeFrameInput (input);

            framesAfter.push_back (input.frames);
        }

        // The first frame runs once the input has passed its window's end, the half-width.
        const auto first = (std::size_t) std::ceil (input.kernel.halfWidth * c.fs);
        // At 48 kHz the half-width 24/35000 s is 32.9 samples, so first is 33 and the first frame
        // appears after sample index 33.
        EXPECT_EQ (framesAfter[first - 1], 0) << c.fs;
        EXPECT_EQ (framesAfter[first], 1) << c.fs;

        for (std::size_t n = 100; n + (std::size_t) c.samples < framesAfter.size(); ++n)
            ASSERT_NEAR ((double) (framesAfter[n + (std::size_t) c.samples] - framesAfter[n]), c.frames, c.slack) << c.fs << " at " << n;
    }
}

TEST (RateConversion, OutputWaitsForFrames)
{
    InputConverter input;
    OutputConverter output;
    const int latency = designConverters (input, output, 48000.0);

    // With no frames written every read yields silence, yet the read count still advances until a
    // frame is needed.
    for (int n = 0; n < 200; ++n)
        EXPECT_EQ (takeOutput (output), std::make_pair (0.0f, 0.0f));

    // Without frames the read count stops where the first frame would be needed.
    EXPECT_GT (output.read, 0);
    EXPECT_LT (output.read, latency);
    const auto stalled = output.read;

    // Once frames exist the stalled output resumes, and a single read moves the count by exactly
    // one.
    for (int k = 0; k < 100; ++k)
        appendOutput (output, 1.0, 1.0);

    takeOutput (output);
    EXPECT_EQ (output.read, stalled + 1);
}
} // namespace qvl
