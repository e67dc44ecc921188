#include "execution_plan.h"

#include <cmath>
#include <iterator>

// One frame run from the execution plan. The registers live in locals for the
// length of the frame, so that the memories written on the way (pages, delay
// memory, queues) cannot force them out to the record; they go back at the end.

namespace qvl
{
namespace
{
struct Registers
{
    std::int16_t baseCounter, counter, adcLatch;
    std::uint16_t addressSum, bus, addressOperand;
    bool zeroFlag, slideUp, clipFlag;
};

/** What a frame reads but never changes, and where it writes. */
struct Machine
{
    Engine& e;
    std::int16_t* page;
    ReverbBytes reverb;
    bool autoSlide;
};

Registers loadRegisters (const Engine& e)
{
    return { e.baseCounter, e.counter, e.adcLatch, e.addressSum, e.bus, e.addressOperand, e.zeroFlag, e.slideUp, e.clipFlag };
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
}

// 12-bit converter: full scale +-1.0 maps to -2048..2047; anything outside, NaN included, clamps and flags.
void convert (Registers& r, double hold)
{
    const double q = std::floor (2048.0 * hold + 0.5);

    if (q > 2047.0)
    {
        r.adcLatch = 2047;
        r.clipFlag = true;
    }
    else if (q >= -2048.0)
    {
        r.adcLatch = (std::int16_t) q;
    }
    else
    {
        r.adcLatch = -2048;
        r.clipFlag = true;
    }
}

void limitCompare (Registers& r)
{
    const int limit = ((~r.bus) & 0xFFFF) >> 1;

    if (! r.slideUp && r.counter <= -limit)
        r.slideUp = true;
    if (r.slideUp && r.counter >= limit)
        r.slideUp = false;
}

std::uint16_t dramAddress (const Registers& r)
{
    return (std::uint16_t) (r.addressSum + r.addressOperand);
}

void dramRead (Engine& e, const Registers& r, int dac)
{
    auto& queue = e.dacFifo[(std::size_t) dac];
    queue.words[queue.writeCount & 15] = e.delayRam[dramAddress (r)];
    ++queue.writeCount;
}

// An empty queue leaves the held output as it was.
void window (Engine& e, int held)
{
    auto& queue = e.dacFifo[(std::size_t) (held >> 3)];

    if (queue.readCount != queue.writeCount)
    {
        e.sampleHold[(std::size_t) held] = queue.words[queue.readCount & 15];
        ++queue.readCount;
    }
}

void slideStep (Registers& r, bool autoSlide)
{
    if (autoSlide && r.zeroFlag)
        r.counter = (std::int16_t) (r.counter + (r.slideUp ? 1 : -1));
}

void busFromPage (Registers& r, const Machine& m, int word)   { r.bus = (std::uint16_t) m.page[word]; }
void operandFromCounter (Registers& r)                        { r.addressOperand = (std::uint16_t) r.counter; }
void latch (const Machine& m, const Registers& r, int n)      { m.e.outputLatches[(std::size_t) n] = (std::int16_t) r.bus; }
void load (Registers& r)                                      { r.counter = (std::int16_t) r.bus; }

// Threaded dispatch: every operation jumps straight to the next one's code
// (labels as values, a GCC and Clang extension). A joined operation runs its
// parts in their order.
void runOps (const Machine& m, const PlanOp* op)
{
    static const void* const code[] {
        &&end, &&frameCount, &&convertHold, &&busCounter, &&busPage, &&busReverb, &&operandBase,
        &&operandCounter, &&pageWrite, &&addressClear, &&addressAdd, &&addressAddIfAuto, &&zeroTest,
        &&limit, &&dramWrite, &&dramReadTo, &&latchWrite, &&windowTo, &&countLoad, &&countLoadIfZero,
        &&countDown, &&slide, &&modeLatch,
        &&latchedPageRead, &&pageRead, &&reverbRead, &&readAtCounter, &&loadPage, &&latchPage,
        &&storeCounter, &&windowPair
    };
    static_assert (std::size (code) == planCodeCount);
    auto& e = m.e;
    auto r = loadRegisters (e);

#define NEXT goto* code[(++op)->code]
    goto* code[op->code];

frameCount:       r.baseCounter = (std::int16_t) (r.baseCounter + 1); NEXT;
convertHold:      convert (r, e.adcHold); NEXT;
busCounter:       r.bus = (std::uint16_t) r.counter; NEXT;
busPage:          busFromPage (r, m, op->a); NEXT;
busReverb:        r.bus = m.reverb.word (op->a); NEXT;
operandBase:      r.addressOperand = (std::uint16_t) r.baseCounter; NEXT;
operandCounter:   operandFromCounter (r); NEXT;
pageWrite:        m.page[op->a] = (std::int16_t) r.bus; NEXT;
addressClear:     r.addressSum = 0; NEXT;
addressAdd:       r.addressSum = (std::uint16_t) (r.addressSum + r.addressOperand); NEXT;
addressAddIfAuto: r.addressSum = (std::uint16_t) (r.addressSum + (m.autoSlide ? r.addressOperand : 0)); NEXT;
zeroTest:         r.zeroFlag = r.counter == 0; NEXT;
limit:            limitCompare (r); NEXT;
dramWrite:        e.delayRam[dramAddress (r)] = r.adcLatch; NEXT;
dramReadTo:       dramRead (e, r, op->a); NEXT;
latchWrite:       latch (m, r, op->a); NEXT;
windowTo:         window (e, op->a); NEXT;
countLoad:        load (r); NEXT;
countLoadIfZero:  r.counter = r.zeroFlag ? (std::int16_t) r.bus : r.counter; NEXT;
countDown:        r.counter = (std::int16_t) (r.counter - 1); NEXT;
slide:            slideStep (r, m.autoSlide); NEXT;
modeLatch:        e.modeLatch = e.modeSource & 1; NEXT;

latchedPageRead:  busFromPage (r, m, op->a); operandFromCounter (r); latch (m, r, op->b); dramRead (e, r, op->c); load (r); NEXT;
pageRead:         busFromPage (r, m, op->a); operandFromCounter (r); dramRead (e, r, op->b); load (r); NEXT;
reverbRead:       r.bus = m.reverb.word (op->a); operandFromCounter (r); dramRead (e, r, op->b); load (r); NEXT;
readAtCounter:    operandFromCounter (r); dramRead (e, r, op->a); NEXT;
loadPage:         busFromPage (r, m, op->a); load (r); NEXT;
latchPage:        busFromPage (r, m, op->a); latch (m, r, op->b); NEXT;
storeCounter:     r.bus = (std::uint16_t) r.counter; m.page[op->a] = (std::int16_t) r.bus; NEXT;
windowPair:       window (e, op->a); window (e, op->b); NEXT;
#undef NEXT

end:
    storeRegisters (e, r);
}
} // namespace

void runPlan (Engine& engine, const ExecutionPlan& plan)
{
    const int before = engine.modeLatch & 1;
    const int after = plan.latchesBeforeSwitch[(std::size_t) before] ? engine.modeSource & 1 : before;
    runPath (engine, plan.paths[(std::size_t) (before * 2 + after)].data());
}

void runPath (Engine& engine, const PlanOp* path)
{
    const Machine machine { engine, &pageWord (engine, 0), reverbBytes (engine), engine.autoSlide };
    runOps (machine, path);
}
} // namespace qvl
