#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

// The host rates in use stand in small whole-number ratios to the frame rate
// (48000:40000 = 6:5, 44100:40000 = 441:400, 96000:40000 = 12:5), so the kernel
// is only ever needed at a few hundred distinct phases. Each phase's weights are
// computed once, in tap order, and a sum becomes a dot product over the ring.

namespace qvl
{
namespace
{
constexpr std::int64_t maxWeights = 1 << 20;  // 4 MB of table at most; rarer ratios look weights up

// Sixteen partial sums in four four-lane vectors (a GCC and Clang extension),
// enough independent additions to keep the adders busy.
using Quad = float __attribute__ ((vector_size (16)));
using Partials = std::array<Quad, 4>;

bool wholeRate (double rate)
{
    return rate >= 1.0 && rate <= 1.0e7 && rate == std::floor (rate);
}

std::int64_t floorDivide (std::int64_t a, std::int64_t b)
{
    const auto q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

void locate (PhaseWeights& w, std::int64_t m)
{
    const auto position = (m - w.lag) * w.step;
    w.whole = floorDivide (position, w.phases);
    w.phase = position - w.whole * w.phases;
    w.at = m;
}

// Outputs are taken in order, so the position usually moves on by one step.
void moveTo (PhaseWeights& w, std::int64_t m)
{
    if (m != w.at + 1)
    {
        if (m != w.at)
            locate (w, m);
        return;
    }

    w.whole += w.step / w.phases;
    w.phase += w.step % w.phases;
    w.at = m;

    if (w.phase >= w.phases)
    {
        w.phase -= w.phases;
        ++w.whole;
    }
}

void fillRow (PhaseWeights& w, const Kernel& kernel, double inputRate, std::int64_t phase)
{
    const double reach = kernel.halfWidth * inputRate;  // input samples either side
    const double fraction = (double) phase / (double) w.phases;
    const int first = (int) std::ceil (fraction - reach);
    const int count = (int) std::floor (fraction + reach) - first + 1;
    const auto period = (float) (1.0 / inputRate);
    auto* row = w.values.data() + phase * w.width;

    for (int d = 0; d < count; ++d)
        row[d] = kernelAt (kernel, (fraction - (first + d)) / inputRate) * period;

    w.first[(std::size_t) phase] = first;
    w.count[(std::size_t) phase] = count;
}

Quad quadAt (const float* p)
{
    Quad q;
    std::memcpy (&q, p, sizeof (q));
    return q;
}

[[gnu::always_inline]] inline void accumulate (Partials& sum, const float* w, const float* x, int n)
{
    int i = 0;

    for (; i + 16 <= n; i += 16)
        for (std::size_t k = 0; k < 4; ++k)
            sum[k] += quadAt (w + i + 4 * k) * quadAt (x + i + 4 * k);

    for (std::size_t k = 0; i + 4 <= n; i += 4, ++k)
        sum[k] += quadAt (w + i) * quadAt (x + i);

    for (int lane = 0; i < n; ++i, ++lane)
        sum[3][lane] += w[i] * x[i];
}

[[gnu::always_inline]] inline void accumulate (Partials& left, Partials& right, const float* w, const float* x, const float* y, int n)
{
    int i = 0;

    for (; i + 16 <= n; i += 16)
        for (std::size_t k = 0; k < 4; ++k)
        {
            const Quad weights = quadAt (w + i + 4 * k);
            left[k] += weights * quadAt (x + i + 4 * k);
            right[k] += weights * quadAt (y + i + 4 * k);
        }

    for (std::size_t k = 0; i + 4 <= n; i += 4, ++k)
    {
        left[k] += quadAt (w + i) * quadAt (x + i);
        right[k] += quadAt (w + i) * quadAt (y + i);
    }

    for (int lane = 0; i < n; ++i, ++lane)
    {
        left[3][lane] += w[i] * x[i];
        right[3][lane] += w[i] * y[i];
    }
}

float total (const Partials& s)
{
    const Quad q = (s[0] + s[2]) + (s[1] + s[3]);
    return (q[0] + q[2]) + (q[1] + q[3]);
}

// Taps that run past the end of the ring continue at its start.
int tapsBeforeWrap (const PhaseRow& row, int mask, int start)
{
    return std::min (row.count, mask + 1 - start);
}
} // namespace

void designPhaseWeights (PhaseWeights& weights, const Kernel& kernel, double inputRate, double outputRate, std::int64_t lag)
{
    weights = PhaseWeights {};
    PhaseWeights w;  // filled aside, so that a failed allocation leaves no half-made table

    if (! wholeRate (inputRate) || ! wholeRate (outputRate))
        return;

    const auto divisor = std::gcd ((std::int64_t) inputRate, (std::int64_t) outputRate);
    const auto phases = (std::int64_t) outputRate / divisor;
    const int width = (int) std::ceil (2.0 * kernel.halfWidth * inputRate) + 2;

    if (phases * width > maxWeights)
        return;

    w.step = (std::int64_t) inputRate / divisor;
    w.phases = phases;
    w.lag = lag;
    w.width = width;
    w.first.assign ((std::size_t) phases, 0);
    w.count.assign ((std::size_t) phases, 0);
    w.values.assign ((std::size_t) (phases * width), 0.0f);

    for (std::int64_t phase = 0; phase < phases; ++phase)
        fillRow (w, kernel, inputRate, phase);

    locate (w, 0);
    weights = std::move (w);
}

std::optional<PhaseRow> phaseRow (PhaseWeights& w, std::int64_t m, std::int64_t oldest, std::int64_t end)
{
    if (w.phases == 0)
        return std::nullopt;

    moveTo (w, m);
    const auto phase = (std::size_t) w.phase;
    const PhaseRow row { w.whole + w.first[phase], w.values.data() + phase * (std::size_t) w.width, w.count[phase] };

    if (row.firstTap < oldest || row.firstTap + row.count > end)
        return std::nullopt;

    return row;
}

float phaseSum (const PhaseRow& row, const std::vector<float>& ring, int mask)
{
    const int start = (int) (row.firstTap & mask);
    const int head = tapsBeforeWrap (row, mask, start);
    Partials sum {};
    accumulate (sum, row.weights, ring.data() + start, head);
    accumulate (sum, row.weights + head, ring.data(), row.count - head);
    return total (sum);
}

std::pair<float, float> phaseSum (const PhaseRow& row, const std::vector<float>& left, const std::vector<float>& right, int mask)
{
    const int start = (int) (row.firstTap & mask);
    const int head = tapsBeforeWrap (row, mask, start);
    Partials sumLeft {}, sumRight {};
    accumulate (sumLeft, sumRight, row.weights, left.data() + start, right.data() + start, head);
    accumulate (sumLeft, sumRight, row.weights + head, left.data(), right.data(), row.count - head);
    return { total (sumLeft), total (sumRight) };
}
} // namespace qvl
