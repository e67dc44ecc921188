/*
 * Tests how one refresh of the panel content reads the processor's panel feed. It shows the
 * engine's display words while blocks keep arriving and falls back to words made from the
 * parameters once they stop. It also covers the meter's half-decibel threshold, the ENABLE lamp
 * and caption, the status line and the PROM load report helpers. The fixture stands in for the
 * audio thread: it writes into the feed directly and then calls refresh() as the timer would, one
 * tick per call.
 */
#include "tests/panel/panel_test_support.h"

#include "engine/time_words.h"
#include "panel/content.h"
#include "params/parameter_ids.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qvl::test::setRaw;
namespace ids = qvl::ids;

namespace
{
class PanelRefresh : public ::testing::Test
{
protected:
    // One processed block with every display word set to word.
    void publishBlock (std::uint16_t word)
    {
        // The words are stored first and the counter is bumped after them; the counter's change is
        // what marks the block as new.
        for (auto& w : processor.panelFeed().displayWords)
            w.store (word);
        processor.panelFeed().blockCounter.fetch_add (1);
    }

    // displays[0] is TAP 1, whose parameter defaults to 125 ms, so its fallback word is timeWord
    // (125.0).
    std::uint16_t tap1Word() const { return content.displays[0]->word; }

    QuorvanelProcessor processor;
    // Declared after processor so that the processor is built first; content is given a reference
    // to it when it is constructed.
    QuorvanelEditor::Content content { processor };
};

TEST_F (PanelRefresh, DisplaysShowEngineWordsWhileBlocksArrive)
{
    qvl::test::loadBlankRequiredSet (processor);
    const auto parameterWord = qvl::timeWord (125.0);

    publishBlock (0x1234);
    content.refresh();
    EXPECT_EQ (tap1Word(), 0x1234);

    // Five refreshes without a new block still show the engine word; the sixth falls back to the
    // parameter word.
    for (int tick = 1; tick <= 5; ++tick)
    {
        content.refresh();
        EXPECT_EQ (tap1Word(), 0x1234) << "tick " << tick << " without a block";
    }
    content.refresh();  // the sixth tick without a block
    EXPECT_EQ (tap1Word(), parameterWord);

    publishBlock (0x4321);
    content.refresh();
    EXPECT_EQ (tap1Word(), 0x4321);
}

// Before the engine has processed a block there is no engine word to show.
TEST_F (PanelRefresh, DisplaysWaitForTheFirstBlock)
{
    qvl::test::loadBlankRequiredSet (processor);
    // With no block ever published there is no engine word, so every tick shows the parameter
    // word, even before any staleness has built up.
    for (int tick = 0; tick < 8; ++tick)
    {
        content.refresh();
        EXPECT_EQ (tap1Word(), qvl::timeWord (125.0)) << "tick " << tick;
    }

    publishBlock (0x1234);
    content.refresh();
    EXPECT_EQ (tap1Word(), 0x1234);
}

TEST_F (PanelRefresh, StalenessStopsCountingAtOneHundred)
{
    qvl::test::loadBlankRequiredSet (processor);
    publishBlock (0x1234);
    // 300 ticks without a block leave staleTicks at 100 and not 300; one new block sets it back to
    // 0.
    for (int tick = 0; tick < 300; ++tick)
        content.refresh();
    EXPECT_EQ (content.displays[0]->staleTicks, 100);
    EXPECT_EQ (tap1Word(), qvl::timeWord (125.0));

    publishBlock (0x2222);
    content.refresh();
    EXPECT_EQ (content.displays[0]->staleTicks, 0);
    EXPECT_EQ (tap1Word(), 0x2222);
}

TEST_F (PanelRefresh, IncompleteSetAlwaysShowsParameterWords)
{
    // Clearing one required image makes the set incomplete, and the engine words are then ignored
    // even while blocks keep arriving.
    qvl::test::changeInstalledSet (processor, [] (qvl::PromSet& images) { images[qvl::slotIC4].clear(); });
    setRaw (processor, ids::slidePosition, -0.8f);

    for (int block = 0; block < 3; ++block)
    {
        publishBlock (0x1234);
        content.refresh();
        for (auto* display : content.displays)
        {
            const double v = display->value;
            // Display 8 is encoded with slideWord, display 10 with rateWord, and every other
            // display with timeWord, each from that display's own value.
            const auto expected = display->index == 8 ? qvl::slideWord (v)
                                : display->index == 10 ? qvl::rateWord (v)
                                : qvl::timeWord (v);
            EXPECT_EQ (display->word, expected) << "display " << display->index;
        }
    }
    EXPECT_EQ (content.displays[8]->word, 0xffe0);
    EXPECT_EQ (content.displays[10]->word, 101);  // rate 1900
    EXPECT_EQ (content.displays[11]->word, qvl::timeWord (300.0));
}

TEST_F (PanelRefresh, DisplaysFollowTheirParameters)
{
    content.refresh();
    setRaw (processor, ids::tapTime (1), 1000.0f);
    content.refresh();
    EXPECT_EQ (tap1Word(), qvl::timeWord (1000.0));
}

TEST_F (PanelRefresh, ExactTextsFollowTheParameterText)
{
    setRaw (processor, ids::tapTime (4), 432.1f);
    content.refresh();
    for (auto* exact : content.exactTexts)
        EXPECT_EQ (exact->text, exact->parameter.getCurrentValueAsText());
    EXPECT_EQ (content.exactTexts[3]->text, processor.parameterTree().getParameter (ids::tapTime (4))->getCurrentValueAsText());
    EXPECT_TRUE (content.exactTexts[3]->text.isNotEmpty());
}

TEST_F (PanelRefresh, MeterMovesOnlyOnMoreThanHalfADecibel)
{
    processor.panelFeed().meterDb.store (-10.0f);
    content.refresh();
    EXPECT_EQ (content.bargraph.level, -10.0f);

    // A drop of exactly 0.5 dB, from -10 to -10.5, leaves the bar where it is; -10.51 is 0.51 dB
    // away, so the bar moves to it.
    processor.panelFeed().meterDb.store (-10.5f);
    content.refresh();
    EXPECT_EQ (content.bargraph.level, -10.0f);

    processor.panelFeed().meterDb.store (-10.51f);
    content.refresh();
    EXPECT_EQ (content.bargraph.level, -10.51f);

    // An overload change copies the level along with it.
    processor.panelFeed().meterDb.store (-10.3f);
    // The level changes by only 0.21 dB here, from -10.51 to -10.3, yet it is still copied because
    // the overload flag changed in the same refresh.
    processor.panelFeed().overloadLit.store (true);
    content.refresh();
    EXPECT_TRUE (content.bargraph.overload);
    EXPECT_EQ (content.bargraph.level, -10.3f);
}

TEST_F (PanelRefresh, EnableKeyShowsTheMemoryInForce)
{
    EXPECT_FALSE (content.enableKey.lit);
    EXPECT_TRUE (content.enableKey.text.isEmpty());

    for (const auto& [memory, caption] : { std::pair<int, const char*> { 0, "memory 00 in use" },
                                           { 7, "memory 07 in use" },
                                           { 79, "memory 79 in use" } })
    {
        // Memories 0, 7 and 79 check that the caption always shows two digits.
        setRaw (processor, ids::delayMemory, (float) memory);
        processor.recallMemory();  // selected and in force agree: a steady lamp
        content.refresh();
        EXPECT_TRUE (content.enableKey.lit);
        EXPECT_EQ (content.enableKey.text, "ENABLE");
        EXPECT_EQ (content.enableKey.caption, caption);
        EXPECT_EQ (content.enableKey.lampColour, qvl::redColour);
    }
}

TEST_F (PanelRefresh, EnableRecallsTheSelectedMemory)
{
    content.refresh();
    setRaw (processor, ids::delayMemory, 5.0f);
    auto& key = content.enableKey;
    // A press followed by a release on the key recalls the selected memory, 5, and puts it in
    // force.
    key.mouseDown (qvl::test::mouseAt (key, 20.0f, 20.0f));
    key.mouseUp (qvl::test::mouseAt (key, 20.0f, 20.0f));
    EXPECT_EQ (processor.memoryInForce(), 5);

    content.refresh();
    EXPECT_EQ (key.caption, "memory 05 in use");
}

// A selection other than the memory in force blinks the lamp (on and off for
// blinkTicks refreshes each) until ENABLE recalls it.
TEST_F (PanelRefresh, EnableLampBlinksWhileTheSelectionDiffers)
{
    const auto lampOverTicks = [this] (int ticks)
    {
        juce::String pattern;
        for (int i = 0; i < ticks; ++i)
        {
            content.refresh();
            pattern << (content.enableKey.lit ? "1" : "0");
        }
        return pattern;
    };

    content.refresh();
    EXPECT_EQ (lampOverTicks (30), juce::String::repeatedString ("1", 30));

    // A click near the top of the memory wheel steps the selection from 0 to 1, as the ASSERT
    // below confirms, while memory 0 stays in force.
    content.thumbwheels[QuorvanelEditor::Content::delayMemoryWheel]->mouseDown (qvl::test::mouseAt (*content.thumbwheels[1], 40.0f, 5.0f));
    content.thumbwheels[1]->mouseUp (qvl::test::mouseAt (*content.thumbwheels[1], 40.0f, 5.0f));
    ASSERT_EQ (qvl::test::raw (processor, ids::delayMemory), 1.0f);
    // Three half periods always contain one full run of each state; the checks only require runs
    // one tick shorter than blinkTicks.
    const auto blinking = lampOverTicks (3 * qvl::panel::blinkTicks);
    EXPECT_TRUE (blinking.contains (juce::String::repeatedString ("0", qvl::panel::blinkTicks - 1))) << blinking;
    EXPECT_TRUE (blinking.contains (juce::String::repeatedString ("1", qvl::panel::blinkTicks - 1))) << blinking;
    // The caption names the memory in force, 00, and not the selection, 01.
    EXPECT_EQ (content.enableKey.caption, "memory 00 in use");

    auto& key = content.enableKey;
    key.mouseDown (qvl::test::mouseAt (key, 20.0f, 20.0f));
    key.mouseUp (qvl::test::mouseAt (key, 20.0f, 20.0f));
    EXPECT_EQ (lampOverTicks (30), juce::String::repeatedString ("1", 30));
    EXPECT_EQ (key.caption, "memory 01 in use");
}

TEST_F (PanelRefresh, StatusLineFollowsTheProcessor)
{
    qvl::test::loadBlankRequiredSet (processor);
    content.refresh();
    EXPECT_TRUE (content.statusText.startsWith ("PROMs loaded")) << content.statusText;

    // With IC3 cleared the status line reports it as missing and matches promStatusLine word for
    // word.
    qvl::test::changeInstalledSet (processor, [] (qvl::PromSet& images) { images[qvl::slotIC3].clear(); });
    content.refresh();
    EXPECT_EQ (content.statusText, processor.promStatusLine());
    EXPECT_TRUE (content.statusText.startsWith ("missing PROM: IC3")) << content.statusText;
}

TEST (PromLoadReport, KeepsThePartialReportAndNotesTheException)
{
    // The text written before the throw is kept, and one line noting the error is added after it;
    // the exception does not escape runPromLoad.
    const auto report = qvl::panel::runPromLoad ([] (juce::String& text)
    {
        text << "IC72.bin: IC72 control\n";
        throw std::bad_alloc();
    });
    EXPECT_EQ (report, "IC72.bin: IC72 control\nerror while reading the files; PROMs unchanged\n");

    const auto clean = qvl::panel::runPromLoad ([] (juce::String& text) { text << "one line\n"; });
    EXPECT_EQ (clean, "one line\n");

    EXPECT_EQ (qvl::panel::loadReportTitle (true), "PROMs loaded");
    EXPECT_EQ (qvl::panel::loadReportTitle (false), "PROMs incomplete");
}

TEST (PromLoadReport, CompletenessNeedsAllSevenRequiredImages)
{
    QuorvanelProcessor processor;
    qvl::test::loadBlankRequiredSet (processor);
    EXPECT_TRUE (qvl::panel::promSetComplete (processor));
    // IC3 one byte short, at 255, counts as missing; restoring it to 256 bytes makes the set
    // complete again.
    qvl::test::changeInstalledSet (processor, [] (qvl::PromSet& images) { images[qvl::slotIC3].resize (255); });
    EXPECT_FALSE (qvl::panel::promSetComplete (processor));
    qvl::test::changeInstalledSet (processor, [] (qvl::PromSet& images) {
        images[qvl::slotIC3].resize (256);
        // IC77 is not among the required sockets, so clearing it leaves the set complete.
        images[qvl::slotIC77].clear();  // optional
    });
    EXPECT_TRUE (qvl::panel::promSetComplete (processor));
}
} // namespace
