/*
 * Resamples between the host rate and the engine's frame rate in both directions, summing tap by
 * tap in single precision as a reference. kernelAt reads the kernel table at a distance in
 * seconds, interpolating linearly. takeFrameInput and takeOutput each centre that kernel on the
 * time of the next sample they produce and sum every stored sample within halfWidth of it. Each
 * call then advances its own counter, so successive calls give successive samples.
 */
#pragma once

// The converter sums written out tap by tap, kept as the reference for the
// engine's per-phase sums: every weight is looked up in the kernel table at
// its own distance and accumulated in order, in single precision.

#include "engine.h"

#include <algorithm>
#include <cmath>

namespace qvl::literal
{
inline float kernelAt (const Kernel& kernel, double distanceSeconds)
{
    // Halfwidth maps to points table steps, so with 64 points and a 1 ms halfWidth, a distance of
    // 0.5 ms gives p = 32.
    const double p = std::abs (distanceSeconds) * kernel.points / kernel.halfWidth;

    if (p >= kernel.points)
        return 0.0f;

    // Here p < points, so j + 1 is at most points and the table needs points + 1 entries.
    const auto j = (std::size_t) p;
    return kernel.table[j] + (kernel.table[j + 1] - kernel.table[j]) * (float) (p - (double) j);
}

inline double takeFrameInput (InputConverter& input)
{
    const double fs = input.hostRate;
    const double t = (double) input.frames / input.frameRate - input.timeOffset;
    const double h = input.kernel.halfWidth;
    const auto oldest = std::max<std::int64_t> (input.written - (std::int64_t) input.ring.size(), 0);
    // The window runs from ceil((t - h) * fs) to floor((t + h) * fs), cut to the samples the ring
    // still holds.
    const auto j0 = std::max ((std::int64_t) std::ceil ((t - h) * fs), oldest);
    const auto j1 = std::min ((std::int64_t) std::floor ((t + h) * fs), input.written - 1);
    const auto period = (float) (1.0 / fs);
    float sum = 0.0f;

    for (auto j = j0; j <= j1; ++j)
        sum += input.ring[(std::size_t) (j & input.mask)] * (literal::kernelAt (input.kernel, (t * fs - (double) j) / fs) * period);

    ++input.frames;
    return sum;
}

inline std::pair<float, float> takeOutput (OutputConverter& output)
{
    const double fr = output.frameRate;
    const double u = (double) output.read / output.hostRate - output.timeOffset;
    const double h = output.kernel.halfWidth;

    // Until some written frame lies strictly beyond the window's far edge, the result is silence
    // and read does not advance.
    if (! ((double) (output.written - 1) > (u + h) * fr))
        return { 0.0f, 0.0f };

    const auto oldest = std::max<std::int64_t> (output.written - (std::int64_t) output.left.size(), 0);
    const auto k0 = std::max ((std::int64_t) std::ceil ((u - h) * fr), oldest);
    const auto k1 = std::min ((std::int64_t) std::floor ((u + h) * fr), output.written - 1);
    const auto period = (float) (1.0 / fr);
    float left = 0.0f, right = 0.0f;

    for (auto k = k0; k <= k1; ++k)
    {
        const auto position = (std::size_t) (k & output.mask);
        const float weight = literal::kernelAt (output.kernel, (u * fr - (double) k) / fr) * period;
        left += output.left[position] * weight;
        right += output.right[position] * weight;
    }

    ++output.read;
    return { left, right };
}
} // namespace qvl::literal
