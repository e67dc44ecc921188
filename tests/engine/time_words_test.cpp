/*
 * Tests the conversion of times, slides and rates to 16-bit words, covering where out-of-range and
 * NaN inputs clamp and whether every 1/40 ms grid value survives a round trip through encoding and
 * decoding.
 */
#include "engine/time_words.h"

#include <gtest/gtest.h>

#include <limits>

namespace qvl
{
TEST (TimeWords, EncodesAndClamps)
{
    struct Case { double ms; std::uint16_t word; };
    // The expected time words fall by 40 per millisecond from 0xFFFF at zero. For example, 100 ms
    // is 4000 below, giving 0xF05F, and 1638.375 ms is 65535 below, giving 0. Longer times clamp
    // to 0, and negative times clamp to 0xFFFF.
    for (const auto& c : std::initializer_list<Case> { { 100.0, 0xF05F }, { 20.0, 0xFCDF }, { 1638.375, 0x0000 },
                                                       { -5.0, 0xFFFF }, { 0.0, 0xFFFF }, { 400.0, 49535 },
                                                       { 125.0, 60535 }, { 5000.0, 0x0000 } })
        EXPECT_EQ (timeWord (c.ms), c.word) << c.ms << " ms";

    // Slides also use 40 steps per millisecond, but as a signed word: 0.5 ms gives 20, and -819.2
    // ms gives -32768, written as 0x8000.
    EXPECT_EQ (slideWord (0.5), 20);
    EXPECT_EQ (slideWord (-819.2), 0x8000);
    EXPECT_EQ (slideWord (-2000.0), 0x8000);
    EXPECT_EQ (slideWord (819.175), 32767);
    EXPECT_EQ (slideWord (2000.0), 32767);

    // Rate words fall as the rate rises: 0 for 1999 and above, and 2047 for zero and below.
    EXPECT_EQ (rateWord (1999.0), 0);
    EXPECT_EQ (rateWord (5000.0), 0);
    EXPECT_EQ (rateWord (0.0), 2047);
    EXPECT_EQ (rateWord (-3.0), 2047);
    EXPECT_EQ (rateWord (1000.0), 1023);
    EXPECT_EQ (rateWord (1900.0), 101);
    EXPECT_EQ (rateWord (1.0), 2046);
}

// A value that is not a number (a damaged state, a host's automation) must
// still give a word, without the undefined rounding of NaN.
TEST (TimeWords, NotANumberEncodesAsTheLowestSetting)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (timeWord (nan), timeWord (0.0));
    EXPECT_EQ (slideWord (nan), slideWord (-819.2));
    EXPECT_EQ (rateWord (nan), rateWord (0.0));
}

TEST (TimeWords, EveryGridValueSurvivesEncodeAndDecode)
{
    for (int rate = 0; rate <= 1999; ++rate)
        ASSERT_EQ (rateFromWord (rateWord (rate)), rate);

    // Each step is 0.025 ms, and the value passes through float, so the steps are inexact. The
    // assertion demands that decoding still yields exactly frames / 40 across all 65536 words.
    for (int frames = 0; frames <= 65535; ++frames)
        ASSERT_EQ (timeFromWord (timeWord ((float) (frames * 0.025))), frames / 40.0) << frames;

    for (int frames = -32768; frames <= 32767; ++frames)
        ASSERT_EQ (slideFromWord (slideWord ((float) (frames * 0.025))), frames / 40.0) << frames;
}
} // namespace qvl
