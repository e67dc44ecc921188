#pragma once

// The hardware's 16-bit forms of the panel's time settings. Memory pages and the
// delay memory bank share these encodings.
//   time word:  ones' complement of the delay in frames (40 frames per ms)
//   slide word: signed frame count, two's complement
//   rate word:  2047 - 1.024 x rate, 0..2047

#include "engine/parameter_table.h"

#include <cstdint>

namespace qvl
{
/** The twelve time settings as words, in the order of a delay memory and of
    the first twelve words of the panel's memory page. */
enum MemoryWord : int
{
    wordTap1Time = 0,  // 8 words
    wordSlide = 8,
    wordAutoLimit,
    wordAutoRate,
    wordEchoTime,
    memoryWordCount
};

/** The raw parameter whose value a word holds. */
constexpr int rawIndexOfWord (int word)
{
    switch (word)
    {
        case wordSlide:     return rawSlidePosition;
        case wordAutoLimit: return rawAutoLimit;
        case wordAutoRate:  return rawAutoRate;
        case wordEchoTime:  return rawEchoTime;
        default:            return rawTapTime1 + word;
    }
}

/** Integer nearest to x, halves going away from zero. */
long nearest (double x);

// A value that is not a number encodes as the lowest setting.
std::uint16_t timeWord (double ms);
std::uint16_t slideWord (double ms);
std::uint16_t rateWord (double rate);

double timeFromWord (std::uint16_t word);   // ms
double slideFromWord (std::uint16_t word);  // ms
double rateFromWord (std::uint16_t word);   // whole number 0..1999
} // namespace qvl
