/*
 * Tests the engine's datapath operations one at a time on a bare Engine, then whole frames
 * compiled from control images. The fixture builds each operation from an opcode and three byte
 * fields and passes it to executeOp. Each test sets the registers an operation reads, runs it, and
 * checks the registers, memories and queues it writes. The later tests compile images with
 * engineWith, reset the machine and drive runProgram, checking how the mode latch, the delay RAM
 * and the frame counter behave across frames.
 */
#include "tests/engine/test_proms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvl
{
namespace
{
using test::ControlImages;

class DatapathOps : public ::testing::Test
{
protected:
    // Operand, flags and extra are cast to bytes, so only their low 8 bits reach the operation;
    // its first field is always 0 here.
    void run (Opcode opcode, int operand = 0, int flags = 0, int extra = 0)
    {
        executeOp (*engine, { 0, opcode, (std::uint8_t) operand, (std::uint8_t) flags, (std::uint8_t) extra });
    }

    // Each test gets a fresh default Engine with no PROMs compiled and no reset run.
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
};

// Compiles the images into a new engine and resets it, so frame tests start from the reset
// register state rather than the default one.
std::unique_ptr<Engine> engineWith (const ControlImages& images)
{
    auto engine = test::compiledEngine (images);
    resetMachine (*engine);
    return engine;
}
} // namespace

TEST_F (DatapathOps, ConverterRoundsHalfUpAndClampsTo12Bits)
{
    struct Case { double hold; int latch; bool clip; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The hold is scaled by 2048, rounded half up and clamped to -2048..2047. So 2047.5/2048
    // rounds to 2048 and clips to 2047, while the value just below it rounds cleanly to 2047. Both
    // -0.5/2048 (to 0) and -2048.5/2048 (to -2048) round up and stay in range. NaN gives -2048
    // with clip.
    for (const auto& c : std::initializer_list<Case> {
             { 1.0, 2047, true }, { -1.0, -2048, false }, { 0.0, 0, false },
             { std::nextafter (2047.5 / 2048.0, 0.0), 2047, false }, { 2047.5 / 2048.0, 2047, true },
             { -2048.5 / 2048.0, -2048, false }, { -2049.0 / 2048.0, -2048, true },
             { 0.5 / 2048.0, 1, false }, { -0.5 / 2048.0, 0, false }, { -0.75 / 2048.0, -1, false },
             { 1.0e300, 2047, true }, { -1.0e300, -2048, true }, { nan, -2048, true } })
    {
        engine->adcHold = c.hold;
        // The clip flag is sticky, so each case clears it first to see only its own conversion.
        engine->clipFlag = false;
        run (opConvert);
        EXPECT_EQ (engine->adcLatch, c.latch) << c.hold;
        EXPECT_EQ (engine->clipFlag, c.clip) << c.hold;
    }

    engine->clipFlag = true;
    engine->adcHold = 0.0;
    run (opConvert);
    EXPECT_TRUE (engine->clipFlag) << "a later clean conversion must not clear the frame's clip";
}

TEST_F (DatapathOps, BusSourcesFollowPriority)
{
    // IC3 gives the high byte and IC4 the low byte of a reverb word; filled with a and 255 - a,
    // address 43 reads 0x2B and 0xD4.
    engine->proms[slotIC3].resize (256);
    engine->proms[slotIC4].resize (256);
    for (std::size_t a = 0; a < 256; ++a)
    {
        engine->proms[slotIC3][a] = (std::uint8_t) a;
        engine->proms[slotIC4][a] = (std::uint8_t) (255 - a);
    }
    engine->reverbProgram = 5;
    engine->page = 0x23;
    engine->counter = 0x1111;
    engine->baseCounter = -2;
    pageWord (*engine, 11) = 0x2222;

    struct Case { int flags; std::uint16_t bus; std::uint16_t operand; };
    // On the bus the counter ranks over a page word, and a page word over reverb. On the operand
    // the base counter ranks over the counter. With no flag set both keep 0x5555 and 0x7777, and
    // base -2 lands as 0xFFFE.
    for (const auto& c : std::initializer_list<Case> {
             { 0, 0x5555, 0x7777 }, { busFromPage, 0x2222, 0x7777 }, { busFromReverb, 0x2BD4, 0x7777 },
             { busFromCounter, 0x1111, 0x7777 }, { busFromPage | busFromReverb, 0x2222, 0x7777 },
             { busFromPage | busFromCounter, 0x1111, 0x7777 }, { operandFromBase, 0x5555, 0xFFFE },
             { operandFromCounter, 0x5555, 0x1111 }, { operandFromBase | operandFromCounter, 0x5555, 0xFFFE } })
    {
        engine->bus = 0x5555;
        engine->addressOperand = 0x7777;
        run (opBusTransfer, 11, c.flags);  // reverb step 11 AND 7 = 3: address 5 x 8 + 3 = 43
        EXPECT_EQ (engine->bus, c.bus) << "flags " << c.flags;
        EXPECT_EQ (engine->addressOperand, c.operand) << "flags " << c.flags;
    }
}

TEST_F (DatapathOps, PageAndReverbAddressesAreMasked)
{
    engine->page = 0x179;  // only the low 7 bits select the page
    pageWord (*engine, 17) = 42;
    // Word 17 is word 1 of the page, so only the low 4 bits of the word number count.
    EXPECT_EQ (engine->memoryPages[0x79 * 16 + 1], 42);

    engine->bus = 0xBEEF;
    run (opPageWrite, 12);
    EXPECT_EQ (engine->memoryPages[0x79 * 16 + 12], (std::int16_t) 0xBEEF);

    EXPECT_EQ (reverbWord (*engine, 0), 0xFFFF) << "an empty reverb socket reads all ones";
    engine->proms[slotIC3].assign (256, 0);
    engine->proms[slotIC4].assign (256, 0);
    engine->proms[slotIC3][255] = 0x12;
    engine->proms[slotIC4][255] = 0x34;
    engine->reverbProgram = 31;
    // Program 31 step 7 addresses 31 x 8 + 7 = 255, the last byte; step 15 masks to 7 and reads
    // the same word.
    EXPECT_EQ (reverbWord (*engine, 7), 0x1234);
    EXPECT_EQ (reverbWord (*engine, 15), 0x1234);
}

TEST_F (DatapathOps, DelayAddressWrapsAt16Bits)
{
    // The access address is sum plus operand wrapped to 16 bits: 0xFFF0 + 0x0020 is 0x10010, so
    // the write (extra 1) puts the converter latch at word 0x10.
    engine->addressSum = 0xFFF0;
    engine->addressOperand = 0x0020;
    engine->adcLatch = -77;
    run (opDramAccess, 0, 0, 1);
    EXPECT_EQ (engine->delayRam[0x10], -77);

    // The add keeps the sum to 16 bits too, leaving 0x0010.
    run (opAddressAdd);
    EXPECT_EQ (engine->addressSum, 0x0010);
    run (opDramAccess, 0, 1, 0);  // 0x10 + 0x20
    // After the clear the address is the operand alone, 0x10, which reads back -77; the read at
    // 0x30 found 0, so the DAC1 queue holds 0 then -77 in write order.
    run (opAddressClear);
    engine->addressOperand = 0x10;
    run (opDramAccess, 0, 1, 0);
    EXPECT_EQ (engine->dacFifo[0].writeCount, 2u);
    EXPECT_EQ (engine->dacFifo[0].words[0], 0);
    EXPECT_EQ (engine->dacFifo[0].words[1], -77);
}

TEST_F (DatapathOps, BaseCounterWrapsAfter65536Frames)
{
    int wraps = 0;
    // From zero, 65536 frame counts pass 32767 exactly once and end back at 0.
    for (int frame = 0; frame < 65536; ++frame)
    {
        const auto before = engine->baseCounter;
        run (opFrameCount);
        if (before == 32767)
        {
            EXPECT_EQ (engine->baseCounter, -32768);
            ++wraps;
        }
    }
    EXPECT_EQ (wraps, 1);
    EXPECT_EQ (engine->baseCounter, 0);
}

TEST_F (DatapathOps, QueuesFeedHeldOutputsAndUnderrunHolds)
{
    engine->delayRam[5] = 300;
    engine->addressOperand = 5;
    // The flags choose the queue a read feeds: 1 for DAC1, 2 for DAC2, 0 for none.
    run (opDramAccess, 0, 2, 0);
    run (opDemuxWindow, 0, 2, 13);  // channel 13 AND 7 = 5 of DAC2
    // DAC2's channel 5 lands in hold 13, eight past the DAC1 holds.
    EXPECT_EQ (engine->sampleHold[13], 300);

    // A window on an empty queue leaves its hold as it was rather than writing zero.
    run (opDemuxWindow, 0, 2, 5);
    EXPECT_EQ (engine->sampleHold[13], 300) << "empty queue";
    run (opDemuxWindow, 0, 1, 5);
    EXPECT_EQ (engine->sampleHold[5], 0) << "DAC1 queue never filled";

    run (opDramAccess, 0, 0, 0);  // a read to no DAC queues nothing
    EXPECT_EQ (engine->dacFifo[0].writeCount + engine->dacFifo[1].writeCount, 1u);
}

TEST_F (DatapathOps, QueueOverrunOverwritesTheOldestUnreadWord)
{
    // Seventeen reads into the DAC1 queue with no window between them.
    for (int i = 0; i < 17; ++i)
    {
        engine->delayRam[(std::size_t) i] = (std::int16_t) (100 + i);
        engine->addressOperand = (std::uint16_t) i;
        run (opDramAccess, 0, 1, 0);
    }
    // The seventeenth word took the first word's slot, so the first window reads 116 and the
    // second still finds 101.
    run (opDemuxWindow, 0, 1, 0);
    EXPECT_EQ (engine->sampleHold[0], 116);
    run (opDemuxWindow, 0, 1, 1);
    EXPECT_EQ (engine->sampleHold[1], 101);
}

TEST_F (DatapathOps, AddressAddIsGatedByOperandBit2AndAutoSlide)
{
    struct Case { bool autoSlide; int operand; std::uint16_t sum; };
    // The add runs when bit 2 of the operand is clear (0 and 11) or auto slide is on; operands 4
    // and 15 have bit 2 set and leave the sum at 0.
    for (const auto& c : std::initializer_list<Case> { { false, 0, 0x100 }, { false, 4, 0 }, { false, 15, 0 },
                                                       { false, 11, 0x100 }, { true, 4, 0x100 }, { true, 0, 0x100 } })
    {
        engine->autoSlide = c.autoSlide;
        engine->addressSum = 0;
        engine->addressOperand = 0x100;
        run (opAddressAdd, c.operand);
        EXPECT_EQ (engine->addressSum, c.sum) << "auto " << c.autoSlide << " operand " << c.operand;
    }
}

TEST_F (DatapathOps, AutoSlideTurnsAtPlusMinusLimit)
{
    engine->bus = 0xFFEB;  // swing 20 frames: lim 10
    engine->slideUp = false;
    engine->autoSlide = true;
    engine->zeroFlag = true;

    std::vector<int> turns;
    bool up = engine->slideUp;
    // Each pass compares against the limit, then takes one slide step. A turn is recorded at the
    // counter value where the compare flips direction: ten steps from 0 down to -10, twenty up to
    // 10, then twenty down to -10.
    for (int i = 0; i < 70; ++i)
    {
        run (opLimitCompare);
        if (engine->slideUp != up)
            turns.push_back (engine->counter);
        up = engine->slideUp;
        run (opCount, 0, 2, 1);
        ASSERT_LE (std::abs (engine->counter), 10);
    }
    // The last twenty steps climb back to 10 with no compare after them, so only three turns.
    EXPECT_EQ (turns, (std::vector<int> { -10, 10, -10 }));

    engine->zeroFlag = false;
    const auto held = engine->counter;
    run (opCount, 0, 2, 1);
    EXPECT_EQ (engine->counter, held) << "the slide step needs the zero flag";
    engine->zeroFlag = true;
    engine->autoSlide = false;
    run (opCount, 0, 2, 1);
    EXPECT_EQ (engine->counter, held) << "the slide step needs auto slide";
}

TEST_F (DatapathOps, CounterLoadsCountsAndTestsZero)
{
    // Flags 1 load the counter from the bus, and extra 1 makes the load wait for the zero flag.
    // Flags 2 count, with extra 1 to slide, 2 to count down and 3 to hold.
    engine->bus = 0x8000;
    engine->counter = 1;
    run (opZeroTest);
    EXPECT_FALSE (engine->zeroFlag);
    run (opCount, 0, 1, 1);
    EXPECT_EQ (engine->counter, 1) << "conditional load without zero flag";
    run (opCount, 0, 1, 0);
    EXPECT_EQ (engine->counter, -32768);
    run (opCount, 0, 2, 2);
    EXPECT_EQ (engine->counter, 32767) << "count down wraps";
    run (opCount, 0, 2, 3);
    EXPECT_EQ (engine->counter, 32767);

    engine->counter = 0;
    run (opZeroTest);
    EXPECT_TRUE (engine->zeroFlag);
    engine->bus = 7;
    // The zero test on a zero counter set the flag, so the conditional load now takes the bus
    // value 7.
    run (opCount, 0, 1, 1);
    EXPECT_EQ (engine->counter, 7);

    run (opLatchWrite, 9);
    EXPECT_EQ (engine->outputLatches[9], 7);
}

TEST_F (DatapathOps, ModeLatchTakesTheLowBitOfItsSource)
{
    for (const auto& [source, latched] : std::initializer_list<std::pair<int, int>> { { 1, 1 }, { 0, 0 }, { 3, 1 }, { 2, 0 } })
    {
        // Starts the latch at the opposite value so each case shows a change.
        engine->modeLatch = 1 - latched;
        engine->modeSource = source;
        run (opModeLatch);
        EXPECT_EQ (engine->modeLatch, latched) << "source " << source;
    }
}

TEST (DatapathMachine, ResetClearsRegistersButKeepsPanelInputsAndLatches)
{
    auto engine = std::make_unique<Engine>();
    engine->page = 0x42;
    engine->reverbProgram = 17;
    engine->autoSlide = true;
    engine->modeSource = 1;
    engine->baseCounter = 99;
    engine->counter = -3;
    engine->bus = 5;
    engine->slideUp = false;
    engine->zeroFlag = true;
    engine->delayRam[65535] = 12;
    engine->adcHold = 0.3;
    engine->clipFlag = true;
    engine->dacFifo[1].writeCount = 4;
    engine->sampleHold[15] = 8;
    engine->outputLatches[3] = 6;
    for (int n = 12; n < 16; ++n)
        engine->memoryPages[(std::size_t) (0x77 * 16 + n)] = (std::int16_t) n;

    // Reset keeps the page, reverb program, auto slide and output latches. It clears the running
    // registers, delay RAM, converter, queues and holds, and sets slideUp.
    resetMachine (*engine);

    EXPECT_EQ (engine->modeLatch, 1);
    EXPECT_EQ (engine->page, 0x42);
    EXPECT_EQ (engine->reverbProgram, 17);
    EXPECT_TRUE (engine->autoSlide);
    EXPECT_EQ (engine->outputLatches[3], 6);
    EXPECT_EQ (engine->baseCounter, 0);
    EXPECT_EQ (engine->counter, 0);
    EXPECT_EQ (engine->bus, 0);
    EXPECT_TRUE (engine->slideUp);
    EXPECT_FALSE (engine->zeroFlag);
    EXPECT_EQ (engine->delayRam[65535], 0);
    EXPECT_EQ (engine->adcHold, 0.0);
    EXPECT_FALSE (engine->clipFlag);
    EXPECT_EQ (engine->dacFifo[1].writeCount, 0u);
    EXPECT_EQ (engine->sampleHold[15], 0);
    // In page 0x77, which is not the selected page 0x42, words 12 and 13 survive the reset while
    // 14 and 15 are cleared.
    EXPECT_EQ (engine->memoryPages[0x77 * 16 + 12], 12);
    EXPECT_EQ (engine->memoryPages[0x77 * 16 + 13], 13);
    EXPECT_EQ (engine->memoryPages[0x77 * 16 + 14], 0);
    EXPECT_EQ (engine->memoryPages[0x77 * 16 + 15], 0);
}

TEST (DatapathFrames, ModeChangeSwitchesHalvesAtTheLatchStep)
{
    auto images = ControlImages();
    // The mode latch takes its source at step 50. Each half moves page word 12 onto the bus and
    // writes it to a latch at step 10 and at step 60, naming the half by the latch number.
    images.latchCandidate (50);
    for (int half = 0; half < 2; ++half)
    {
        images.pageToBus (half, 5, 12);
        images.latchWrite (half, 10, 3 + half);  // before the latch: latch 3 from half 0, 4 from half 1
        images.latchWrite (half, 60, 1 + half);  // after the latch: latch 1 from half 0, 2 from half 1
    }
    auto engine = engineWith (images);
    pageWord (*engine, 12) = 0x1234;

    // Clears the latches, runs one frame and lists which of latches 1 to 4 got 0x1234; "13" means
    // half 0 ran both writes.
    const auto frameWrites = [&engine]
    {
        engine->outputLatches.fill (0);
        runProgram (*engine);
        std::string written;
        for (int n = 1; n <= 4; ++n)
            if (engine->outputLatches[(std::size_t) n] == 0x1234)
                written += std::to_string (n);
        return written;
    };

    EXPECT_EQ (frameWrites(), "13");
    engine->panel.echoModeOn = true;
    writePanel (*engine, false);
    // The frame of the change runs half 0 before step 50 and half 1 after it, giving latches 3
    // then 2; the next frame is half 1 throughout.
    EXPECT_EQ (frameWrites(), "23") << describe (engine->program);
    EXPECT_EQ (frameWrites(), "24");
    engine->panel.echoModeOn = false;
    writePanel (*engine, false);
    // Switching back reverses it: half 1 before the latch step, half 0 after.
    EXPECT_EQ (frameWrites(), "14");
    EXPECT_EQ (frameWrites(), "13");
}

TEST (DatapathFrames, WrittenSampleReturnsAfterTheTapDelay)
{
    const auto images = test::tapOneDelayLine();

    for (int frames : { 1, 40, 1000, 65535 })
    {
        // Each tap length gets a freshly compiled and reset engine, so delay RAM and counters
        // start clean.
        auto engine = engineWith (images);
        engine->panel.tapTimeMs[0] = frames / 40.0;
        writePanel (*engine, true);  // ones' complement of n frames: the read lands n + 1 frames back

        int arrival = -1;
        // The loop allows two frames past the expected arrival and stops at the first nonzero
        // hold.
        for (int frame = 0; frame <= frames + 2 && arrival < 0; ++frame)
        {
            // Only frame 0 carries a signal; 0.5 converts to 1024, the value that must come back.
            engine->adcHold = frame == 0 ? 0.5 : 0.0;
            runProgram (*engine);
            if (engine->sampleHold[0] != 0)
            {
                arrival = frame;
                EXPECT_EQ (engine->sampleHold[0], 1024);
            }
        }
        // For 65535 frames the expected arrival wraps to 0: the read lands 65536 words back, on
        // the word the same frame wrote.
        EXPECT_EQ (arrival, (frames + 1) % 65536) << frames << " frames\n" << describe (engine->program);
    }
}

TEST (DatapathFrames, FrameCountRunsOncePerFrameWhateverTheLatch)
{
    auto images = ControlImages();
    // With the latch step at step 0 and source 1, three frames must still raise the base counter
    // by exactly 3.
    images.latchCandidate (0);
    auto engine = engineWith (images);
    engine->modeSource = 1;

    for (int frame = 0; frame < 3; ++frame)
        runProgram (*engine);

    EXPECT_EQ (engine->baseCounter, 3);
    EXPECT_EQ (engine->modeLatch, 1);
}
} // namespace qvl
