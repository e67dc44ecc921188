/*
 * Tests promStatusText and promSetHash on sets built in memory. The tests check which required
 * sockets are named as missing, how many images are counted, the eight-digit set hash, and the
 * suffix added when control images fail the sequence check. zeroSet fills the seven required slots
 * with 256 zero bytes, and plausibleSet uses the engine tests' well-formed control images.
 */
#include "proms/prom_status.h"
#include "tests/engine/test_proms.h"
#include "tests/processor/prom_test_files.h"

#include <gtest/gtest.h>

namespace qvl
{
namespace
{
const juce::String allRequiredMissing =
    "missing PROM: IC72 control, IC73 control, IC74 control, IC75 control, IC76 control, "
    "IC3 reverb (high), IC4 reverb (low)  (direct path only)";

PromSet zeroSet()
{
    // Only the required slots are filled; optional slots stay empty.
    PromSet set;
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        set[(std::size_t) slot].assign (256, 0);
    return set;
}

PromSet plausibleSet()
{
    return test::promSetWith (test::wellFormedControlImages());
}

juce::String hashText (const PromSet& set)
{
    // Widened to 64 bits before the hex conversion and padded to eight digits, the form the status
    // line uses.
    return juce::String::toHexString ((juce::int64) promSetHash (set)).paddedLeft ('0', 8);
}

TEST (PromStatusMissing, NamesTheRequiredSocketsWithoutAnImage)
{
    EXPECT_EQ (promStatusText (PromSet {}), allRequiredMissing);

    auto set = zeroSet();
    set[slotIC4].clear();
    EXPECT_EQ (promStatusText (set), "missing PROM: IC4 reverb (low)  (direct path only)");

    // An image one byte short or one byte long counts as missing, just like an absent one.
    for (std::size_t wrongSize : { 255u, 257u })
    {
        set = zeroSet();
        set[slotIC73].assign (wrongSize, 0);
        set[slotIC3].assign (wrongSize, 0);
        EXPECT_EQ (promStatusText (set), "missing PROM: IC73 control, IC3 reverb (high)  (direct path only)") << wrongSize;
    }
}

// Optional images, each at its own size, still leave all seven required sockets missing.
TEST (PromStatusMissing, OptionalImagesDoNotCompleteASet)
{
    PromSet set;
    for (int slot = requiredSocketCount; slot < socketCount; ++slot)
        set[(std::size_t) slot] = test::patternImage (slot);
    EXPECT_EQ (promStatusText (set), allRequiredMissing);
}

// A 32-byte IC81 raises the count from 7 to 8 but leaves both the hash and the "unexpected
// sequence" suffix as they were.
TEST (PromStatusLoaded, ZeroImagesGiveTheKnownHashAndFailTheSequence)
{
    auto set = zeroSet();
    EXPECT_EQ (promStatusText (set), "PROMs loaded  set bb71dcba  (7 of 10 images)  control PROMs: unexpected sequence");

    set[slotIC81].assign (32, 0);
    EXPECT_EQ (promStatusText (set), "PROMs loaded  set bb71dcba  (8 of 10 images)  control PROMs: unexpected sequence");
}

// An optional image counts only at its own size: 32 bytes for IC81, 8192 for IC77 and 4096 for
// IC101. In the last case IC77 and IC101 have swapped sizes, so only IC81 counts and the total is
// 7 + 1 = 8.
TEST (PromStatusLoaded, CountsOnlyOptionalImagesOfTheirOwnSize)
{
    struct Case { std::size_t ic81, ic77, ic101; int count; };
    const Case cases[] {
        { 0, 0, 0, 7 },
        { 32, 0, 0, 8 },
        { 0, 8192, 0, 8 },
        { 0, 0, 4096, 8 },
        { 32, 8192, 4096, 10 },
        { 256, 256, 256, 7 },
        { 31, 8191, 4000, 7 },
        { 32, 4096, 8192, 8 },
    };

    for (const auto& c : cases)
    {
        auto set = zeroSet();
        set[slotIC81].assign (c.ic81, 1);
        set[slotIC77].assign (c.ic77, 2);
        set[slotIC101].assign (c.ic101, 3);
        EXPECT_TRUE (promStatusText (set).contains ("  (" + juce::String (c.count) + " of 10 images)"))
            << c.ic81 << " " << c.ic77 << " " << c.ic101 << ": " << promStatusText (set);
    }
}

TEST (PromStatusLoaded, PlausibleControlPromsHaveNoSuffix)
{
    const auto set = plausibleSet();
    EXPECT_EQ (promStatusText (set), "PROMs loaded  set " + hashText (set) + "  (7 of 10 images)");
}

// The hash ignores optional slots, but changes when any required byte changes or when two required
// images swap slots.
TEST (PromStatusHash, FollowsTheRequiredImagesInSlotOrderOnly)
{
    const auto base = plausibleSet();
    const auto baseHash = promSetHash (base);

    auto withOptional = base;
    withOptional[slotIC77] = test::patternImage (slotIC77);
    withOptional[slotIC101] = test::patternImage (slotIC101);
    EXPECT_EQ (promSetHash (withOptional), baseHash);

    auto oneByteChanged = base;
    oneByteChanged[slotIC4][255] ^= 1;
    EXPECT_NE (promSetHash (oneByteChanged), baseHash);

    auto swapped = base;
    std::swap (swapped[slotIC72], swapped[slotIC73]);
    EXPECT_NE (promSetHash (swapped), baseHash);
}

// Tries each of the 256 values for IC4's first byte until the hash falls below 0x10000000, then
// checks that the hex field is still eight characters with a leading zero; the test fails if no
// value gets that low.
TEST (PromStatusHash, LeadingZerosAreWritten)
{
    auto set = zeroSet();
    for (int value = 0; value < 256; ++value)
    {
        set[slotIC4][0] = (std::uint8_t) value;
        if (promSetHash (set) < 0x10000000u)
        {
            const auto text = promStatusText (set);
            EXPECT_TRUE (text.startsWith ("PROMs loaded  set 0")) << text;
            EXPECT_EQ (text.fromFirstOccurrenceOf ("set ", false, false).upToFirstOccurrenceOf ("  (", false, false).length(), 8) << text;
            return;
        }
    }
    FAIL() << "no variant of IC4 gave a hash below 0x10000000";
}
} // namespace
} // namespace qvl
