/*
 * Converts delay times, slide offsets and rates to and from their 16-bit hardware words. Each
 * encoder clamps its input to the word's range before rounding, and each decoder undoes its
 * encoder's arithmetic.
 */
#include "engine/time_words.h"

#include <algorithm>
#include <cmath>

namespace qvl
{
long nearest (double x)
{
    return std::lround (x);
}

std::uint16_t timeWord (double ms)
{
    // Example: 1 ms is 40 frames, stored as ones' complement 65495. Anything above 65535/40 ms
    // stays at 65535 frames.
    const double frames = ! (ms >= 0.0) ? 0.0 : (ms > 1638.375 ? 65535.0 : 40.0 * ms);
    return (std::uint16_t) ~(std::uint16_t) nearest (frames);
}

std::uint16_t slideWord (double ms)
{
    const double frames = ! (ms >= -819.2) ? -32768.0 : (ms > 819.175 ? 32767.0 : 40.0 * ms);
    return (std::uint16_t) (std::int16_t) std::clamp (nearest (frames), -32768L, 32767L);
}

std::uint16_t rateWord (double rate)
{
    // Example: rate 1000 scales to 1024, giving word 1023.
    const double scaled = ! (rate >= 0.0) ? 0.0 : (rate > 1999.0 ? 2046.976 : 1.024 * rate);
    return (std::uint16_t) std::clamp (2047L - nearest (scaled), 0L, 2047L);
}

double timeFromWord (std::uint16_t word)
{
    return (double) (word ^ 0xFFFFu) / 40.0;
}

double slideFromWord (std::uint16_t word)
{
    return (double) (std::int16_t) word / 40.0;
}

double rateFromWord (std::uint16_t word)
{
    return (double) nearest ((2047.0 - std::min<double> (word, 2047.0)) * 1000.0 / 1024.0);
}
} // namespace qvl
