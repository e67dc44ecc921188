#include "engine/code_paths.h"
#include "engine/engine.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The 16 expanders once per kind of vector unit, chosen at run time as the
// converters' sums are. Every path runs the same operations in the same order on
// each lane (no fused multiply-adds), so all give the same bits; the wider ones
// only take more lanes at a time, the divisions above all.

namespace qvl
{
namespace
{
// out = s * max (envelope, floor) / reference with the envelope before this frame's
// update, then envelope += (|s| - envelope) * coefficient. Written lane by lane, so
// that the compiler runs the lanes side by side as the baseline unit allows.
void expandBaseline (ExpanderBank& bank, const std::array<std::int16_t, 16>& held, std::array<double, 16>& out)
{
    for (std::size_t i = 0; i < 16; ++i)
    {
        const double s = held[i] / 2048.0;
        const double envelope = bank.envelope[i];
        out[i] = s * (envelope < bank.floor[i] ? bank.floor[i] : envelope) / bank.reference[i];
        bank.envelope[i] = envelope + (std::abs (s) - envelope) * bank.coefficient[i];
    }
}

#if defined(__x86_64__) || defined(__i386__)
using Doubles4 = double __attribute__ ((vector_size (32)));
using Bits4 = std::int64_t __attribute__ ((vector_size (32)));  // the same lanes as bit patterns

// Four held words as doubles: sign-extended as they load, then converted. The
// compiler's own widening of a vector of four words takes five times the instructions.
[[gnu::target ("avx"), gnu::always_inline]] inline Doubles4 heldAsDoubles (const std::int16_t* words)
{
    const __m128i loaded = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (words));
    return (Doubles4) _mm256_cvtepi32_pd (_mm_cvtepi16_epi32 (loaded));
}

// The same, four lanes at a time, in vectors spelt out: left to itself the compiler
// keeps to two. AVX without FMA, so that no product and sum become one rounding.
[[gnu::target ("avx")]] void expandAvx (ExpanderBank& bank, const std::array<std::int16_t, 16>& held, std::array<double, 16>& out)
{
    Doubles4 envelope, floor, reference, coefficient, absolute;
    Bits4 magnitude;

    for (std::size_t i = 0; i < 16; i += 4)
    {
        const Doubles4 s = heldAsDoubles (&held[i]) / 2048.0;
        std::memcpy (&envelope, &bank.envelope[i], sizeof (envelope));
        std::memcpy (&floor, &bank.floor[i], sizeof (floor));
        std::memcpy (&reference, &bank.reference[i], sizeof (reference));
        std::memcpy (&coefficient, &bank.coefficient[i], sizeof (coefficient));

        const Doubles4 gained = s * (envelope < floor ? floor : envelope) / reference;
        std::memcpy (&out[i], &gained, sizeof (gained));

        std::memcpy (&magnitude, &s, sizeof (s));
        magnitude &= std::numeric_limits<std::int64_t>::max();  // |s|: the sign bit cleared
        std::memcpy (&absolute, &magnitude, sizeof (absolute));
        const Doubles4 followed = envelope + (absolute - envelope) * coefficient;
        std::memcpy (&bank.envelope[i], &followed, sizeof (followed));
    }
}

bool hasAvx() { return __builtin_cpu_supports ("avx"); }
#endif

// Fastest first.
constexpr std::array paths {
#if defined(__x86_64__) || defined(__i386__)
    ExpanderPath { "AVX", hasAvx, expandAvx },
#endif
    ExpanderPath { "baseline", alwaysAvailable, expandBaseline },
};
} // namespace

std::span<const ExpanderPath> expanderPaths()
{
    return paths;
}

const ExpanderPath& fastestExpanderPath()
{
    return fastestAvailable<ExpanderPath> (paths);
}
} // namespace qvl
