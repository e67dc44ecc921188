/*
 * Tests decodeDisplayWord, which maps a 16-bit word and a display format to four glyphs, and
 * segmentBits, which maps a glyph to segments. The parameterised cases pass empty PROM images so
 * the digits come from arithmetic alone. The PROM tests build images whose bytes agree with that
 * arithmetic, then show that full-size images take over, that changing their bytes changes the
 * digits, and that images of any other size are ignored.
 */
#include "panel/widgets_displays.h"

#include "engine/time_words.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvl::panel;

namespace
{
constexpr int B = blankGlyph;
constexpr int M = minusGlyph;

// An empty image makes decodeDisplayWord compute the digits itself.
const qvl::PromImage noImage;

struct WordCase
{
    const char* name;
    std::uint16_t word;
    int format;
    Glyphs glyphs;
};

// Lets GoogleTest name a failing case by its text rather than by its bytes.
void PrintTo (const WordCase& c, std::ostream* os) { *os << c.name; }

class ArithmeticDecoding : public ::testing::TestWithParam<WordCase> {};

TEST_P (ArithmeticDecoding, ShowsTheDigitsOfTheWord)
{
    const auto& c = GetParam();
    EXPECT_EQ (decodeDisplayWord (c.word, c.format, noImage, noImage), c.glyphs);
}

// Time shows floor((2047 - count) * 0.8) with count = word >> 5: word 0 gives 1637 and 0xffff
// gives 0. Slide folds counts above 1023: 0x8000 is count 1024, so 1024 * 0.8 = 819 with a minus.
// Rate shows the rounded (2047 - word) * 1000 / 1024: 1983 gives 62.5, which rounds to 63. Leading
// zeros are blanked.
INSTANTIATE_TEST_SUITE_P (Words, ArithmeticDecoding, ::testing::Values (
    WordCase { "time 125 ms", qvl::timeWord (125.0), timeFormat, { B, 1, 2, 4 } },
    WordCase { "time 100 ms keeps inner zeros", qvl::timeWord (100.0), timeFormat, { B, 1, 0, 0 } },
    WordCase { "time 1000 ms", qvl::timeWord (1000.0), timeFormat, { 1, 0, 0, 0 } },
    WordCase { "time 0 ms, word 0xffff", 0xffff, timeFormat, { B, B, B, 0 } },
    WordCase { "time full memory, word 0", 0x0000, timeFormat, { 1, 6, 3, 7 } },
    WordCase { "time 1.6 ms is one 0.8 ms step short", qvl::timeWord (1.6), timeFormat, { B, B, B, 1 } },
    WordCase { "time ignores the low five bits", 0xec77 & 0xffe0, timeFormat, { B, 1, 2, 4 } },
    WordCase { "slide 0", 0x0000, slideFormat, { B, B, B, 0 } },
    WordCase { "slide -0.8 ms", 0xffe0, slideFormat, { M, B, B, 0 } },
    WordCase { "slide +819.175 ms", 0x7fff, slideFormat, { B, 8, 1, 8 } },
    WordCase { "slide -819.2 ms", 0x8000, slideFormat, { M, 8, 1, 9 } },
    WordCase { "slide +5 ms", qvl::slideWord (5.0), slideFormat, { B, B, B, 4 } },
    WordCase { "slide -100 ms", qvl::slideWord (-100.0), slideFormat, { M, 1, 0, 0 } },
    WordCase { "rate word 2047", 2047, rateFormat, { B, B, B, 0 } },
    WordCase { "rate word 0", 0, rateFormat, { 1, 9, 9, 9 } },
    WordCase { "rate 1900", qvl::rateWord (1900.0), rateFormat, { 1, 9, 0, 0 } },
    WordCase { "rate half rounds away from zero", 1983, rateFormat, { B, B, 6, 3 } },
    WordCase { "rate word 2048 shows dashes", 2048, rateFormat, { M, M, M, M } },
    WordCase { "rate word 0xffff shows dashes", 0xffff, rateFormat, { M, M, M, M } }));

TEST (SegmentBits, DrawDigitsMinusAndBlanks)
{
    // Glyphs 0 through 10 are checked against a fixed table of segment bytes.
    const std::array<std::uint8_t, 11> expected { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x40 };
    for (int glyph = 0; glyph <= 10; ++glyph)
        EXPECT_EQ (segmentBits (glyph), expected[(std::size_t) glyph]) << glyph;

    EXPECT_EQ (segmentBits (minusGlyph), 0x40);  // segment g only
    // The blank glyph and anything outside the table light no segments.
    for (const int empty : { blankGlyph, 11, 15, 99 })
        EXPECT_EQ (segmentBits (empty), 0) << empty;
}

// Display PROMs built to agree with the computed digits: IC77 holds the time
// digits in its low nibbles and the slide digits in its high nibbles.
qvl::PromImage agreeingIc77()
{
    // Four 2048-byte quarters, one per digit, each indexed by count. Every byte holds the slide
    // digit in its high nibble and the time digit in its low nibble.
    qvl::PromImage image (8192);
    for (int count = 0; count < 2048; ++count)
    {
        // The 1e-9 keeps products that should be whole from flooring one low. Count 2042 gives 5 *
        // 0.8, which must yield 4, not 3.
        const int time = (int) std::floor ((2047 - count) * 0.8 + 1e-9);
        // Counts above 1023 are negative slides, measured as 2048 - count.
        const int slide = (int) std::floor ((count <= 1023 ? count : 2048 - count) * 0.8 + 1e-9);
        int timeDigits = time, slideDigits = slide;
        for (int quarter = 0; quarter < 4; ++quarter)  // quarter 0 is the rightmost digit
        {
            // Leading zeros are stored as real 0 digits. The agreement test shows that decoding
            // still blanks them.
            image[(std::size_t) (count + 2048 * quarter)] = (std::uint8_t) (((slideDigits % 10) << 4) | (timeDigits % 10));
            timeDigits /= 10;
            slideDigits /= 10;
        }
    }
    return image;
}

qvl::PromImage agreeingIc101()
{
    // Indexed by word. The upper 2048 bytes hold thousands and hundreds, the lower 2048 hold tens
    // and units.
    qvl::PromImage image (4096);
    for (int word = 0; word < 2048; ++word)
    {
        const int rate = (int) std::lround ((2047 - word) * 1000.0 / 1024.0);
        image[(std::size_t) word + 2048] = (std::uint8_t) (((rate / 1000) << 4) | (rate / 100 % 10));
        image[(std::size_t) word] = (std::uint8_t) (((rate / 10 % 10) << 4) | (rate % 10));
    }
    return image;
}

TEST (PromDecoding, AgreeingImagesShowWhatTheArithmeticShows)
{
    const auto ic77 = agreeingIc77();
    const auto ic101 = agreeingIc101();

    for (int count = 0; count < 2048; ++count)
    {
        // Each count is tried with its five low bits clear and set, which also shows those bits
        // make no difference.
        for (const std::uint16_t word : { (std::uint16_t) (count << 5), (std::uint16_t) ((count << 5) | 31) })
        {
            ASSERT_EQ (decodeDisplayWord (word, timeFormat, ic77, noImage), decodeDisplayWord (word, timeFormat, noImage, noImage)) << word;
            ASSERT_EQ (decodeDisplayWord (word, slideFormat, ic77, noImage), decodeDisplayWord (word, slideFormat, noImage, noImage)) << word;
        }
        const auto rateWord = (std::uint16_t) count;
        ASSERT_EQ (decodeDisplayWord (rateWord, rateFormat, noImage, ic101), decodeDisplayWord (rateWord, rateFormat, noImage, noImage)) << count;
    }
}

TEST (PromDecoding, TheImagesDecideTheDigits)
{
    auto ic77 = agreeingIc77();
    auto ic101 = agreeingIc101();
    // (2047 - 1891) * 0.8 = 124.8, so 125 ms shows as 124.
    const std::uint16_t timeWord = qvl::timeWord (125.0);  // count 1891
    const int count = timeWord >> 5;

    // Offset 6144 is the leftmost quarter. A low nibble of 10 draws the minus glyph there.
    ic77[(std::size_t) (count + 6144)] = 0x0a;  // minus on the left of the time display
    EXPECT_EQ (decodeDisplayWord (timeWord, timeFormat, ic77, noImage), (Glyphs { M, 1, 2, 4 }));

    ic77[(std::size_t) (count + 6144)] = 0x00;
    // The second digit gets nibble 12, so it draws nothing. The leftmost digit stays blank, and
    // the 2 after it is unchanged.
    ic77[(std::size_t) (count + 4096)] = 0x0c;  // 11..15 draw nothing but end the blanking
    const auto shown = decodeDisplayWord (timeWord, timeFormat, ic77, noImage);
    EXPECT_EQ (shown[0], B);
    EXPECT_EQ (segmentBits (shown[1]), 0);
    EXPECT_EQ (shown[2], 2);

    // The slide display reads the high nibbles of the same bytes.
    ic77[(std::size_t) count] = 0x74;
    EXPECT_EQ (decodeDisplayWord (timeWord, slideFormat, ic77, noImage)[3], 7);
    EXPECT_EQ (decodeDisplayWord (timeWord, timeFormat, ic77, noImage)[3], 4);

    // Word 100 reads thousands 0 and hundreds 5 from the upper half and 0, 0 from the lower half:
    // 0500, with the leading zero blanked.
    ic101[2048 + 100] = 0x05;
    ic101[100] = 0x00;
    EXPECT_EQ (decodeDisplayWord (100, rateFormat, noImage, ic101), (Glyphs { B, 5, 0, 0 }));
    // A word past 2047 shows dashes even when an image is present.
    EXPECT_EQ (decodeDisplayWord (3000, rateFormat, noImage, ic101), (Glyphs { M, M, M, M }));
}

TEST (PromDecoding, ImagesOfTheWrongSizeCountAsAbsent)
{
    // One byte short or one byte long is enough to fall back to arithmetic.
    const qvl::PromImage ic77 (8191, 0x88);
    const qvl::PromImage ic101 (4097, 0x88);
    const std::uint16_t timeWord = qvl::timeWord (125.0);

    EXPECT_EQ (decodeDisplayWord (timeWord, timeFormat, ic77, ic101), (Glyphs { B, 1, 2, 4 }));
    EXPECT_EQ (decodeDisplayWord (0, rateFormat, ic77, ic101), (Glyphs { 1, 9, 9, 9 }));

    // The full-size images do take over.
    const qvl::PromImage fullIc77 (8192, 0x88);
    const qvl::PromImage fullIc101 (4096, 0x88);
    EXPECT_EQ (decodeDisplayWord (timeWord, timeFormat, fullIc77, noImage), (Glyphs { 8, 8, 8, 8 }));
    EXPECT_EQ (decodeDisplayWord (0, rateFormat, noImage, fullIc101), (Glyphs { 8, 8, 8, 8 }));
}

TEST (PromDecoding, SlideSignReplacesTheLeftDigit)
{
    auto ic77 = agreeingIc77();
    // Count 1025 is a negative slide of (2048 - 1025) * 0.8 = 818 ms.
    const std::uint16_t word = 0x8000 | (1 << 5) | 0;  // negative, count 1025
    ic77[1025 + 6144] = 0x90;                           // high nibble 9 on the sign position
    EXPECT_EQ (decodeDisplayWord (word, slideFormat, ic77, noImage)[0], M);
    // For the positive word, the same nibble 9 still gives a blank sign position, so the sign
    // comes from the word, not from the image.
    ic77[(std::size_t) (qvl::slideWord (5.0) >> 5) + 6144] = 0x90;
    EXPECT_EQ (decodeDisplayWord (qvl::slideWord (5.0), slideFormat, ic77, noImage)[0], B);
}
} // namespace
