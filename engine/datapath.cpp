#include "engine/execution_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The unit's 16-bit datapath: bus latch, up/down counter, address adder, a
// 12-bit converter into the 64K-word delay memory, and two DAC queues feeding
// the demultiplexer. Every index is masked, so no PROM contents can reach
// outside the state.
//
// executeOp is the reference interpreter: one micro-operation at a time, each
// written as plainly as the hardware does it. Frames run from the execution plan
// (plan_runner.cpp); the tests prove the plan against this, bit for bit.

namespace qvl
{
namespace
{
constexpr std::size_t reverbPromSize = 256;

void frameCount (Engine& e)
{
    e.baseCounter = (std::int16_t) (e.baseCounter + 1);
}

// 12-bit converter: full scale +-1.0 maps to -2048..2047; anything outside, NaN included, clamps and flags.
void convert (Engine& e)
{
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

// Bus drivers in priority order counter, page word, reverb word; operand base counter before counter.
void busTransfer (Engine& e, const MicroOp& op)
{
    if (op.selects (busFromCounter))
        e.bus = (std::uint16_t) e.counter;
    else if (op.selects (busFromPage))
        e.bus = (std::uint16_t) pageWord (e, op.pageWordIndex());
    else if (op.selects (busFromReverb))
        e.bus = reverbWord (e, op.reverbStep());

    if (op.selects (operandFromBase))
        e.addressOperand = (std::uint16_t) e.baseCounter;
    else if (op.selects (operandFromCounter))
        e.addressOperand = (std::uint16_t) e.counter;
}

void pageWrite (Engine& e, const MicroOp& op)
{
    pageWord (e, op.pageWordIndex()) = (std::int16_t) e.bus;
}

void addressClear (Engine& e)
{
    e.addressSum = 0;
}

void addressAdd (Engine& e, const MicroOp& op)
{
    if (e.autoSlide || ! op.addGatedByAutoSlide())
        e.addressSum = (std::uint16_t) (e.addressSum + e.addressOperand);
}

void zeroTest (Engine& e)
{
    e.zeroFlag = e.counter == 0;
}

// The limit word is the ones' complement of the full swing; the counter turns at -swing/2 and +swing/2.
void limitCompare (Engine& e)
{
    const int limit = ((~e.bus) & 0xFFFF) >> 1;

    if (! e.slideUp && e.counter <= -limit)
        e.slideUp = true;
    if (e.slideUp && e.counter >= limit)
        e.slideUp = false;
}

void dramAccess (Engine& e, const MicroOp& op)
{
    const auto address = (std::uint16_t) (e.addressSum + e.addressOperand);

    if (op.isRamWrite())
    {
        e.delayRam[address] = e.adcLatch;
    }
    else if (op.readsForDac())
    {
        auto& queue = e.dacFifo[(std::size_t) op.dacQueue()];
        queue.words[queue.writeCount & 15] = e.delayRam[address];
        ++queue.writeCount;
    }
}

void latchWrite (Engine& e, const MicroOp& op)
{
    e.outputLatches[(std::size_t) op.outputLatch()] = (std::int16_t) e.bus;
}

// An empty queue leaves the held output as it was.
void demuxWindow (Engine& e, const MicroOp& op)
{
    const auto dac = (std::size_t) op.dacQueue();
    auto& queue = e.dacFifo[dac];

    if (queue.readCount != queue.writeCount)
    {
        e.sampleHold[dac * 8 + (std::size_t) op.channel()] = queue.words[queue.readCount & 15];
        ++queue.readCount;
    }
}

void slideStep (Engine& e)
{
    if (e.autoSlide && e.zeroFlag)
        e.counter = (std::int16_t) (e.counter + (e.slideUp ? 1 : -1));
}

void count (Engine& e, const MicroOp& op)
{
    if (op.isLoad())
    {
        if (! op.loadsOnlyOnZero() || e.zeroFlag)
            e.counter = (std::int16_t) e.bus;
    }
    else if (op.isCountByCode())
    {
        if (op.countCode() == countDown)
            e.counter = (std::int16_t) (e.counter - 1);
        else if (op.countCode() == countSlideStep)
            slideStep (e);
    }
}

void modeLatch (Engine& e)
{
    e.modeLatch = e.modeSource & 1;
}

void runOps (Engine& engine, const std::vector<MicroOp>& ops, std::size_t begin, std::size_t end)
{
    for (auto i = begin; i < std::min (end, ops.size()); ++i)
        executeOp (engine, ops[i]);
}
} // namespace

// An empty or wrongly sized reverb socket reads all ones.
ReverbBytes reverbBytes (const PromSet& images, int program)
{
    static constexpr std::array<std::uint8_t, 8> allOnes { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    const auto& high = images[slotIC3];
    const auto& low = images[slotIC4];

    if (high.size() != reverbPromSize || low.size() != reverbPromSize)
        return { allOnes.data(), allOnes.data() };

    const auto start = (std::size_t) ((program * 8) & 0xFF);
    return { high.data() + start, low.data() + start };
}

ReverbBytes reverbBytes (const Engine& engine)
{
    return reverbBytes (engine.proms, engine.reverbProgram);
}

std::uint16_t reverbWord (const Engine& engine, int step)
{
    return reverbBytes (engine).word (step);
}

// The low and the high bytes interleaved, which on a little-endian machine is the words in order.
ReverbWords reverbWords (const Engine& engine)
{
    const auto bytes = reverbBytes (engine);
    ReverbWords words;
    using Bytes8 = std::uint8_t __attribute__ ((vector_size (8)));
    using Bytes16 = std::uint8_t __attribute__ ((vector_size (16)));
    static_assert (std::endian::native == std::endian::little);
    Bytes8 high, low;
    std::memcpy (&high, bytes.high, sizeof (high));
    std::memcpy (&low, bytes.low, sizeof (low));
    const Bytes16 interleaved = __builtin_shufflevector (low, high, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    static_assert (sizeof (interleaved) == sizeof (words));
    std::memcpy (words.data(), &interleaved, sizeof (words));
    return words;
}

void executeOp (Engine& engine, const MicroOp& op)
{
    switch (op.opcode)
    {
        case opFrameCount:   frameCount (engine); break;
        case opConvert:      convert (engine); break;
        case opBusTransfer:  busTransfer (engine, op); break;
        case opPageWrite:    pageWrite (engine, op); break;
        case opAddressClear: addressClear (engine); break;
        case opAddressAdd:   addressAdd (engine, op); break;
        case opZeroTest:     zeroTest (engine); break;
        case opLimitCompare: limitCompare (engine); break;
        case opDramAccess:   dramAccess (engine, op); break;
        case opLatchWrite:   latchWrite (engine, op); break;
        case opDemuxWindow:  demuxWindow (engine, op); break;
        case opCount:        count (engine, op); break;
        case opModeLatch:    modeLatch (engine); break;
        default: break;
    }
}

void runProgram (Engine& engine)
{
    runProgram (engine, reverbWords (engine));
}

void runProgram (Engine& engine, const ReverbWords& reverb)
{
    if (engine.program.plan != nullptr)
        runPlan (engine, *engine.program.plan, reverb);
    else
        runOpByOp (engine);
}

// The mode latch drives PROM address bit 7: steps up to the latch step run from the
// half latched before it, the rest from the half it latches.
void runOpByOp (Engine& engine)
{
    const auto& program = engine.program;
    const auto before = (std::size_t) (engine.modeLatch & 1);
    runOps (engine, program.ops[before], 0, (std::size_t) program.latchIndex[before]);

    const auto after = (std::size_t) (engine.modeLatch & 1);
    runOps (engine, program.ops[after], (std::size_t) program.latchIndex[after], program.ops[after].size());
}

// Registers, converters, queues and held outputs start cleared; the output latches
// and the panel-driven inputs keep their values.
void resetMachine (Engine& engine)
{
    engine.modeLatch = engine.modeSource;
    engine.baseCounter = 0;
    engine.addressSum = 0;
    engine.counter = 0;
    engine.bus = 0;
    engine.addressOperand = 0;
    engine.zeroFlag = false;
    engine.slideUp = true;
    engine.delayRam.fill (0);
    engine.adcLatch = 0;
    engine.adcHold = 0.0;
    engine.clipFlag = false;
    engine.dacFifo = {};
    engine.sampleHold.fill (0);

    for (std::size_t p = 0; p < 128; ++p)
    {
        engine.memoryPages[p * 16 + 14] = 0;
        engine.memoryPages[p * 16 + 15] = 0;
    }
}
} // namespace qvl
