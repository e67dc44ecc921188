/*
 * Checks that syncParams turns raw parameter values into panel fields and selects the page in
 * force. It also checks that writePanel puts the panel's encoded words into that page, gliding one
 * count per frame in sweep mode and jumping otherwise. The fixture keeps one engine and a zeroed
 * raw array. sync pushes raw into the engine with a latched memory number, word reads a page word
 * unsigned, and glide repeats non-initial panel writes. The reverb tests call reverbProgramFor
 * directly, with converter contents chosen per case.
 */
#include "engine/time_words.h"
#include "tests/engine/test_proms.h"

#include <gtest/gtest.h>

namespace qvl
{
namespace
{
class MemoryPagesPanel : public ::testing::Test
{
protected:
    MemoryPagesPanel() { raw.fill (0.0f); }

    std::uint16_t word (int n) { return (std::uint16_t) pageWord (*engine, n); }

    void sync (int latchedMemory = 0) { syncParams (*engine, raw, latchedMemory); }

    /** Frames of sweep until word n reaches its target, with every intermediate word. */
    std::vector<std::uint16_t> glide (int n, std::uint16_t target, int limit = 70000)
    {
        std::vector<std::uint16_t> words;
        // One word is recorded per frame, so the size is the number of frames taken. The limit
        // ends the loop for a word that never arrives.
        while (word (n) != target && (int) words.size() < limit)
        {
            writePanel (*engine, false);
            words.push_back (word (n));
        }
        return words;
    }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    RawParameters raw {};
};
} // namespace

TEST_F (MemoryPagesPanel, SyncConvertsUnitsChoicesAndSwitches)
{
    raw[rawTapTime1 + 2] = 123.4f;
    raw[rawTapLevel1 + 2] = 7.5f;
    raw[rawEchoTime] = 300.0f;
    raw[rawSlidePosition] = -12.5f;
    raw[rawAutoLimit] = 20.0f;
    raw[rawAutoRate] = 1000.0f;
    raw[rawFeedback] = 4.0f;
    raw[rawHfResponse] = 10.0f;
    raw[rawLfResponse] = 2.5f;
    raw[rawInputLevel] = -6.0f;
    raw[rawBypassLevel] = -60.0f;
    raw[rawOutputTrim] = 3.0f;
    sync();

    const auto& p = engine->panel;
    EXPECT_DOUBLE_EQ (p.tapTimeMs[2], 123.4f);
    // Levels and responses arrive in tenths, so 7.5 gives 0.75 and 2.5 gives 0.25. Times and dB
    // values pass through unchanged.
    EXPECT_FLOAT_EQ (p.tapLevel[2], 0.75f);
    EXPECT_EQ (p.echoTimeMs, 300.0);
    EXPECT_EQ (p.slidePositionMs, -12.5);
    EXPECT_EQ (p.autoLimitMs, 20.0);
    EXPECT_EQ (p.autoRate, 1000.0);
    EXPECT_FLOAT_EQ (p.feedback, 0.4f);
    EXPECT_FLOAT_EQ (p.hfResponse, 1.0f);
    EXPECT_FLOAT_EQ (p.lfResponse, 0.25f);
    EXPECT_EQ (p.inputLevelDb, -6.0f);
    EXPECT_EQ (p.bypassLevelDb, -60.0f);
    EXPECT_EQ (p.outputTrimDb, 3.0f);

    struct Case { float value; int route; bool on; bool firstChoice; };
    // Routes round to the nearest choice and clamp to 0..2: 0.5 gives 1 and 7 gives 2. Switches
    // are on only above 0.5, and two-way choices keep the first choice only below 0.5.
    for (const auto& c : std::initializer_list<Case> { { -1.0f, 0, false, true }, { 0.49f, 0, false, true },
                                                       { 0.5f, 1, false, false }, { 0.51f, 1, true, false },
                                                       { 1.5f, 2, true, false }, { 7.0f, 2, true, false } })
    {
        for (auto index : { rawAutoSlide, rawDelayMode, rawReverbMode, rawEchoMode, rawFootswitch, rawCompander, rawTimeEdits })
            raw[index] = c.value;
        raw[rawTapOutput1 + 7] = c.value;
        sync();

        EXPECT_EQ (p.tapRoute[7], c.route) << c.value;
        for (bool on : { p.autoSlideOn, p.delayModeOn, p.reverbModeOn, p.echoModeOn, p.footswitch })
            EXPECT_EQ (on, c.on) << c.value;
        EXPECT_EQ (p.companderOn, c.firstChoice) << c.value;
        EXPECT_EQ (p.sweepEdits, c.firstChoice) << c.value;
    }
}

TEST_F (MemoryPagesPanel, SyncClampsReverbMemoryAndLatchedMemory)
{
    struct Reverb { float value; int tens; int units; };
    // The reverb number rounds to the nearest whole (9.5 gives 10, 31.4 gives 31), clamps to 0..31
    // (40 gives 31), then splits into tens and units.
    for (const auto& c : std::initializer_list<Reverb> { { 25.0f, 2, 5 }, { 31.4f, 3, 1 }, { 40.0f, 3, 1 },
                                                         { -2.0f, 0, 0 }, { 9.5f, 1, 0 }, { 9.49f, 0, 9 } })
    {
        raw[rawReverbMemory] = c.value;
        sync();
        EXPECT_EQ (engine->panel.reverbTens, c.tens) << c.value;
        EXPECT_EQ (engine->panel.reverbUnits, c.units) << c.value;
    }

    struct Page { int memory; int page; };
    // The memory number clamps to 0..79 and its two decimal digits become the page's two hex
    // digits. So 45 gives 0x45 and 10 gives 0x10, while 85 clamps to 79 and gives 0x79, which is
    // 121.
    for (const auto& c : std::initializer_list<Page> { { 79, 121 }, { 10, 16 }, { 9, 9 }, { 0, 0 }, { 45, 0x45 },
                                                       { 85, 121 }, { -3, 0 } })
    {
        sync (c.memory);
        EXPECT_EQ (engine->page, c.page) << c.memory;
        EXPECT_EQ (pageForMemory (c.memory), c.page) << c.memory;
    }
}

TEST_F (MemoryPagesPanel, WritesEncodedWordsIntoThePageInForceOnly)
{
    raw[rawTapTime1] = 100.0f;
    raw[rawTapTime1 + 1] = 20.0f;
    raw[rawTapTime1 + 2] = 1638.375f;
    raw[rawTapTime1 + 3] = -5.0f;
    raw[rawTapTime1 + 7] = 5000.0f;
    raw[rawSlidePosition] = 0.5f;
    raw[rawAutoLimit] = 20.0f;
    raw[rawAutoRate] = 1000.0f;
    raw[rawEchoTime] = 400.0f;
    sync (79);
    // Words 12 to 15 are seeded so that their survival shows the panel write leaves them alone.
    for (int n = 12; n < 16; ++n)
        pageWord (*engine, n) = (std::int16_t) (0x100 + n);

    writePanel (*engine, true);

    // Taps 4 to 6 stay at 0 ms and share the 0xFFFF that -5 ms gives. Word 9 equals word 1 because
    // both are 20 ms.
    const std::array<std::uint16_t, 16> expected { 0xF05F, 0xFCDF, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000,
                                                   20, 0xFCDF, 1023, 49535, 0x10C, 0x10D, 0x10E, 0x10F };
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ (word (n), expected[(std::size_t) n]) << "word " << n;

    int written = 0;
    for (std::size_t i = 0; i < engine->memoryPages.size(); ++i)
        written += (i / 16 != 0x79 && engine->memoryPages[i] != 0) ? 1 : 0;
    EXPECT_EQ (written, 0) << "other pages untouched";

    raw[rawSlidePosition] = -1000.0f;
    raw[rawAutoRate] = 1999.0f;
    sync (79);
    writePanel (*engine, true);
    EXPECT_EQ (word (8), 0x8000);
    EXPECT_EQ (word (10), 0);
}

TEST_F (MemoryPagesPanel, WritesMachineInputs)
{
    raw[rawAutoSlide] = 1.0f;
    raw[rawEchoMode] = 1.0f;
    raw[rawReverbMemory] = 25.0f;
    sync();
    writePanel (*engine, false);

    EXPECT_TRUE (engine->autoSlide);
    EXPECT_EQ (engine->modeSource, 1);
    EXPECT_EQ (engine->reverbProgram, 25);

    raw[rawEchoMode] = 0.0f;
    raw[rawReverbMemory] = 31.0f;
    sync();
    writePanel (*engine, false);
    EXPECT_EQ (engine->modeSource, 0);
    EXPECT_EQ (engine->reverbProgram, 31);
}

TEST_F (MemoryPagesPanel, SweepGlidesOneFramePerFrame)
{
    raw[rawTapTime1 + 4] = 100.0f;
    sync();
    writePanel (*engine, true);

    raw[rawTapTime1 + 4] = 200.0f;
    sync();
    // Moving from 100 ms to 200 ms takes 4000 frames counting down, so timeWord (200.0) lies 4000
    // counts below timeWord (100.0). The move to 150 ms takes half that, counting up.
    auto words = glide (4, timeWord (200.0));
    EXPECT_EQ (words.size(), 4000u);
    EXPECT_EQ (words.front(), (std::uint16_t) (timeWord (100.0) - 1));

    raw[rawTapTime1 + 4] = 150.0f;
    sync();
    words = glide (4, timeWord (150.0));
    EXPECT_EQ (words.size(), 2000u);
    EXPECT_EQ (words.front(), (std::uint16_t) (timeWord (200.0) + 1));

    writePanel (*engine, false);
    EXPECT_EQ (word (4), timeWord (150.0)) << "stays at its target";
}

TEST_F (MemoryPagesPanel, SweepTakesTheShorterWayAcrossTheWrap)
{
    // With every raw value zero, tap 0 is at 0 ms, whose word is 0xFFFF.
    sync();
    writePanel (*engine, true);
    EXPECT_EQ (word (0), 0xFFFF);

    raw[rawTapTime1] = 1638.0f;
    sync();
    // Going from 0xFFFF to 0x000F takes 16 steps up through 0x0000, not 65520 steps down.
    const auto words = glide (0, 0x000F);

    ASSERT_EQ (words.size(), 16u);
    EXPECT_EQ (words[0], 0x0000);
    EXPECT_EQ (words[15], 0x000F);

    raw[rawTapTime1] = 0.0f;
    sync();
    EXPECT_EQ (glide (0, 0xFFFF).size(), 16u);

    // Exactly half way round (difference 0x8000, negative as a signed word) counts down.
    raw[rawTapTime1] = 819.2f;
    sync();
    // The previous glide left 0xFFFF, so the difference to 0x7FFF is 0x8000. It counts down from
    // 0xFFFE, taking 32768 frames.
    const auto halfWay = glide (0, 0x7FFF);
    EXPECT_EQ (halfWay.size(), 32768u);
    EXPECT_EQ (halfWay.front(), 0xFFFE);
}

TEST_F (MemoryPagesPanel, SlideAndEchoGlideButLimitAndRateJump)
{
    sync();
    writePanel (*engine, true);

    raw[rawSlidePosition] = -1.0f;
    raw[rawEchoTime] = 1.0f;
    raw[rawAutoLimit] = 500.0f;
    raw[rawAutoRate] = 1500.0f;
    sync();
    writePanel (*engine, false);

    // In the first sweep frame the slide word at 0 and the echo word at 0xFFFF each move one
    // count, while limit and rate land at once.
    EXPECT_EQ (word (8), 0xFFFF) << "slide one step down from 0";
    EXPECT_EQ (word (11), 0xFFFE) << "echo one step";
    EXPECT_EQ (word (9), timeWord (500.0));
    EXPECT_EQ (word (10), rateWord (1500.0));
    // 39 more frames after the first make 40 counts, so slideWord (-1.0) sits 40 counts below 0.
    EXPECT_EQ (glide (8, slideWord (-1.0)).size(), 39u);
}

// Once the page holds the panel's words a frame writes nothing, until one time
// moves, whichever it is, or the sequence overwrites one of the words: each is
// noticed on its own.
TEST_F (MemoryPagesPanel, RewritesAfterAnyOneTimeMovesOrAWordIsOverwritten)
{
    raw[rawTimeEdits] = 1.0f;  // "Jump"
    for (int n = 0; n < memoryWordCount; ++n)
        raw[(std::size_t) rawIndexOfWord (n)] = 10.0f;
    raw[rawAutoRate] = 1000.0f;
    sync();
    writePanel (*engine, true);

    for (int n = 0; n < memoryWordCount; ++n)
    {
        const auto before = word (n);
        auto& value = raw[(std::size_t) rawIndexOfWord (n)];
        const float was = value;
        // The rate word moves from 1000 to 1500. Every other word moves from 10 ms to 300 ms, and
        // each is then put back alone.
        value = n == wordAutoRate ? 1500.0f : 300.0f;
        sync();
        writePanel (*engine, false);
        EXPECT_NE (word (n), before) << "time " << n << " moved";

        value = was;
        sync();
        writePanel (*engine, false);
        EXPECT_EQ (word (n), before) << "time " << n << " back";

        // XOR with 0x5555 always changes the word. The panel is unchanged, so only noticing the
        // overwrite can restore it.
        pageWord (*engine, n) = (std::int16_t) (before ^ 0x5555);
        writePanel (*engine, false);
        EXPECT_EQ (word (n), before) << "word " << n << " overwritten";
    }
}

TEST_F (MemoryPagesPanel, JumpModeAndInitialWritesCompleteAtOnce)
{
    sync();
    writePanel (*engine, true);

    raw[rawTapTime1 + 1] = 1638.0f;
    raw[rawTimeEdits] = 1.0f;  // "Jump"
    sync();
    writePanel (*engine, false);
    // In jump mode the word arrives in one frame, instead of the 16 a sweep from 0xFFFF takes.
    EXPECT_EQ (word (1), 0x000F);

    raw[rawTapTime1 + 1] = 100.0f;
    raw[rawTimeEdits] = 0.0f;  // "Sweep"
    sync();
    writePanel (*engine, true);
    // An initial write lands at once even with sweep selected.
    EXPECT_EQ (word (1), 0xF05F);
}

TEST (MemoryPagesReverb, DecimalNumberWithoutAConverterPromOfExactSize)
{
    auto engine = std::make_unique<Engine>();
    // Sizes 0, 31 and 33 all fall back to the decimal number masked to five bits.
    for (std::size_t size : { 0u, 31u, 33u })
    {
        engine->proms[slotIC81].assign (size, 0x00);
        EXPECT_EQ (reverbProgramFor (*engine, 3, 1), 31) << size << " bytes";
        EXPECT_EQ (reverbProgramFor (*engine, 2, 5), 25) << size << " bytes";
        EXPECT_EQ (reverbProgramFor (*engine, 0, 0), 0) << size << " bytes";
    }
}

TEST (MemoryPagesReverb, ConverterPromMapsTheShiftedBcdNumber)
{
    auto engine = std::make_unique<Engine>();
    auto& ic81 = engine->proms[slotIC81];

    // A BCD-to-binary converter: address (BCD >> 1) holds (binary >> 1).
    ic81.assign (32, 0xE0);
    // For each even n below 40, address tens * 8 + units / 2 holds n / 2, and the set 0xE0 bits
    // show the top three bits are masked off. For n = 26, address 19 holds 13, and 27 reads the
    // same byte and adds units bit 0.
    for (int n = 0; n < 40; n += 2)
        ic81[(std::size_t) ((((n / 10) & 3) * 16 + n % 10) >> 1)] = (std::uint8_t) (0xE0 | (n >> 1));
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ (reverbProgramFor (*engine, n / 10, n % 10), n) << n;

    // Any contents: value x 2 gives the upper bits, units bit 0 the lowest, bit 4 of the value drops out.
    for (std::size_t a = 0; a < 32; ++a)
        ic81[a] = (std::uint8_t) (31 - a);
    EXPECT_EQ (reverbProgramFor (*engine, 0, 0), (31 * 2) & 0x1F);      // address 0 holds 31
    EXPECT_EQ (reverbProgramFor (*engine, 1, 3), ((31 - 9) * 2 + 1) & 0x1F);  // address 8 | 1
    EXPECT_EQ (reverbProgramFor (*engine, 3, 9), ((31 - 28) * 2 + 1) & 0x1F); // address 24 | 4

    ic81.assign (32, 0xFF);
    engine->panel.reverbTens = 2;
    engine->panel.reverbUnits = 4;
    // With every byte 0xFF, tens 2 and units 4 read 31, which is doubled and masked to 0x1E.
    writePanel (*engine, true);
    EXPECT_EQ (engine->reverbProgram, 0x1E);
}
} // namespace qvl
