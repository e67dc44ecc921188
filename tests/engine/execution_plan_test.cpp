#include "engine/execution_plan.h"
#include "tests/engine/test_proms.h"

#include <gtest/gtest.h>

// The plan's shape: what it drops, what it joins, and where each of its
// operations came from, read through its text.

namespace qvl
{
namespace
{
// Half 0's plan steps from step 1 to the given one, up to the mode latch that
// ends the frame (whose op numbers follow from the idle ops before it).
std::string stepsBeforeModeLatch (const ExecutionPlan& plan, std::size_t last)
{
    const auto text = describePath (plan, 0, 1, last);
    return text.substr (0, text.rfind ("MODE LATCH"));
}
} // namespace

TEST (ExecutionPlan, DropsIdleOpsJoinsCommonRunsAndNamesTheirSources)
{
    auto images = test::ControlImages();
    images.pageToBus (0, 3, 5);
    images.counterToOperand (0, 3);
    images.dram (0, 3, test::dac2);
    images.counterLoad (0, 3);
    images.window (0, 9, test::dac1, 6);  // the two windows of a step share its channel
    images.window (0, 9, test::dac2, 6);
    const auto program = images.compile();
    ASSERT_NE (program.plan, nullptr);

    // Half 0: frame count, bus transfers at steps 0-3, the read and the load at step 3
    // (ops 4-6), bus transfers at steps 4-9, the two windows (ops 13-14), the rest idle,
    // and the mode latch at step 127 (no candidate): op 133.
    EXPECT_EQ (describePath (*program.plan, 0, 0, 4),
               "0    ops 0-0     FRAME base+1\n"
               "1    ops 1-6     BUS page[5], OPD counter, DRAM read ->DAC2, COUNT load\n"
               "2    ops 7-14    DEMUX DAC1 ch6, DEMUX DAC2 ch6\n"
               "3    ops 15-133  MODE LATCH\n"
               "4                END\n")
        << describe (program);
}

// A conversion repeats the frame's first one; a clear of the address sum is left
// out until an add has moved the sum.
TEST (ExecutionPlan, LeavesOutWhatRepeatsTheFrame)
{
    auto images = test::ControlImages();
    images.convert (0, 2);
    images.addressClear (0, 3);
    images.convert (0, 5);
    images.addressClear (0, 6);
    images.addressAdd (0, 8);
    images.dram (0, 9, test::noDac, true);  // reads the sum
    images.addressClear (0, 10);
    const auto program = images.compile();
    ASSERT_NE (program.plan, nullptr);

    EXPECT_EQ (stepsBeforeModeLatch (*program.plan, 6),
               "1    ops 1-3     CONVERT\n"
               "2    ops 4-6     ADDR CLEAR\n"   // the second conversion and clear go with it
               "3    ops 7-14    ADDR ADD\n"
               "4    ops 15-16   DRAM write\n"
               "5    ops 17-18   ADDR CLEAR\n"
               "6    ops 19-136  ") << describe (program);
}

// The bus holding the counter or a page word, or the operand holding the counter,
// stays so until something moves either: a transfer that would bring the same
// again, a load of the counter from it, a page write of the word it holds, all go.
TEST (ExecutionPlan, LeavesOutTransfersOfWhatIsAlreadyThere)
{
    auto images = test::ControlImages();
    images.counterToBus (0, 2);
    images.counterToOperand (0, 2);
    images.dram (0, 2, test::dac1);
    images.counterToBus (0, 3);           // the bus holds the counter
    images.counterToOperand (0, 3);       // and so does the operand
    images.dram (0, 3, test::dac1);
    images.counterLoad (0, 4);            // from a bus that holds the counter
    images.pageWrite (0, 5, 6);
    images.pageToBus (0, 6, 6);           // the word just written from the bus
    images.pageWrite (0, 7, 6);           // the word the bus holds
    images.countCode (0, 8, countDown);   // moves the counter: the load after it stays
    images.counterLoad (0, 9);            // (and overwrites the count unread)
    const auto program = images.compile();
    ASSERT_NE (program.plan, nullptr);

    EXPECT_EQ (stepsBeforeModeLatch (*program.plan, 6),
               "1    ops 1-3     BUS counter\n"
               "2    ops 4-4     OPD counter, DRAM read ->DAC1\n"
               "3    ops 5-6     DRAM read ->DAC1\n"
               "4    ops 7-10    PAGE WRITE bus->page[6]\n"
               "5    ops 11-17   COUNT load\n"
               "6    ops 18-136  ") << describe (program);
}

// A write the frame overwrites before anything reads it is dropped: a bus word no
// one takes, an add to a sum cleared before a read, a latch written again. The
// frame's last writes stay, as does a write something reads first.
TEST (ExecutionPlan, DropsWritesTheFrameOverwritesBeforeReading)
{
    auto images = test::ControlImages();
    images.pageToBus (0, 2, 4);           // overwritten at step 3 unread
    images.pageToBus (0, 3, 5);
    images.latchWrite (0, 4, 1);          // latch 1 is written again at step 7
    images.pageWrite (0, 5, 9);           // takes the bus
    images.addressAdd (0, 5);             // the sum is cleared at step 8 unread
    images.pageToBus (0, 6, 2);
    images.latchWrite (0, 7, 1);
    images.addressClear (0, 8);
    const auto program = images.compile();
    ASSERT_NE (program.plan, nullptr);

    EXPECT_EQ (stepsBeforeModeLatch (*program.plan, 5),
               "1    ops 1-4     BUS page[5]\n"
               "2    ops 5-9     PAGE WRITE bus->page[9]\n"
               "3    ops 10-12   BUS page[2], LATCH [1]\n"
               "4    ops 13-14   ADDR CLEAR\n"
               "5    ops 15-134  ") << describe (program);

    const auto& overwritten = program.plan->overwrittenAfter[0];
    const auto has = [&overwritten] (std::size_t op, int bit) { return (overwritten[op] >> bit & 1) != 0; };
    EXPECT_FALSE (has (1, stateBus)) << "the page write reads the bus";
    EXPECT_TRUE (has (2, stateBus)) << "the next transfer overwrites it";
    EXPECT_TRUE (has (2, stateLatch0 + 1)) << "latch 1 is written again";
    EXPECT_FALSE (has (3, stateLatch0 + 1)) << "the frame's last write";
    EXPECT_TRUE (has (3, stateAddressSum)) << "the clear to come leaves the dropped add unseen";
    EXPECT_FALSE (has (4, stateAddressSum)) << "the frame ends with the cleared sum";
}

// A whole round of windows, channels 0 to 7 in turn, is one operation; a round
// that skips a channel stays pairs.
TEST (ExecutionPlan, JoinsAWholeRoundOfWindowsOnly)
{
    for (const int skipped : { -1, 5 })
    {
        auto images = test::ControlImages();
        for (int channel = 0; channel < 8; ++channel)
            if (channel != skipped)
            {
                images.window (0, 10 + 2 * channel, test::dac1, channel);
                images.window (0, 10 + 2 * channel, test::dac2, channel);
            }
        const auto program = images.compile();
        ASSERT_NE (program.plan, nullptr);

        const auto text = describePath (*program.plan, 0, 1, 1);
        if (skipped < 0)
            EXPECT_NE (text.find ("DEMUX DAC1 ch0, DEMUX DAC2 ch0, ... DEMUX DAC1 ch7, DEMUX DAC2 ch7"), std::string::npos) << describe (program);
        else
            EXPECT_NE (text.find ("DEMUX DAC1 ch0, DEMUX DAC2 ch0\n"), std::string::npos) << describe (program);
    }
}
} // namespace qvl
