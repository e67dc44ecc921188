#include "engine/execution_plan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

// One frame run from the execution plan by threaded dispatch. The registers, and
// the counts of the two DAC queues, live in locals for the length of the frame,
// so that the memories written on the way (pages, delay memory, queue words)
// cannot force them out to the record; they go back at the end.

namespace qvl
{
namespace
{
struct Registers
{
    std::int16_t baseCounter, counter, adcLatch;
    std::uint16_t addressSum, bus, addressOperand;
    bool zeroFlag, slideUp, clipFlag;
    std::array<std::uint32_t, 2> reads, writes;  // DAC queue counts, always indexed by a constant
};

/** What a frame reads but never changes, and where it writes. */
struct Machine
{
    Engine& e;
    std::int16_t* page;
    ReverbWords reverbWords;
    bool autoSlide;
};

Registers loadRegisters (const Engine& e)
{
    const auto& q = e.dacFifo;
    return { e.baseCounter, e.counter, e.adcLatch, e.addressSum, e.bus, e.addressOperand, e.zeroFlag, e.slideUp, e.clipFlag,
             { q[0].readCount, q[1].readCount }, { q[0].writeCount, q[1].writeCount } };
}

void storeRegisters (Engine& e, const Registers& r)
{
    e.baseCounter = r.baseCounter;
    e.counter = r.counter;
    e.adcLatch = r.adcLatch;
    e.addressSum = r.addressSum;
    e.bus = r.bus;
    e.addressOperand = r.addressOperand;
    e.zeroFlag = r.zeroFlag;
    e.slideUp = r.slideUp;
    e.clipFlag = r.clipFlag;

    for (std::size_t dac = 0; dac < 2; ++dac)
    {
        e.dacFifo[dac].readCount = r.reads[dac];
        e.dacFifo[dac].writeCount = r.writes[dac];
    }
}

// 12-bit converter: full scale +-1.0 maps to -2048..2047; anything outside, NaN included, clamps and flags.
// The bounds are tested before rounding, where floor (x) > 2047 is x >= 2048 and floor (x) >= -2048 is
// x >= -2048; in between, the floor is the truncation, one less for a negative fraction.
void convert (Registers& r, double hold)
{
    const double x = 2048.0 * hold + 0.5;

    if (x >= 2048.0)
    {
        r.adcLatch = 2047;
        r.clipFlag = true;
    }
    else if (x >= -2048.0)
    {
        const auto truncated = (int) x;
        r.adcLatch = (std::int16_t) (truncated - (x < truncated ? 1 : 0));
    }
    else
    {
        r.adcLatch = -2048;
        r.clipFlag = true;
    }
}

// Turns up at the lower limit, then down at the upper one; written without
// branches, which a frame's many compares would often mispredict.
void limitCompare (Registers& r)
{
    const int limit = ((~r.bus) & 0xFFFF) >> 1;
    const bool up = r.slideUp | (r.counter <= -limit);
    r.slideUp = up & (r.counter < limit);
}

std::uint16_t dramAddress (const Registers& r)
{
    return (std::uint16_t) (r.addressSum + r.addressOperand);
}

template <std::size_t dac>
void dramRead (Engine& e, Registers& r)
{
    e.dacFifo[dac].words[r.writes[dac] & 15] = e.delayRam[dramAddress (r)];
    ++r.writes[dac];
}

// An empty queue leaves the held output as it was. The lowering has masked the channel.
template <std::size_t dac>
void window (Engine& e, Registers& r, int channel)
{
    if (r.reads[dac] != r.writes[dac])
    {
        e.sampleHold[dac * 8 + (std::size_t) channel] = e.dacFifo[dac].words[r.reads[dac] & 15];
        ++r.reads[dac];
    }
}

// Channels 0 to 7 in turn: each window takes the next word while the queue has one.
// The two queues are apart, so each can run its round at once; a full round that
// does not wrap round the queue is one copy.
template <std::size_t dac>
void sweep (Engine& e, Registers& r)
{
    const auto taken = std::min<std::uint32_t> (r.writes[dac] - r.reads[dac], 8);
    const auto first = r.reads[dac] & 15;
    auto* const held = &e.sampleHold[dac * 8];
    const auto& words = e.dacFifo[dac].words;

    if (taken == 8 && first <= 8)
        std::memcpy (held, &words[first], 8 * sizeof (std::int16_t));
    else
        for (std::uint32_t channel = 0; channel < taken; ++channel)
            held[channel] = words[(first + channel) & 15];

    r.reads[dac] += taken;
}

void slideStep (Registers& r, bool autoSlide)
{
    if (autoSlide && r.zeroFlag)
        r.counter = (std::int16_t) (r.counter + (r.slideUp ? 1 : -1));
}

void busFromPage (Registers& r, const Machine& m, int word)   { r.bus = (std::uint16_t) m.page[word]; }
void busFromReverb (Registers& r, const Machine& m, int step) { r.bus = m.reverbWords[(std::size_t) step]; }  // step masked by the lowering
void operandFromCounter (Registers& r)                        { r.addressOperand = (std::uint16_t) r.counter; }
void latch (const Machine& m, const Registers& r, int n)      { m.e.outputLatches[(std::size_t) n] = (std::int16_t) r.bus; }
void load (Registers& r)                                      { r.counter = (std::int16_t) r.bus; }

// Threaded dispatch: every operation jumps straight to the next one's code
// (labels as values, a GCC and Clang extension), whose address it holds. A joined
// operation runs its parts in their order. With no machine it runs nothing and
// hands out the codes' addresses, by plan code.
const void* const* runOps (const Machine* machine, const ThreadedOp* op)
{
    static const void* const code[] {
        &&end, &&frameCount, &&convertHold, &&busCounter, &&busPage, &&busReverb, &&operandBase,
        &&operandCounter, &&pageWrite, &&addressClear, &&addressAdd, &&addressAddIfAuto, &&zeroTest,
        &&limit, &&dramWrite, &&dramRead1, &&dramRead2, &&latchWrite, &&window1, &&window2, &&countLoad,
        &&countLoadIfZero, &&countDown, &&slide, &&modeLatch,
        &&latchedPageRead1, &&latchedPageRead2, &&pageRead1, &&pageRead2, &&reverbRead1, &&reverbRead2,
        &&readAtCounter1, &&readAtCounter2, &&loadPage, &&latchPage, &&storeCounter, &&windowPair,
        &&windowSweep
    };
    static_assert (std::size (code) == planCodeCount);

    if (machine == nullptr)
        return code;

    const auto& m = *machine;
    auto& e = m.e;
    auto r = loadRegisters (e);

#define NEXT goto* (++op)->code
    goto* op->code;

frameCount:       r.baseCounter = (std::int16_t) (r.baseCounter + 1); NEXT;
convertHold:      convert (r, e.adcHold); NEXT;
busCounter:       r.bus = (std::uint16_t) r.counter; NEXT;
busPage:          busFromPage (r, m, op->a); NEXT;
busReverb:        busFromReverb (r, m, op->a); NEXT;
operandBase:      r.addressOperand = (std::uint16_t) r.baseCounter; NEXT;
operandCounter:   operandFromCounter (r); NEXT;
pageWrite:        m.page[op->a] = (std::int16_t) r.bus; NEXT;
addressClear:     r.addressSum = 0; NEXT;
addressAdd:       r.addressSum = (std::uint16_t) (r.addressSum + r.addressOperand); NEXT;
addressAddIfAuto: r.addressSum = (std::uint16_t) (r.addressSum + (m.autoSlide ? r.addressOperand : 0)); NEXT;
zeroTest:         r.zeroFlag = r.counter == 0; NEXT;
limit:            limitCompare (r); NEXT;
dramWrite:        e.delayRam[dramAddress (r)] = r.adcLatch; NEXT;
dramRead1:        dramRead<0> (e, r); NEXT;
dramRead2:        dramRead<1> (e, r); NEXT;
latchWrite:       latch (m, r, op->a); NEXT;
window1:          window<0> (e, r, op->a); NEXT;
window2:          window<1> (e, r, op->a); NEXT;
countLoad:        load (r); NEXT;
countLoadIfZero:  r.counter = r.zeroFlag ? (std::int16_t) r.bus : r.counter; NEXT;
countDown:        r.counter = (std::int16_t) (r.counter - 1); NEXT;
slide:            slideStep (r, m.autoSlide); NEXT;
modeLatch:        e.modeLatch = e.modeSource & 1; NEXT;

latchedPageRead1: busFromPage (r, m, op->a); operandFromCounter (r); latch (m, r, op->b); dramRead<0> (e, r); load (r); NEXT;
latchedPageRead2: busFromPage (r, m, op->a); operandFromCounter (r); latch (m, r, op->b); dramRead<1> (e, r); load (r); NEXT;
pageRead1:        busFromPage (r, m, op->a); operandFromCounter (r); dramRead<0> (e, r); load (r); NEXT;
pageRead2:        busFromPage (r, m, op->a); operandFromCounter (r); dramRead<1> (e, r); load (r); NEXT;
reverbRead1:      busFromReverb (r, m, op->a); operandFromCounter (r); dramRead<0> (e, r); load (r); NEXT;
reverbRead2:      busFromReverb (r, m, op->a); operandFromCounter (r); dramRead<1> (e, r); load (r); NEXT;
readAtCounter1:   operandFromCounter (r); dramRead<0> (e, r); NEXT;
readAtCounter2:   operandFromCounter (r); dramRead<1> (e, r); NEXT;
loadPage:         busFromPage (r, m, op->a); load (r); NEXT;
latchPage:        busFromPage (r, m, op->a); latch (m, r, op->b); NEXT;
storeCounter:     r.bus = (std::uint16_t) r.counter; m.page[op->a] = (std::int16_t) r.bus; NEXT;
windowPair:       window<0> (e, r, op->a); window<1> (e, r, op->b); NEXT;
windowSweep:      sweep<0> (e, r); sweep<1> (e, r); NEXT;
#undef NEXT

end:
    storeRegisters (e, r);
    return code;
}

void runThreaded (Engine& engine, const ThreadedOp* path, const ReverbWords& reverb)
{
    const Machine machine { engine, &pageWord (engine, 0), reverb, engine.autoSlide };
    runOps (&machine, path);
}
} // namespace

std::vector<ThreadedOp> threaded (const std::vector<PlanOp>& path)
{
    const auto* const code = runOps (nullptr, nullptr);
    std::vector<ThreadedOp> ops;

    for (const auto& op : path)
        ops.push_back ({ code[op.code], op.a, op.b, op.c });

    return ops;
}

void runPlan (Engine& engine, const ExecutionPlan& plan, const ReverbWords& reverb)
{
    const int before = engine.modeLatch & 1;
    const int after = plan.latchesBeforeSwitch[(std::size_t) before] ? engine.modeSource & 1 : before;
    const int path = before * 2 + after;

    if (plan.native != nullptr)
        runNative (engine, *plan.native, path, reverb);
    else
        runThreaded (engine, plan.threadedPaths[(std::size_t) path].data(), reverb);
}

std::shared_ptr<const ExecutionPlan> withoutNativeCode (const ExecutionPlan& plan)
{
    auto copy = std::make_shared<ExecutionPlan> (plan);
    copy->native = nullptr;
    return copy;
}

bool runPath (Engine& engine, const PlanOp* path, PlanRunner runner)
{
    std::vector<PlanOp> ops;
    for (const auto* op = path; op->code != planEnd; ++op)
        ops.push_back (*op);
    ops.push_back ({ planEnd, 0, 0, 0 });

    if (runner == PlanRunner::threaded)
    {
        runThreaded (engine, threaded (ops).data(), reverbWords (engine));
        return true;
    }

    const auto native = compileNativeFrames ({ ops, {}, {}, {} });  // run as path 0

    if (native == nullptr)
        return false;

    runNative (engine, *native, 0, reverbWords (engine));
    return true;
}
} // namespace qvl
