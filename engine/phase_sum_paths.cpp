#include "engine/code_paths.h"
#include "engine/engine.h"

#include <array>
#include <cstring>

// The converters' dot products, once per kind of vector unit. The build targets
// any x86-64, so the wider units are reached only through functions compiled for
// them and chosen at run time by what the processor reports. Rows are padded with
// zero weights to whole rounds of partial sums, so no path has a scalar tail.
// 512-bit vectors measured slower than 256-bit ones on these short rows (the unit
// clocks down), so the widest path is AVX2.
// Paths differ only in the order of the additions (and in fused multiply-adds),
// so their sums part in the last bits of single precision.

namespace qvl
{
namespace
{
using Lanes4 = float __attribute__ ((vector_size (16)));
using Lanes8 = float __attribute__ ((vector_size (32)));

// The lanes are added as a tree, halves first, so that the additions overlap
// rather than wait for one another.
[[gnu::always_inline]] inline float laneSum (Lanes4 v)
{
    const Lanes4 halves = v + __builtin_shufflevector (v, v, 2, 3, 0, 1);
    return halves[0] + halves[1];
}

[[gnu::always_inline]] inline float laneSum (Lanes8 v)
{
    return laneSum (__builtin_shufflevector (v, v, 0, 1, 2, 3) + __builtin_shufflevector (v, v, 4, 5, 6, 7));
}

// Independent partial sums keep the adders busy; a row is whole rounds of them.
template <typename Vector, int partials>
[[gnu::always_inline]] inline float dotOf (const float* w, const float* x, int width)
{
    constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
    Vector sum[partials] {};
    Vector a, b;
    static_assert (phaseRowAlignment % (lanes * partials) == 0);

    for (int i = 0; i < width; i += lanes * partials)
        for (int k = 0; k < partials; ++k)
        {
            std::memcpy (&a, w + i + k * lanes, sizeof (a));
            std::memcpy (&b, x + i + k * lanes, sizeof (b));
            sum[k] += a * b;
        }

    for (int k = 1; k < partials; ++k)
        sum[0] += sum[k];

    return laneSum (sum[0]);
}

template <typename Vector, int partials>
[[gnu::always_inline]] inline std::pair<float, float> dotPairOf (const float* w, const float* x, const float* y, int width)
{
    constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
    Vector left[partials] {}, right[partials] {};
    Vector a, b, c;
    static_assert (phaseRowAlignment % (lanes * partials) == 0);

    for (int i = 0; i < width; i += lanes * partials)
        for (int k = 0; k < partials; ++k)
        {
            std::memcpy (&a, w + i + k * lanes, sizeof (a));
            std::memcpy (&b, x + i + k * lanes, sizeof (b));
            std::memcpy (&c, y + i + k * lanes, sizeof (c));
            left[k] += a * b;
            right[k] += a * c;
        }

    for (int k = 1; k < partials; ++k)
    {
        left[0] += left[k];
        right[0] += right[k];
    }

    return { laneSum (left[0]), laneSum (right[0]) };
}

float dotBaseline (const float* w, const float* x, int width) { return dotOf<Lanes4, 4> (w, x, width); }
std::pair<float, float> dotPairBaseline (const float* w, const float* x, const float* y, int width) { return dotPairOf<Lanes4, 4> (w, x, y, width); }

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target ("avx2,fma")]] float dotAvx2 (const float* w, const float* x, int width) { return dotOf<Lanes8, 2> (w, x, width); }
[[gnu::target ("avx2,fma")]] std::pair<float, float> dotPairAvx2 (const float* w, const float* x, const float* y, int width) { return dotPairOf<Lanes8, 2> (w, x, y, width); }
bool hasAvx2() { return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"); }
#endif

// Fastest first.
constexpr std::array paths {
#if defined(__x86_64__) || defined(__i386__)
    PhaseSumPath { "AVX2", hasAvx2, dotAvx2, dotPairAvx2 },
#endif
    PhaseSumPath { "baseline", alwaysAvailable, dotBaseline, dotPairBaseline },
};
} // namespace

std::span<const PhaseSumPath> phaseSumPaths()
{
    return paths;
}

const PhaseSumPath& fastestPhaseSumPath()
{
    return fastestAvailable<PhaseSumPath> (paths);
}
} // namespace qvl
