/*
 * Runs the reference PROM set through the processor and checks what comes out. It covers whether
 * the set loads complete, whether a new processor finds a copied set beside its executable and
 * plays the default taps, and each delay tap's time, level and route. It also covers the slide
 * offset, the display words in panelFeed, and the IC81, IC77 and IC101 tables set against the
 * arithmetic they stand in for. Most tests use ReferenceMachine: they set raw parameters, call
 * start() to install an engine, and then measure respond() or runSilence(). The table tests call
 * Engine, reverbProgramFor and decodeDisplayWord directly.
 */
#include "tests/processor/reference_set.h"

#include "engine/time_words.h"
#include "panel/widgets_displays.h"
#include "proms/prom_status.h"

#include <gtest/gtest.h>

#include <regex>

// The reference PROM set through the processor: loading, the delay taps, the
// slide, the display words and the lookup tables.

namespace qvl
{
namespace
{
using namespace test;

// The status line must show an eight-hex-digit set identifier and all ten images, with the double
// spaces between fields.
const std::regex completeStatus ("PROMs loaded  set [0-9a-f]{8}  \\(10 of 10 images\\)");

//==============================================================================
using ReferenceLoading = ReferenceMachine;

TEST_F (ReferenceLoading, TheSetLoadsCompleteWithAPlausibleSequence)
{
    juce::String report;
    processor.loadPromFilesImpl ({ referenceFolder() }, report);

    EXPECT_TRUE (std::regex_match (processor.promStatusLine().toStdString(), completeStatus)) << processor.promStatusLine();
    // The report has one line per socket.
    EXPECT_EQ (juce::StringArray::fromLines (report.trimEnd()).size(), socketCount) << report;
    // The processor's own load and the PromLoadPass used by referenceSet() must give the same
    // images.
    EXPECT_EQ (processor.images(), referenceSet());

    ControlProgram program;
    // The first five images are compiled as the control program, which must pass checkSequence
    // with no bus conflicts.
    ASSERT_TRUE (compileControlProms (program, std::span<const PromImage, 5> (processor.images().data(), 5)));
    EXPECT_TRUE (checkSequence (program)) << describe (program);
    EXPECT_EQ (program.busConflicts, 0);
}

TEST_F (ReferenceLoading, AFreshInstallFindsTheSetNextToTheProgramAndPlaysTheDefaultTaps)
{
    TempFolder place;
    ASSERT_TRUE (referenceFolder().copyDirectoryTo (place.file ("app/Quorvanel Reference PROMs")));

    // The processor is constructed from the path of a file that starts with an ELF header, and the
    // set has been copied into a folder beside it.
    QuorvanelProcessor fresh (place.write ("app/quorvanel", bytesOf ("\x7f" "ELF")));
    EXPECT_EQ (fresh.promStatusLine(), promStatusText (referenceSet()));
    EXPECT_TRUE (std::regex_match (fresh.promStatusLine().toStdString(), completeStatus)) << fresh.promStatusLine();

    // Default panel: Delay on, tap 1 at 125 ms on the left, tap 2 at 250 ms on the right, direct
    // path and compander on. Left minus right is tap 1 alone until tap 2 arrives.
    fresh.prepareToPlay (hostRate, 512);
    const int start = 100;
    // Tap 2, at 250 ms (12000 samples plus latency), lands past the end of this buffer.
    juce::AudioBuffer<float> buffer (2, 12000);  // tap 2 arrives after its end
    for (int n = 0; n < buffer.getNumSamples(); ++n)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, n, n < start ? 0.0f : 0.3f * std::sin (0.1309f * (float) (n - start)));  // 1 kHz
    runInBlocks (fresh, buffer, 512);

    const int tap1 = start + fresh.getLatencySamples() + (int) ((125.0 + frameMs) * hostRate / 1000.0);
    // Channel 0 becomes left minus right. Whatever both channels carry cancels, and only the
    // left-only tap 1 is left.
    buffer.addFrom (0, 0, buffer, 1, 0, buffer.getNumSamples(), -1.0f);
    EXPECT_LT (buffer.getRMSLevel (0, 0, tap1 - 60), 1e-6f);
    // This makes sure the 2400-sample window measured next lies inside the buffer.
    ASSERT_LE (tap1 + 4800, buffer.getNumSamples());
    EXPECT_GT (buffer.getRMSLevel (0, tap1 + 2400, 2400), 0.1f);
}

//==============================================================================
class ReferenceDelay : public ReferenceMachine
{
protected:
    void SetUp() override
    {
        ReferenceMachine::SetUp();
        setRaw (processor, ids::delayMode, 1.0f);
    }

    // Route 0 is heard on the left, 2 on the right and 1 on both, as the checks below expect.
    void setTap (int tap, float ms, float level, int route)
    {
        setRaw (processor, ids::tapTime (tap), ms);
        setRaw (processor, ids::tapLevel (tap), level);
        setRaw (processor, ids::tapOutput (tap), (float) route);
    }
};

TEST_F (ReferenceDelay, EachTapSoundsAtItsTimeWithTheSquaredLevelOnItsRoute)
{
    struct Case { int tap; float ms; float level; int route; };
    const Case cases[] { { 1, 0.0f, 10.0f, 0 }, { 2, 3.1f, 8.0f, 2 }, { 3, 12.5f, 7.0f, 1 }, { 4, 40.025f, 5.0f, 0 },
                         { 5, 77.7f, 3.0f, 2 }, { 6, 125.0f, 9.0f, 1 }, { 7, 250.0f, 6.0f, 0 }, { 8, 1000.0f, 4.0f, 2 } };

    for (const auto& c : cases)
    {
        // Every tap is parked silent at 500 ms before one is enabled, so only that tap sounds.
        for (int tap = 1; tap <= 8; ++tap)
            setTap (tap, 500.0f, 0.0f, 1);
        setTap (c.tap, c.ms, c.level, c.route);
        start();

        // The tap time is read back from the parameter rather than taken from c.ms, so the
        // expectation follows the value actually held, such as 40.025 ms.
        const double expected = arrival (param (ids::tapTime (c.tap)));
        const auto buffer = respond ((int) expected + 200);
        const int heard = c.route == 2 ? 1 : 0;
        const auto pulse = pulseNear (buffer, heard, expected);
        // The level is squared: level 8 gives 0.64. Dividing area by 0.5 removes the impulse
        // amplitude.
        const double gain = (c.level / 10.0) * (c.level / 10.0);

        SCOPED_TRACE ("tap " + std::to_string (c.tap));
        EXPECT_NEAR (pulse.position, expected, 0.25);
        EXPECT_NEAR (pulse.area / 0.5, gain, 0.02 * gain + 0.002);
        const double total = energyOf (buffer, heard, 0, buffer.getNumSamples());
        EXPECT_LT (total - energyOf (buffer, heard, (int) expected - 80, (int) expected + 81), 1e-6 * total) << "one pulse only";

        // On both channels the two areas must match. On a single route, the other channel must be
        // exactly silent.
        if (c.route == 1)
            EXPECT_NEAR (pulseNear (buffer, 1, expected).area, pulse.area, 1e-6);
        else
            EXPECT_EQ (buffer.getMagnitude (1 - heard, 0, buffer.getNumSamples()), 0.0f);
    }
}

TEST_F (ReferenceDelay, TheSlidePositionMovesEveryTapTogether)
{
    for (int tap = 1; tap <= 8; ++tap)
        setTap (tap, 15.0f * (float) tap + 10.0f, 10.0f, 1);

    for (float slide : { -7.5f, 0.0f, 4.975f })
    {
        setRaw (processor, ids::slidePosition, slide);
        start();
        // The longest arrival, 130 + 7.5 ms at slide -7.5, falls inside arrival(140).
        const auto buffer = respond ((int) arrival (140.0) + 200);

        for (int tap = 1; tap <= 8; ++tap)
        {
            // The slide is subtracted: tap 1 at 25 ms with slide -7.5 is expected at 32.5 ms.
            const double expected = arrival (param (ids::tapTime (tap)) - param (ids::slidePosition));
            EXPECT_NEAR (pulseNear (buffer, 0, expected).position, expected, 0.25) << "tap " << tap << " slide " << slide;
        }
    }
}

//==============================================================================
using ReferenceDisplays = ReferenceMachine;

TEST_F (ReferenceDisplays, TheOutputLatchesCarryThePageWords)
{
    for (int tap = 1; tap <= 8; ++tap)
        setRaw (processor, ids::tapTime (tap), 11.0f * (float) tap + 0.5f);
    setRaw (processor, ids::slidePosition, -3.25f);
    setRaw (processor, ids::autoLimit, 42.0f);
    setRaw (processor, ids::autoRate, 1234.0f);
    setRaw (processor, ids::echoTime, 321.0f);
    start();
    // One block is run so the engine publishes its words.
    runSilence (512);

    // Words 0 to 7 are the taps, 8 the slide, 9 the auto limit, 10 the auto rate and 11 the echo
    // time.
    for (int tap = 1; tap <= 8; ++tap)
        EXPECT_EQ (processor.panelFeed().displayWords[(std::size_t) tap - 1].load(), timeWord (param (ids::tapTime (tap)))) << tap;
    EXPECT_EQ (processor.panelFeed().displayWords[8].load(), slideWord (param (ids::slidePosition)));
    EXPECT_EQ (processor.panelFeed().displayWords[9].load(), timeWord (42.0));
    EXPECT_EQ (processor.panelFeed().displayWords[10].load(), rateWord (1234.0));
    EXPECT_EQ (processor.panelFeed().displayWords[11].load(), timeWord (321.0));
}

TEST_F (ReferenceDisplays, AGlidingTimeShowsTheEnginesWordOnTheWay)
{
    setRaw (processor, ids::timeEdits, 0.0f);  // sweep
    setRaw (processor, ids::tapTime (1), 100.0f);
    start();
    // 480 samples are 400 frames.
    runSilence (480);

    setRaw (processor, ids::tapTime (1), 101.0f);  // 40 frames further: the word glides one count per frame
    runSilence (24);                                 // 20 frames
    // The word falls as the time grows, so the difference is taken from timeWord(100). The uint16
    // cast keeps a wrap from turning negative.
    const int moved = (std::uint16_t) (timeWord (100.0) - processor.panelFeed().displayWords[0].load());
    EXPECT_GE (moved, 19);
    EXPECT_LE (moved, 21);
}

//==============================================================================
TEST (ReferenceTables, IC81SelectsTheProgramsOfTheDecimalRule)
{
    // One engine holds the reference images and the other none, so the IC81 table and the rule
    // without it are compared for tens 0 to 3 and units 0 to 9.
    auto withTable = std::make_unique<Engine>();
    withTable->proms = referenceSet();
    auto without = std::make_unique<Engine>();

    for (int tens = 0; tens < 4; ++tens)
        for (int units = 0; units < 10; ++units)
            EXPECT_EQ (reverbProgramFor (*withTable, tens, units), reverbProgramFor (*without, tens, units))
                << tens << units;
}

TEST_F (ReferenceDisplays, IC81AndTheDecimalRuleSoundTheSame)
{
    setRaw (processor, ids::reverbMode, 1.0f);
    setRaw (processor, ids::reverbMemory, 23.0f);
    start();
    const auto withTable = respond (9000);

    auto images = referenceSet();
    // Only IC81 is cleared and reinstalled, so any difference in sound comes from the table alone.
    images[slotIC81].clear();
    install (processor, images);
    const auto without = respond (9000);

    // This makes sure the sample-by-sample comparison is not between two silent outputs.
    EXPECT_GT (withTable.getMagnitude (0, 0, 9000), 0.01f);
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < 9000; ++n)
            ASSERT_EQ (withTable.getSample (channel, n), without.getSample (channel, n)) << n;
}

/** The glyphs of a number as the panel shows it: leading zeros blank, the sign position first on the slide. */
panel::Glyphs glyphsOf (int number, int format, bool negative = false)
{
    // Digits run from thousands to units. At most three leading zeros are blanked, so the units
    // digit always shows: 42 gives blank, blank, 4, 2.
    panel::Glyphs glyphs { number / 1000 % 10, number / 100 % 10, number / 10 % 10, number % 10 };
    for (std::size_t position = 0; position < 3 && glyphs[position] == 0; ++position)
        glyphs[position] = panel::blankGlyph;
    if (format == panel::slideFormat)
        glyphs[0] = negative ? panel::minusGlyph : panel::blankGlyph;
    return glyphs;
}

TEST (ReferenceTables, TimeAndSlideDisplaysReadEveryWholeMillisecondAsSet)
{
    const auto& images = referenceSet();
    ASSERT_EQ (images[slotIC77].size(), 8192u);

    // Without the table the same words show the time rounded down to its 0.8 ms step.
    EXPECT_EQ (panel::decodeDisplayWord (timeWord (125.0), panel::timeFormat, {}, {}), glyphsOf (124, panel::timeFormat));

    // Every whole millisecond from 0 to 1638 ms is checked for time, and ±819 ms for the slide,
    // with the sign in the first position.
    for (int ms = 0; ms <= 1638; ++ms)
        ASSERT_EQ (panel::decodeDisplayWord (timeWord (ms), panel::timeFormat, images[slotIC77], images[slotIC101]),
                   glyphsOf (ms, panel::timeFormat))
            << ms << " ms";

    for (int ms = -819; ms <= 819; ++ms)
        ASSERT_EQ (panel::decodeDisplayWord (slideWord (ms), panel::slideFormat, images[slotIC77], images[slotIC101]),
                   glyphsOf (std::abs (ms), panel::slideFormat, ms < 0))
            << ms << " ms";
}

TEST (ReferenceTables, RateDisplayShowsTheSameDigitsThroughIC101AsByArithmetic)
{
    const auto& images = referenceSet();
    ASSERT_EQ (images[slotIC101].size(), 4096u);

    // Every one of the 65536 words must decode to the same rate digits with and without the
    // tables.
    for (int word = 0; word < 65536; ++word)
        ASSERT_EQ (panel::decodeDisplayWord ((std::uint16_t) word, panel::rateFormat, images[slotIC77], images[slotIC101]),
                   panel::decodeDisplayWord ((std::uint16_t) word, panel::rateFormat, {}, {}))
            << "word " << word;
}
} // namespace
} // namespace qvl
