/*
 * Tests compileControlProms through test::ControlImages, whose five 256-byte images compile into
 * two halves of 128 steps. Each step yields MicroOps in a fixed order, and each half also gets
 * opcode counts, conflict steps and a latch index. Edge-image tests pin the whole op list for
 * all-ones and all-zeros images. The other tests set single lines at single steps and inspect only
 * that step through opsOfStep. sameOps, listing and expectOps compare op lists field by field and
 * print both lists on a mismatch.
 */
#include "tests/engine/test_proms.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qvl
{
namespace
{
using test::ControlImages;

// Compares all five MicroOp fields; the four-iterator std::equal also fails when the lists differ
// in length, so a missing or extra op is caught.
bool sameOps (const std::vector<MicroOp>& a, const std::vector<MicroOp>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const MicroOp& x, const MicroOp& y)
    {
        return x.step == y.step && x.opcode == y.opcode && x.operand == y.operand && x.flags == y.flags && x.extra == y.extra;
    });
}

std::string listing (const std::vector<MicroOp>& ops)
{
    std::string text;
    for (const auto& op : ops)
        text += describe (op) + " [" + std::to_string (op.operand) + "/" + std::to_string (op.flags) + "/"
                + std::to_string (op.extra) + "]\n";
    return text;
}

void expectOps (const std::vector<MicroOp>& actual, const std::vector<MicroOp>& expected)
{
    EXPECT_TRUE (sameOps (actual, expected)) << "compiled:\n" << listing (actual) << "expected:\n" << listing (expected);
}

// Each argument is narrowed to uint8_t, so values must stay within 0 to 255; the steps in these
// tests run from 0 to 127.
MicroOp op (int step, Opcode opcode, int operand = 0, int flags = 0, int extra = 0)
{
    return { (std::uint8_t) step, opcode, (std::uint8_t) operand, (std::uint8_t) flags, (std::uint8_t) extra };
}

// Keeps the compiled order of the half's list, so [0] and back() below mean the first and last op
// emitted for that step.
std::vector<MicroOp> opsOfStep (const ControlProgram& program, int half, int step)
{
    std::vector<MicroOp> ops;
    for (const auto& o : program.ops[(std::size_t) half])
        if (o.step == step)
            ops.push_back (o);
    return ops;
}
} // namespace

TEST (CompilerEdgeImages, AllOnesGivesLoadsComparesAndLatchWritesOnly)
{
    const auto program = ControlImages::filled (0xFF).compile();

    // With every bit at 1, frame count, address add, zero test and the mode latch appear only at
    // step 0, the latch candidate. Every later step repeats just bus transfer, limit compare,
    // latch write and count with operand 15.
    std::vector<MicroOp> expected { op (0, opFrameCount), op (0, opBusTransfer, 15), op (0, opAddressAdd, 15),
                                    op (0, opZeroTest), op (0, opLimitCompare), op (0, opLatchWrite, 15),
                                    op (0, opCount, 15, 1, 1), op (0, opModeLatch) };
    for (int step = 1; step < 128; ++step)
        for (const auto& o : { op (step, opBusTransfer, 15), op (step, opLimitCompare), op (step, opLatchWrite, 15),
                               op (step, opCount, 15, 1, 1) })
            expected.push_back (o);

    // The candidate at step 0 gives latchStep 0, and latchIndex 8 below points just past the eight
    // ops of step 0.
    EXPECT_EQ (program.latchStep, 0);
    EXPECT_EQ (program.busConflicts, 0);

    for (int half = 0; half < 2; ++half)
    {
        SCOPED_TRACE (half);
        expectOps (program.ops[(std::size_t) half], expected);
        EXPECT_TRUE (program.conflictSteps[(std::size_t) half].empty());
        EXPECT_EQ (program.latchIndex[(std::size_t) half], 8);

        const auto& counts = program.opCounts[(std::size_t) half];
        EXPECT_EQ (counts[opBusTransfer], 128);
        EXPECT_EQ (counts[opCount], 128);
        EXPECT_EQ (counts[opAddressAdd], 1);
        EXPECT_EQ (counts[opConvert] + counts[opPageWrite] + counts[opDramAccess] + counts[opDemuxWindow], 0);
    }
}

TEST (CompilerEdgeImages, AllZerosConflictsEverywhereAndWritesEveryStep)
{
    const auto program = ControlImages::filled (0x00).compile();

    // With all zeros, every step gets a bus transfer with flags 31, address clear, page write and
    // DRAM access, and step 0 adds frame count, convert and both windows. No step is a latch
    // candidate, so the mode latch comes last, at step 127.
    std::vector<MicroOp> expected { op (0, opFrameCount), op (0, opConvert), op (0, opBusTransfer, 0, 31),
                                    op (0, opAddressClear), op (0, opPageWrite), op (0, opDramAccess, 0, 1, 1),
                                    op (0, opDemuxWindow, 0, 1, 0), op (0, opDemuxWindow, 0, 2, 0) };
    for (int step = 1; step < 128; ++step)
        for (const auto& o : { op (step, opBusTransfer, 0, 31), op (step, opAddressClear), op (step, opPageWrite),
                               op (step, opDramAccess, 0, 1, 1) })
            expected.push_back (o);
    expected.push_back (op (127, opModeLatch));

    EXPECT_EQ (program.latchStep, 127);
    // One conflict per step in each half gives 128 × 2 = 256.
    EXPECT_EQ (program.busConflicts, 256);

    for (int half = 0; half < 2; ++half)
    {
        SCOPED_TRACE (half);
        expectOps (program.ops[(std::size_t) half], expected);
        EXPECT_EQ (program.conflictSteps[(std::size_t) half].size(), 128u);
        EXPECT_EQ (program.conflictSteps[(std::size_t) half].back(), 127);
        // The latch index covers the whole list: 8 ops at step 0, 4 × 127 = 508 after them and the
        // mode latch, 517 in all.
        EXPECT_EQ (program.latchIndex[(std::size_t) half], (int) expected.size());
        EXPECT_EQ (program.opCounts[(std::size_t) half][opCount], 0);
        EXPECT_EQ (program.opCounts[(std::size_t) half][opDramAccess], 128);
    }
}

TEST (CompilerEdges, HeldLowWindowLineGivesOneWindowAtStepZero)
{
    // Holding window1 low through all of half 0 gives a single window op at step 0 and leaves half
    // 1 without any.
    auto images = ControlImages();
    for (int step = 0; step < 128; ++step)
        images.setLevel (ControlLine::window1, 0, step, false);

    const auto program = images.compile();

    EXPECT_EQ (program.opCounts[0][opDemuxWindow], 1);
    EXPECT_EQ (program.opCounts[1][opDemuxWindow], 0);
    expectOps (opsOfStep (program, 0, 0), { op (0, opFrameCount), op (0, opBusTransfer), op (0, opDemuxWindow, 0, 1, 0) });
}

TEST (CompilerEdges, EdgeStatesRestartInEachHalf)
{
    // Half 0 ends with every edge line in its active state; half 1 starts the same way.
    auto images = ControlImages();
    // Lines are active at steps 0 and 127 and at rest in between, so each half counts two edges
    // per line. If states carried across halves, step 0 of half 1 would follow an active step 127
    // and give no op.
    for (int half = 0; half < 2; ++half)
        for (int step : { 0, 127 })
        {
            images.convert (half, step);
            images.addressAdd (half, step);
            images.zeroTest (half, step);
            images.window (half, step, test::dac1, 3);
            images.window (half, step, test::dac2, 3);
        }

    const auto program = images.compile();

    for (int half = 0; half < 2; ++half)
        for (auto opcode : { opConvert, opAddressAdd, opZeroTest })
            EXPECT_EQ (program.opCounts[(std::size_t) half][opcode], 2) << "half " << half << " opcode " << (int) opcode;
    EXPECT_EQ (program.opCounts[1][opDemuxWindow], 4);
}

TEST (CompilerEdges, LevelLinesFireOnEveryStepEdgeLinesOnlyOnTheirEdge)
{
    auto images = ControlImages();
    // Over steps 10 to 20, the held addressAdd line gives one op and step 30 another, 2 in all.
    // Held convert gives 1, while address clear fires at all 11 steps.
    for (int step = 10; step <= 20; ++step)
    {
        images.setLevel (ControlLine::addressAdd, 0, step, true);  // held high
        images.setLevel (ControlLine::convert, 0, step, false);    // held low
        images.addressClear (0, step);
    }
    images.addressAdd (0, 30);

    const auto program = images.compile();

    EXPECT_EQ (program.opCounts[0][opAddressAdd], 2);
    EXPECT_EQ (program.opCounts[0][opConvert], 1);
    EXPECT_EQ (program.opCounts[0][opAddressClear], 11);
    EXPECT_EQ (opsOfStep (program, 0, 30)[1].opcode, opAddressAdd);
    EXPECT_EQ (opsOfStep (program, 0, 10)[0].opcode, opConvert);
}

TEST (CompilerStep, EmitsOperationsInHardwareOrder)
{
    auto images = ControlImages();
    const int h = 1, s = 40;
    images.latchCandidate (s);
    images.convert (h, s);
    images.pageToBus (h, s, 9);
    images.baseToOperand (h, s);
    images.addressClear (h, s);
    images.addressAdd (h, s);
    images.zeroTest (h, s);
    images.limitCompare (h, s);
    images.setActive (ControlLine::pageWrite, h, s);
    images.setActive (ControlLine::latchWrite, h, s);
    images.dram (h, s, test::dac2);
    images.window (h, s, test::dac1, 6);
    images.window (h, s, test::dac2, 6);
    images.counterLoad (h, s);
    images.setActive (ControlLine::loadOnlyOnZero, h, s);

    const auto program = images.compile();

    // The page value 9 put on the bus reappears as operand of address add, page write, latch
    // write, DRAM access and count. The mode latch closes the step because latchCandidate chose
    // step 40.
    expectOps (opsOfStep (program, h, s),
               { op (s, opConvert), op (s, opBusTransfer, 9, busFromPage | operandFromBase), op (s, opAddressClear),
                 op (s, opAddressAdd, 9), op (s, opZeroTest), op (s, opLimitCompare), op (s, opPageWrite, 9),
                 op (s, opLatchWrite, 9), op (s, opDramAccess, 9, 2, 0), op (s, opDemuxWindow, 0, 1, 6),
                 op (s, opDemuxWindow, 0, 2, 6), op (s, opCount, 9, 1, 1), op (s, opModeLatch) });
}

TEST (CompilerStep, DecodesDacTargetsCountCodesAndBusFlags)
{
    auto images = ControlImages();
    // IC75 bits 0 and 3 -> DAC target
    const std::array<std::pair<std::uint8_t, int>, 4> dacCases { { { 0x00, 1 }, { 0x08, 1 }, { 0x01, 2 }, { 0x09, 0 } } };
    for (int i = 0; i < 4; ++i)
    {
        images.setActive (ControlLine::ramAccess, 0, i);
        // Writes the raw IC75 byte of half 0 step i, so each case checks the DAC decoding of that
        // byte alone.
        images.images[ic75][(std::size_t) i] = dacCases[(std::size_t) i].first;
    }
    for (int code = 1; code <= 3; ++code)
        images.countCode (0, 9 + code, code);
    images.counterLoad (0, 13);
    images.countCode (0, 13, 2);  // a load wins over the count code
    // IC72 bits 0-3 and IC73 bit 7 -> bus flags
    images.counterToBus (0, 20);
    images.reverbToBus (0, 21, 5);
    images.counterToOperand (0, 21);

    const auto program = images.compile();

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (opsOfStep (program, 0, i).back().dac(), dacCases[(std::size_t) i].second) << "IC75 " << (int) dacCases[(std::size_t) i].first;

    EXPECT_EQ (opsOfStep (program, 0, 10).back().countCode(), countSlideStep);
    EXPECT_EQ (opsOfStep (program, 0, 11).back().countCode(), countDown);
    EXPECT_EQ (opsOfStep (program, 0, 12).back().countCode(), countHold);
    EXPECT_TRUE (opsOfStep (program, 0, 12).back().isCountByCode());
    // Step 13 gives a count op with extra 0 instead of count code 2, and steps 10 to 13 make the
    // four count ops.
    expectOps ({ opsOfStep (program, 0, 13).back() }, { op (13, opCount, 0, 1, 0) });
    EXPECT_EQ (program.opCounts[0][opCount], 4);

    EXPECT_EQ (opsOfStep (program, 0, 20)[0].flags, busFromCounter);
    expectOps ({ opsOfStep (program, 0, 21)[0] }, { op (21, opBusTransfer, 5, busFromReverb | operandFromCounter) });
    // Step 21 has two drivers, but one feeds the bus and the other the operand, so no conflict is
    // counted.
    EXPECT_EQ (program.busConflicts, 0);
}

TEST (CompilerLatch, FirstHalfZeroCandidateSetsLatchForBothHalves)
{
    auto images = ControlImages();
    // Only half 0 is searched and the first candidate wins: step 40 sets the latch for both
    // halves, while step 90 and the half 1 line at step 10 are ignored.
    images.setActive (ControlLine::modeLatchStep, 1, 10);  // half 1 is not searched
    images.latchCandidate (40);
    images.latchCandidate (90);

    const auto program = images.compile();

    EXPECT_EQ (program.latchStep, 40);
    for (std::size_t half = 0; half < 2; ++half)
    {
        const auto& ops = program.ops[half];
        // latchIndex points just past the mode latch op, at the first op of step 41.
        const auto index = (std::size_t) program.latchIndex[half];
        ASSERT_GT (index, 0u);
        ASSERT_LT (index, ops.size());
        EXPECT_EQ (ops[index - 1].opcode, opModeLatch);
        EXPECT_EQ (ops[index - 1].step, 40);
        EXPECT_EQ (ops[index].step, 41);
        EXPECT_EQ (program.opCounts[half][opModeLatch], 1);
    }
}

TEST (CompilerLatch, NoCandidateMeansStep127AndWholeListBeforeLatch)
{
    // Without a candidate the latch falls to step 127, so the mode latch closes each list and
    // latchIndex equals its size.
    const auto program = ControlImages().compile();

    EXPECT_EQ (program.latchStep, 127);
    for (std::size_t half = 0; half < 2; ++half)
    {
        EXPECT_EQ (program.latchIndex[half], (int) program.ops[half].size());
        EXPECT_EQ (program.ops[half].back().opcode, opModeLatch);
    }
}

TEST (CompilerImages, RefusesWrongSizesAndResetsTheProgram)
{
    // Each of the five images in turn gets 255, 257 or 0 bytes while the others keep their default
    // size.
    for (std::size_t chip = 0; chip < 5; ++chip)
        for (std::size_t size : { 255u, 257u, 0u })
        {
            auto program = ControlImages::filled (0x00).compile();  // a filled program must be reset
            auto images = ControlImages();
            images.images[chip].resize (size, 0x00);

            EXPECT_FALSE (compileControlProms (program, images.span())) << "chip " << chip << " size " << size;
            EXPECT_TRUE (program.ops[0].empty() && program.ops[1].empty());
            EXPECT_TRUE (program.conflictSteps[0].empty() && program.conflictSteps[1].empty());
            EXPECT_EQ (program.latchStep, -1);
            EXPECT_EQ (program.busConflicts, 0);
            EXPECT_EQ (program.opCounts[0][opBusTransfer], 0);
        }
}

TEST (CompilerImages, RecompilingGivesTheSameProgram)
{
    auto images = ControlImages();
    images.latchCandidate (3);
    images.dram (0, 5, test::dac1);

    // Compiling over a filled program must match a fresh compile in counts, index and listing, so
    // nothing from the earlier compile survives.
    auto program = ControlImages::filled (0x00).compile();
    ASSERT_TRUE (compileControlProms (program, images.span()));
    const auto fresh = images.compile();

    EXPECT_EQ (program.busConflicts, fresh.busConflicts);
    EXPECT_EQ (program.latchIndex, fresh.latchIndex);
    EXPECT_EQ (program.opCounts, fresh.opCounts);
    EXPECT_EQ (describe (program), describe (fresh));
}

TEST (CompilerDescribe, ProgramTextNamesHalvesStepsAndConflicts)
{
    // Steps print as s plus three digits, bus ops name their sources, and DRAM and window ops name
    // their DAC.
    EXPECT_EQ (describe (op (12, opBusTransfer, 3, busFromPage | operandFromBase)), "s012 BUS page[3]->bus base->operand");
    EXPECT_EQ (describe (op (40, opDramAccess, 0, 1, 0)), "s040 DRAM read ->DAC1");
    EXPECT_EQ (describe (op (127, opDemuxWindow, 0, 2, 5)), "s127 DEMUX DAC2 ch5");

    auto images = ControlImages();
    images.pageToBus (1, 12, 3);
    images.counterToBus (1, 12);
    // Page 3 and the counter both drive the bus at half 1 step 12, which shows as counter+page[3]
    // and in the conflict list; each line starts with h and the half number.
    const auto text = describe (images.compile());

    EXPECT_NE (text.find ("latch step 127"), std::string::npos) << text;
    EXPECT_NE (text.find ("h1 s012 BUS counter+page[3]->bus"), std::string::npos) << text;
    EXPECT_NE (text.find ("conflicts at 12"), std::string::npos) << text;
    EXPECT_NE (text.find ("h0 s000 FRAME"), std::string::npos) << text;
}
} // namespace qvl
