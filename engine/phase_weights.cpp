#include "engine/engine.h"

#include <algorithm>
#include <cmath>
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

    w.whole += w.stepWhole;
    w.phase += w.stepFraction;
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

// The row of output m, or nothing when a tap falls outside [oldest, end).
[[gnu::always_inline]] inline std::optional<PhaseRow> rowAt (PhaseWeights& w, std::int64_t m, std::int64_t oldest, std::int64_t end)
{
    moveTo (w, m);
    const auto phase = (std::size_t) w.phase;
    const PhaseRow row { w.whole + w.first[phase], w.values.data() + phase * (std::size_t) w.width, w.count[phase], w.width };

    if (row.firstTap < oldest || row.firstTap + row.count > end)
        return std::nullopt;

    return row;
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
    const int taps = (int) std::ceil (2.0 * kernel.halfWidth * inputRate) + 2;
    const int width = (taps + phaseRowAlignment - 1) / phaseRowAlignment * phaseRowAlignment;

    if (phases * width > maxWeights || width > maxPhaseRowWidth)
        return;

    w.step = (std::int64_t) inputRate / divisor;
    w.phases = phases;
    w.lag = lag;
    w.stepWhole = w.step / phases;
    w.stepFraction = w.step % phases;
    w.width = width;
    w.path = &fastestPhaseSumPath();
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

    return rowAt (w, m, oldest, end);
}

// The rings hold each value twice, one ring length apart, so a row's taps lie in one line.
std::optional<float> phaseSum (PhaseWeights& w, std::int64_t m, std::int64_t oldest, std::int64_t end, const float* ring, int mask)
{
    const auto row = w.phases == 0 ? std::nullopt : rowAt (w, m, oldest, end);

    if (! row)
        return std::nullopt;

    return w.path->dot (row->weights, ring + (row->firstTap & mask), row->width);
}

std::optional<std::pair<float, float>> phaseSums (PhaseWeights& w, std::int64_t m, std::int64_t oldest, std::int64_t end,
                                                  const float* left, const float* right, int mask)
{
    const auto row = w.phases == 0 ? std::nullopt : rowAt (w, m, oldest, end);

    if (! row)
        return std::nullopt;

    const auto start = row->firstTap & mask;
    return w.path->dotPair (row->weights, left + start, right + start, row->width);
}
} // namespace qvl
