#pragma once

// Least-squares fit of one sinusoid of known frequency to a recorded signal.

#include <cmath>
#include <numbers>
#include <vector>

namespace qvl::test
{
struct SineFit
{
    double amplitude = 0.0;
    double delaySamples = 0.0;  // relative to sin (w n), within (-period/2, period/2]
};

/** Fits a sin (w (n - delay)) to y[n] for n from first to the end; w in radians per sample. */
inline SineFit fitSine (const std::vector<double>& y, double w, std::size_t first)
{
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;

    for (std::size_t n = first; n < y.size(); ++n)
    {
        const double s = std::sin (w * (double) n), c = std::cos (w * (double) n);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[n] * s;
        yc += y[n] * c;
    }

    // y = p sin + q cos, with p = a cos (w d) and q = -a sin (w d)
    const double det = ss * cc - sc * sc;
    const double p = (ys * cc - yc * sc) / det;
    const double q = (yc * ss - ys * sc) / det;
    return { std::hypot (p, q), std::atan2 (-q, p) / w };
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace qvl::test
