#include "engine/time_words.h"
#include "tools/prom_assembler/prom_assembler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

// The reference set's IC77 read the way the panel reads it: the top 11 bits
// of a display word address four quarters, the leftmost digit at 6144; time
// digits in the low nibbles, slide digits in the high ones.

namespace qvl
{
namespace
{
const PromImage& referenceIc77()
{
    static const PromImage image = []
    {
        std::ifstream in (QVL_REFERENCE_SOURCE);
        std::stringstream text;
        text << in.rdbuf();
        return assembleMicroprogram (text.str()).images[slotIC77];
    }();
    return image;
}

/** The four digits at a word's address as one number; -1 when a nibble is not a digit. */
int shownNumber (std::uint16_t word, bool slide)
{
    const auto& image = referenceIc77();
    int number = 0;
    for (int quarter = 3; quarter >= 0; --quarter)
    {
        const int byte = image[(std::size_t) ((word >> 5) + 2048 * quarter)];
        const int digit = slide ? byte >> 4 : byte & 15;
        if (digit > 9)
            return -1;
        number = 10 * number + digit;
    }
    return number;
}

TEST (ReferenceDisplayTable, EveryWholeMillisecondSetOnATimeDisplayReadsBack)
{
    ASSERT_EQ (referenceIc77().size(), 8192u);
    for (int ms = 0; ms <= 1638; ++ms)
        ASSERT_EQ (shownNumber (timeWord (ms), false), ms) << ms << " ms";
}

TEST (ReferenceDisplayTable, EveryWholeMillisecondOfTheSlideReadsBackWithItsSign)
{
    ASSERT_EQ (referenceIc77().size(), 8192u);
    for (int ms = -819; ms <= 819; ++ms)
    {
        const auto word = slideWord (ms);
        ASSERT_EQ (shownNumber (word, true), std::abs (ms)) << ms << " ms";
        ASSERT_EQ (word >= 0x8000, ms < 0) << ms << " ms: the sign comes from the word";
    }
}

// Steps of 0.8 ms that hold no whole millisecond (3.2-4.0 ms, for one) show the
// one nearest to them; so does every step: never more than half a step away.
TEST (ReferenceDisplayTable, EveryStepShowsTheWholeMillisecondNearestToIt)
{
    ASSERT_EQ (referenceIc77().size(), 8192u);
    for (int count = 0; count < 2048; ++count)
    {
        const auto word = (std::uint16_t) (count << 5);
        const double timeMiddle = 0.8 * (2047 - count) + 0.4;
        EXPECT_LT (std::abs (shownNumber (word, false) - timeMiddle), 0.5) << "time count " << count;

        const double slideMiddle = count <= 1023 ? 0.8 * count + 0.4 : 0.8 * (2048 - count) - 0.4;
        EXPECT_LT (std::abs (shownNumber (word, true) - slideMiddle), 0.5) << "slide count " << count;
    }

    struct Case { double ms; int shown; };
    for (const auto& c : { Case { 3.5, 4 }, Case { 3.1, 3 }, Case { 124.9, 125 }, Case { 125.5, 125 }, Case { 1638.375, 1638 } })
        EXPECT_EQ (shownNumber (timeWord (c.ms), false), c.shown) << c.ms << " ms";
}
} // namespace
} // namespace qvl
