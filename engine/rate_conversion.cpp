/*
 * Converts host-rate audio to frames and frames back to host-rate audio, each way through a
 * Kaiser-windowed sinc table. designConverters builds both kernels, sizes the doubled power-of-two
 * rings and sets up the per-phase weight tables, and it must run before any other call. On the way
 * in, appendInput stores host samples, frameAvailable says when the next frame's taps have all
 * arrived, and takeFrameInput sums them. On the way out, appendOutput stores frames and takeOutput
 * gives the next host sample pair, or silence until its taps are written. Each sum tries the phase
 * table first and falls back to looking up every weight.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qvl
{
namespace
{
constexpr double kaiserBeta = 9.0;
constexpr double maxCutoff = 17500.0;   // Hz: the unit's own anti-alias corner
constexpr double framePeriod = 1.0 / frameRate;
constexpr double holdHalf = 0.5 * framePeriod;  // 12.5 us: half of the one-frame hold
constexpr int prototypePoints = 16384;
constexpr int holdIntervals = 64;       // Simpson intervals across the hold window

// At least twice what the sums reach back: the rest holds the samples and frames a
// run of host samples (hostSamplesPerRun) writes past the newest taps a sum reads.
int ringLength (double samples)
{
    // Doubles the reach, then rounds up to a power of two so that a mask can wrap positions; 100.2
    // samples gives needed 202 and a length of 256.
    const auto needed = 2 * (std::int64_t) std::ceil (samples);
    std::int64_t length = 1;

    while (length < needed)
        length *= 2;

    return (int) length;
}

void designKernel (Kernel& kernel, double cutoff, double halfWidth)
{
    kernel.cutoff = cutoff;
    kernel.halfWidth = halfWidth;
    // Two entries past points, so the interpolation in kernelAt can always read index j + 1.
    kernel.table.assign ((std::size_t) kernel.points + 2, 0.0f);
}

void fillInputKernel (Kernel& kernel, double halfWidth)
{
    for (int i = 0; i <= kernel.points + 1; ++i)
        kernel.table[(std::size_t) i] = (float) windowedSinc (i * halfWidth / kernel.points, kernel.cutoff, halfWidth);
}

float prototypeAt (const std::vector<float>& prototype, double halfWidth, double s)
{
    const double q = s * prototypePoints / halfWidth;

    // A distance at or past the half width weighs zero, which also keeps j + 1 inside the table.
    if (q >= prototypePoints)
        return 0.0f;

    const auto j = (std::size_t) std::floor (q);
    return prototype[j] + (prototype[j + 1] - prototype[j]) * (float) (q - (double) j);
}

double simpsonWeight (int m)
{
    // Simpson's pattern 1, 4, 2, 4, ..., 4, 1 needs an even number of intervals, which 64 is.
    if (m == 0 || m == holdIntervals)
        return 1.0;

    return (m % 2 == 1) ? 4.0 : 2.0;
}

// The low-pass averaged over one frame period centred on tau: the response of
// the sample-and-hold outputs followed by the reconstruction filter.
void fillOutputKernel (Kernel& kernel, double prototypeHalfWidth)
{
    std::vector<float> prototype ((std::size_t) prototypePoints + 2);

    for (int i = 0; i <= prototypePoints + 1; ++i)
        prototype[(std::size_t) i] = (float) windowedSinc (i * prototypeHalfWidth / prototypePoints,
                                                           kernel.cutoff, prototypeHalfWidth);

    for (int i = 0; i <= kernel.points + 1; ++i)
    {
        const double tau = i * kernel.halfWidth / kernel.points;
        double sum = 0.0;

        // Samples the prototype at 65 points from tau - 12.5 us to tau + 12.5 us.
        for (int m = 0; m <= holdIntervals; ++m)
            sum += simpsonWeight (m) * prototypeAt (prototype, prototypeHalfWidth,
                                                    std::abs (tau - holdHalf + m * framePeriod / holdIntervals));

        // Simpson gives the integral as sum * step / 3 with step = framePeriod / 64; dividing by
        // framePeriod to get the mean leaves sum / 192.
        kernel.table[(std::size_t) i] = (float) (sum * (1.0 / (3.0 * holdIntervals)));
    }
}

std::int64_t oldestInput (const InputConverter& input)
{
    // written - mask - 1 is written minus the ring length, the oldest index not yet overwritten;
    // it is 0 until the ring first fills.
    return std::max<std::int64_t> (input.written - input.mask - 1, 0);
}

std::int64_t oldestFrame (const OutputConverter& output)
{
    return std::max<std::int64_t> (output.written - output.mask - 1, 0);
}

// A ring holds each value twice, one ring length apart, so that any row of taps
// reads as one line whatever its start.
void store (std::vector<float>& ring, int mask, std::int64_t at, float x)
{
    const auto position = (std::size_t) (at & mask);
    ring[position] = x;
    // mask + 1 is the ring length, so this is the second copy.
    ring[position + (std::size_t) mask + 1] = x;
}

std::size_t doubledLength (int length)
{
    return 2 * (std::size_t) length;
}

// Where the next frame's last tap falls, in host samples: computed once per frame, not per host sample.
void aimAtNextFrame (InputConverter& input)
{
    // t is the time of the next frame; every host sample up to (t + halfWidth) * hostRate must be
    // written before it can be summed.
    const double t = (double) input.frames / input.frameRate - input.timeOffset;
    input.frameNeeds = (t + input.kernel.halfWidth) * input.hostRate;
}

double outputTime (const OutputConverter& output)
{
    return (double) output.read / output.hostRate - output.timeOffset;
}

bool outputReady (const OutputConverter& output, double u)
{
    return (double) (output.written - 1) > (u + output.kernel.halfWidth) * output.frameRate;
}

void aimAtNextOutput (OutputConverter& output)
{
    output.outputNeeds = (outputTime (output) + output.kernel.halfWidth) * output.frameRate;
}

// The sums tap by tap, every weight looked up at its own distance: for host rates
// without a phase table, for the first outputs, whose taps reach back before
// the first input, and as the reference the per-phase sums are proven against.
[[gnu::cold, gnu::noinline]] float lookedUpSum (const InputConverter& input, std::int64_t oldest)
{
    const double fs = input.hostRate;
    const double t = (double) input.frames / input.frameRate - input.timeOffset;
    const double h = input.kernel.halfWidth;
    // The tap range is clamped to what the ring still holds and what has been written, so early
    // outputs sum fewer taps.
    const auto j0 = std::max ((std::int64_t) std::ceil ((t - h) * fs), oldest);
    const auto j1 = std::min ((std::int64_t) std::floor ((t + h) * fs), input.written - 1);
    const auto period = (float) (1.0 / fs);
    float sum = 0.0f;

    for (auto j = j0; j <= j1; ++j)
        sum += input.ring[(std::size_t) (j & input.mask)] * (kernelAt (input.kernel, (t * fs - (double) j) / fs) * period);

    return sum;
}

[[gnu::cold, gnu::noinline]] std::pair<float, float> lookedUpSums (const OutputConverter& output, std::int64_t oldest, double u)
{
    const double fr = output.frameRate;
    const double h = output.kernel.halfWidth;
    const auto k0 = std::max ((std::int64_t) std::ceil ((u - h) * fr), oldest);
    const auto k1 = std::min ((std::int64_t) std::floor ((u + h) * fr), output.written - 1);
    const auto period = (float) (1.0 / fr);
    float left = 0.0f, right = 0.0f;

    for (auto k = k0; k <= k1; ++k)
    {
        const auto position = (std::size_t) (k & output.mask);
        const float weight = kernelAt (output.kernel, (u * fr - (double) k) / fr) * period;
        left += output.left[position] * weight;
        right += output.right[position] * weight;
    }

    return { left, right };
}
} // namespace

double besselI0 (double z)
{
    const double half = 0.5 * z;
    double term = half * half;
    double sum = 1.0 + term;

    // Series for I0: the terms are (z/2)^(2k) / (k!)^2, each one the last times (z / 2k)^2; it
    // stops once a term falls below 1e-12 of the sum, or after 39 terms.
    if (term < 1e-12 * sum)
        return sum;

    for (int k = 2; k <= 39; ++k)
    {
        const double ratio = z / (2.0 * k);
        term *= ratio * ratio;
        sum += term;

        if (term < 1e-12 * sum)
            break;
    }

    return sum;
}

double windowedSinc (double tau, double cutoff, double halfWidth)
{
    const double x = 2.0 * cutoff * std::abs (tau);
    // At zero distance sin(pi x) / (pi x) is replaced by its limit 1, which avoids 0 / 0.
    const double sinc = x >= 1e-12 ? std::sin (std::numbers::pi * x) / (std::numbers::pi * x) : 1.0;
    const double u = std::abs (tau) / halfWidth;
    const double window = u < 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) / besselI0 (kaiserBeta) : 0.0;

    // Scaling by 2 * cutoff gives the ideal low-pass unit gain at DC.
    return 2.0 * cutoff * sinc * window;
}

float kernelAt (const Kernel& kernel, double distanceSeconds)
{
    const double p = std::abs (distanceSeconds) * kernel.points / kernel.halfWidth;

    if (p >= kernel.points)
        return 0.0f;

    const auto j = (std::size_t) p;
    return kernel.table[j] + (kernel.table[j + 1] - kernel.table[j]) * (float) (p - (double) j);
}

int designConverters (InputConverter& input, OutputConverter& output, double hostRate)
{
    // At 48000 Hz, 0.45 * rate is 21600, capped to 17500; halfWidth is then 24 / 35000 s, about
    // 0.686 ms, which spans 24 sinc zero crossings on each side.
    const double cutoff = std::min (0.45 * hostRate, maxCutoff);
    const double halfWidth = 24.0 / (2.0 * cutoff);
    // The hold widens the output response by half a frame on each side.
    const double outputHalfWidth = halfWidth + holdHalf;

    input.hostRate = hostRate;
    input.frameRate = frameRate;
    input.timeOffset = 0.0;
    designKernel (input.kernel, cutoff, halfWidth);
    fillInputKernel (input.kernel, halfWidth);

    output.frameRate = frameRate;
    output.hostRate = hostRate;
    designKernel (output.kernel, cutoff, outputHalfWidth);
    fillOutputKernel (output.kernel, halfWidth);

    // Latency in whole host samples, rounded up: at 48000 Hz it is 2 + 33.51 + 32.91 + 1.2 =
    // 69.63, so 70.
    const int latency = (int) std::ceil ((2.0 / hostRate + outputHalfWidth + halfWidth + framePeriod) * hostRate);
    output.timeOffset = latency / hostRate;

    const int inputLength = ringLength (4.0 * hostRate / frameRate + 2.0 * halfWidth * hostRate + 64.0);
    input.ring.assign (doubledLength (inputLength), 0.0f);
    input.mask = inputLength - 1;
    input.written = 0;
    input.frames = 0;
    aimAtNextFrame (input);

    const int outputLength = ringLength (2.0 * outputHalfWidth * frameRate + 4.0 * frameRate / hostRate + 64.0);
    output.left.assign (doubledLength (outputLength), 0.0f);
    output.right.assign (doubledLength (outputLength), 0.0f);
    output.mask = outputLength - 1;
    output.written = 0;
    output.read = 0;
    aimAtNextOutput (output);

    // Input rows are indexed by frame number with no lag, and output rows by host sample index
    // offset by the latency; rates that are not whole numbers leave a table empty, and every sum
    // then uses lookup.
    designPhaseWeights (input.perPhase, input.kernel, hostRate, frameRate, 0);
    designPhaseWeights (output.perPhase, output.kernel, frameRate, hostRate, latency);
    return latency;
}

void appendInput (InputConverter& input, float x)
{
    store (input.ring, input.mask, input.written, x);
    ++input.written;
}

bool frameAvailable (const InputConverter& input)
{
    // Strictly greater, so the sample at the last tap's position has itself been written.
    return (double) (input.written - 1) > input.frameNeeds;
}

float lookedUpFrameInput (const InputConverter& input)
{
    return lookedUpSum (input, oldestInput (input));
}

double takeFrameInput (InputConverter& input)
{
    const auto oldest = oldestInput (input);
    const auto sum = phaseSum (input.perPhase, input.frames, oldest, input.written, input.ring.data(), input.mask);
    // The lookup covers an empty table and taps that reach outside the ring.
    const float value = sum ? *sum : lookedUpSum (input, oldest);
    ++input.frames;
    aimAtNextFrame (input);
    return value;
}

void appendOutput (OutputConverter& output, double left, double right)
{
    store (output.left, output.mask, output.written, (float) left);
    store (output.right, output.mask, output.written, (float) right);
    ++output.written;
}

std::pair<float, float> lookedUpOutput (const OutputConverter& output)
{
    const double u = outputTime (output);
    return outputReady (output, u) ? lookedUpSums (output, oldestFrame (output), u) : std::pair { 0.0f, 0.0f };
}

std::pair<float, float> takeOutput (OutputConverter& output)
{
    // Until the taps are in, this returns silence without moving read on, so the same output is
    // tried again next time.
    if (! ((double) (output.written - 1) > output.outputNeeds))
        return { 0.0f, 0.0f };

    const auto oldest = oldestFrame (output);
    const auto sums = phaseSums (output.perPhase, output.read, oldest, output.written, output.left.data(), output.right.data(), output.mask);
    const auto value = sums ? *sums : lookedUpSums (output, oldest, outputTime (output));
    ++output.read;
    aimAtNextOutput (output);
    return value;
}
} // namespace qvl
