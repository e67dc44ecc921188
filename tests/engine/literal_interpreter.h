/*
 * Steps engine state through a compiled program of micro-operations and writes the panel's words
 * into memory, as a plain reference. runProgram chooses a program half from modeLatch and hands
 * each op to executeOp, which dispatches to one small function per opcode. Those functions share
 * the bus, counter, flags, address sum, delay RAM and the two DAC queues, so the order of ops
 * within a half decides what each op sees. writePanel sets the page words and machine inputs that
 * the ops then read.
 */
#pragma once

// The plain interpreter of a compiled control program, kept as the oracle for
// the engine's fast frame execution: one switch over the micro-operations of
// both halves, one short function per operation, and the panel write as a
// frame sees it. Nothing here is shared with the engine's own frame code.

#include "engine.h"
#include "time_words.h"

#include <algorithm>
#include <cmath>

namespace qvl::literal
{
inline std::int16_t& pageWord (Engine& e, int n)
{
    // The memory holds 128 pages of 16 words each, so page 0x79, word 8 is index 0x798.
    return e.memoryPages[(std::size_t) (((e.page & 0x7F) << 4) | (n & 15))];
}

// An empty or wrongly sized reverb socket reads all ones.
inline std::uint16_t reverbWord (const Engine& e, int step)
{
    const auto& high = e.proms[slotIC3];
    const auto& low = e.proms[slotIC4];

    if (high.size() != 256 || low.size() != 256)
        return 0xFFFF;

    // Each program gets eight words, so program 25 at step 3 reads address 203.
    const auto address = (std::size_t) (((e.reverbProgram * 8) & 0xFF) | (step & 7));
    return (std::uint16_t) ((high[address] << 8) | low[address]);
}

inline void convert (Engine& e)
{
    // Rounds to the nearest of 4096 steps: 0.5 gives 1024, while 1.0 gives 2048 and clips to 2047.
    // clipFlag is set here and never cleared here.
    const double q = std::floor (2048.0 * e.adcHold + 0.5);

    if (q > 2047.0)
    {
        e.adcLatch = 2047;
        e.clipFlag = true;
    }
    else if (q >= -2048.0)
    {
        e.adcLatch = (std::int16_t) q;
    }
    else
    {
        e.adcLatch = -2048;
        e.clipFlag = true;
    }
}

inline void busTransfer (Engine& e, const MicroOp& op)
{
    // The first matching flag wins. With no source flag the bus keeps its previous value.
    if (op.flags & busFromCounter)
        e.bus = (std::uint16_t) e.counter;
    else if (op.flags & busFromPage)
        e.bus = (std::uint16_t) literal::pageWord (e, op.operand);
    else if (op.flags & busFromReverb)
        e.bus = literal::reverbWord (e, op.operand & 7);

    if (op.flags & operandFromBase)
        e.addressOperand = (std::uint16_t) e.baseCounter;
    else if (op.flags & operandFromCounter)
        e.addressOperand = (std::uint16_t) e.counter;
}

inline void addressAdd (Engine& e, const MicroOp& op)
{
    // Bit 2 of the operand skips the add unless auto slide is on.
    if (e.autoSlide || (op.operand & 4) == 0)
        e.addressSum = (std::uint16_t) (e.addressSum + e.addressOperand);
}

inline void limitCompare (Engine& e)
{
    // The limit is half the complement of the bus: a bus of 0xFFF0 gives 7, so the counter turns
    // upward at -7 and downward at 7.
    const int limit = ((~e.bus) & 0xFFFF) >> 1;

    if (! e.slideUp && e.counter <= -limit)
        e.slideUp = true;
    if (e.slideUp && e.counter >= limit)
        e.slideUp = false;
}

inline void dramAccess (Engine& e, const MicroOp& op)
{
    const auto address = (std::uint16_t) (e.addressSum + e.addressOperand);

    // With extra 1 the ADC sample is stored. Otherwise flags 1 or 2 queue the addressed word for
    // DAC queue 0 or 1, and other flags do nothing.
    if (op.extra == 1)
    {
        e.delayRam[address] = e.adcLatch;
    }
    else if (op.flags == 1 || op.flags == 2)
    {
        auto& queue = e.dacFifo[(std::size_t) (op.flags - 1)];
        // The two counts run free and are masked to the 16-word ring only when used.
        queue.words[queue.writeCount & 15] = e.delayRam[address];
        ++queue.writeCount;
    }
}

inline void demuxWindow (Engine& e, const MicroOp& op)
{
    // Flags 1 selects queue 0 and flags 2 selects queue 1. An empty queue leaves the sample hold
    // unchanged.
    const auto dac = (std::size_t) ((op.flags - 1) & 1);
    auto& queue = e.dacFifo[dac];

    if (queue.readCount != queue.writeCount)
    {
        e.sampleHold[dac * 8 + (op.extra & 7)] = queue.words[queue.readCount & 15];
        ++queue.readCount;
    }
}

inline void count (Engine& e, const MicroOp& op)
{
    // Flags 1 loads the bus: always when extra is 0, otherwise only when zeroFlag is set. Flags 2
    // counts down with extra 2, or with extra 1 takes one step in the slide direction when auto
    // slide is on and zeroFlag is set.
    if (op.flags == 1)
    {
        if (op.extra == 0 || e.zeroFlag)
            e.counter = (std::int16_t) e.bus;
    }
    else if (op.flags == 2)
    {
        if (op.extra == 2)
            e.counter = (std::int16_t) (e.counter - 1);
        else if (op.extra == 1 && e.autoSlide && e.zeroFlag)
            e.counter = (std::int16_t) (e.counter + (e.slideUp ? 1 : -1));
    }
}

inline void executeOp (Engine& e, const MicroOp& op)
{
    switch (op.opcode)
    {
        case opFrameCount:   e.baseCounter = (std::int16_t) (e.baseCounter + 1); break;
        case opConvert:      literal::convert (e); break;
        case opBusTransfer:  literal::busTransfer (e, op); break;
        case opPageWrite:    literal::pageWord (e, op.operand) = (std::int16_t) e.bus; break;
        case opAddressClear: e.addressSum = 0; break;
        case opAddressAdd:   literal::addressAdd (e, op); break;
        case opZeroTest:     e.zeroFlag = e.counter == 0; break;
        case opLimitCompare: literal::limitCompare (e); break;
        case opDramAccess:   literal::dramAccess (e, op); break;
        case opLatchWrite:   e.outputLatches[op.operand & 15] = (std::int16_t) e.bus; break;
        case opDemuxWindow:  literal::demuxWindow (e, op); break;
        case opCount:        literal::count (e, op); break;
        case opModeLatch:    e.modeLatch = e.modeSource & 1; break;
        default: break;
    }
}

inline void runOps (Engine& e, const std::vector<MicroOp>& ops, std::size_t begin, std::size_t end)
{
    // End is clamped to the op count, so a latch index past the end runs the rest of the half.
    for (auto i = begin; i < std::min (end, ops.size()); ++i)
        literal::executeOp (e, ops[i]);
}

/** One frame: the steps up to the latch step from the half latched before, the rest from the half it latches. */
inline void runProgram (Engine& e)
{
    const auto& program = e.program;
    const auto before = (std::size_t) (e.modeLatch & 1);
    literal::runOps (e, program.ops[before], 0, (std::size_t) program.latchIndex[before]);

    // Read again because an opModeLatch in the first part can switch halves. Latching 0 then 1
    // runs half 0 up to its latch index, then half 1 from its own latch index.
    const auto after = (std::size_t) (e.modeLatch & 1);
    literal::runOps (e, program.ops[after], (std::size_t) program.latchIndex[after], program.ops[after].size());
}

inline void slew (std::int16_t& stored, std::uint16_t target, bool glide)
{
    const auto current = (std::uint16_t) stored;

    if (! glide || current == target)
    {
        stored = (std::int16_t) target;
        return;
    }

    // The 16-bit difference, read as signed, picks the shorter way round. 0xFFFF toward 0x000F
    // differs by 0x0010, so it steps up to 0x0000. A difference of exactly 0x8000 is negative and
    // steps down.
    const auto difference = (std::int16_t) (std::uint16_t) (target - current);
    stored = (std::int16_t) (std::uint16_t) (current + (difference > 0 ? 1 : -1));
}

inline int reverbProgramFor (const Engine& e, int tens, int units)
{
    const auto& ic81 = e.proms[slotIC81];

    // Without a converter of exactly 32 bytes the decimal number is used, masked to five bits.
    if (ic81.size() != 32)
        return (10 * tens + units) & 0x1F;

    // Tens and the upper unit bits form the address. Tens 2, units 4 reads address 18, and a byte
    // 0xFF gives (31 * 2) & 0x1F = 0x1E.
    const auto address = (std::size_t) ((((tens & 3) * 8) | (units >> 1)) & 0x1F);
    return (((ic81[address] & 0x1F) * 2) | (units & 1)) & 0x1F;
}

/** The panel's words into the page in force, the time words gliding one count per frame in sweep mode. */
inline void writePanel (Engine& e, bool initial)
{
    const auto& panel = e.panel;
    const bool glide = ! initial && panel.sweepEdits;

    for (int tap = 0; tap < 8; ++tap)
        literal::slew (literal::pageWord (e, tap), timeWord (panel.tapTimeMs[(std::size_t) tap]), glide);

    literal::slew (literal::pageWord (e, 8), slideWord (panel.slidePositionMs), glide);
    // The limit and rate words are written outright, and words 12 to 15 are never touched.
    literal::pageWord (e, 9) = (std::int16_t) timeWord (panel.autoLimitMs);
    literal::pageWord (e, 10) = (std::int16_t) rateWord (panel.autoRate);
    literal::slew (literal::pageWord (e, 11), timeWord (panel.echoTimeMs), glide);

    e.autoSlide = panel.autoSlideOn;
    e.modeSource = panel.echoModeOn ? 1 : 0;
    e.reverbProgram = literal::reverbProgramFor (e, panel.reverbTens, panel.reverbUnits);
}
} // namespace qvl::literal
