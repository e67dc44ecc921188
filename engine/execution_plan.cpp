#include "engine/execution_plan.h"

#include <algorithm>
#include <utility>

// A frame runs the first part of the half latched before it (up to the latch
// step) and the rest of the half latched at that step. The plan lays out the
// four possible frames as straight lists, drops the operations that cannot
// change state (a bus transfer with no driver, a read for no DAC, a count that
// holds, an operation that repeats what the frame has settled), splits the rest
// by their selectors, drops the writes the frame overwrites before reading them,
// and joins the runs a sequence uses on most steps (a page word onto the bus, the
// counter into the operand, a read for a DAC, the counter loaded) into single
// operations, and a whole round of the demultiplexer's windows into one.

namespace qvl
{
namespace
{
/** What the operations so far have settled within a frame, so that an operation
    that would leave everything as it is can be left out: the converter's input
    and the mode source do not change during a frame, so a second conversion or
    mode latch repeats the first; a cleared address sum, the base counter or the
    counter in the operand register, a tested counter, the counter or a page word
    on the bus stay so until something moves them. A load of the counter from a bus
    that holds it, or a page write of the word the bus holds, changes nothing. */
class Settled
{
public:
    bool repeats (PlanCode code, int argument)
    {
        switch (code)
        {
            case planConvert:          return already (converted);
            case planModeLatch:        return already (modeLatched);
            case planAddressClear:     return already (sumCleared);
            case planOperandBase:      operandIsCounter = false; return already (operandIsBase);
            case planOperandCounter:   operandIsBase = false; return already (operandIsCounter);
            case planZeroTest:         return already (counterTested);
            case planFrameCount:       operandIsBase = false; return false;
            case planAddressAdd:
            case planAddressAddIfAuto: sumCleared = false; return false;
            case planBusCounter:       return busFrom (true, noWord);
            case planBusPage:          return busFrom (false, argument);
            case planBusReverb:        return busFrom (false, noWord);
            case planPageWrite:        return std::exchange (busWord, argument) == argument;
            case planCountLoad:        return counterFromBus (true);
            case planCountLoadIfZero:  return counterFromBus (false);
            case planCountDown:
            case planSlideStep:        counterMoved(); return false;
            default:                   return false;
        }
    }

private:
    static constexpr int noWord = -1;

    static bool already (bool& settled)
    {
        const bool was = settled;
        settled = true;
        return was;
    }

    bool busFrom (bool counter, int word)
    {
        if ((counter && busIsCounter) || (word != noWord && word == busWord))
            return true;

        busIsCounter = counter;
        busWord = word;
        return false;
    }

    // A load only on zero leaves the counter either as it was or equal to the bus.
    bool counterFromBus (bool always)
    {
        if (busIsCounter)
            return true;

        counterMoved();
        busIsCounter = always;
        return false;
    }

    void counterMoved()
    {
        counterTested = operandIsCounter = busIsCounter = false;
    }

    bool converted = false, modeLatched = false, sumCleared = false, operandIsBase = false, operandIsCounter = false,
         counterTested = false, busIsCounter = false;
    int busWord = noWord;  // the page word the bus holds
};

/** A path's operations with, for each, one past the last micro-operation it came
    from and the state the rest of the frame overwrites before reading it. */
struct LoweredPath
{
    std::vector<PlanOp> ops;
    std::vector<int> sourceEnds;
    std::vector<StateMask> overwrittenAfter;

    void append (const PlanOp& op, int sourceEnd, StateMask overwritten)
    {
        ops.push_back (op);
        sourceEnds.push_back (sourceEnd);
        overwrittenAfter.push_back (overwritten);
    }
};

class Lowering
{
public:
    explicit Lowering (LoweredPath& p) : path (p) {}

    void lower (const MicroOp& op, int index)
    {
        sourceEnd = index + 1;

        switch (op.opcode)
        {
            case opFrameCount:   add (planFrameCount); break;
            case opConvert:      add (planConvert); break;
            case opBusTransfer:  busTransfer (op); break;
            case opPageWrite:    add (planPageWrite, op.pageWordIndex()); break;
            case opAddressClear: add (planAddressClear); break;
            case opAddressAdd:   add (op.addGatedByAutoSlide() ? planAddressAddIfAuto : planAddressAdd); break;
            case opZeroTest:     add (planZeroTest); break;
            case opLimitCompare: add (planLimitCompare); break;
            case opDramAccess:   dramAccess (op); break;
            case opLatchWrite:   add (planLatchWrite, op.outputLatch()); break;
            case opDemuxWindow:  add (op.dacQueue() == 0 ? planWindow1 : planWindow2, op.channel()); break;
            case opCount:        count (op); break;
            case opModeLatch:    add (planModeLatch); break;
            default: break;
        }
    }

private:
    void add (PlanCode code, int a = 0)
    {
        if (settled.repeats (code, a))
            return;

        path.append ({ code, (std::uint8_t) a, 0, 0 }, sourceEnd, 0);
    }

    // The bus first, then the operand register, as the transfer does.
    void busTransfer (const MicroOp& op)
    {
        if (op.selects (busFromCounter))
            add (planBusCounter);
        else if (op.selects (busFromPage))
            add (planBusPage, op.pageWordIndex());
        else if (op.selects (busFromReverb))
            add (planBusReverb, op.reverbStep());

        if (op.selects (operandFromBase))
            add (planOperandBase);
        else if (op.selects (operandFromCounter))
            add (planOperandCounter);
    }

    void dramAccess (const MicroOp& op)
    {
        if (op.isRamWrite())
            add (planDramWrite);
        else if (op.readsForDac())
            add (op.dacQueue() == 0 ? planDramRead1 : planDramRead2);
    }

    void count (const MicroOp& op)
    {
        if (op.isLoad())
            add (op.loadsOnlyOnZero() ? planCountLoadIfZero : planCountLoad);
        else if (op.isCountByCode() && op.countCode() == countDown)
            add (planCountDown);
        else if (op.isCountByCode() && op.countCode() == countSlideStep)
            add (planSlideStep);
    }

    LoweredPath& path;
    Settled settled;
    int sourceEnd = 0;
};

constexpr StateMask stateBit (int bit)
{
    return StateMask { 1 } << bit;
}

/** What an operation reads and writes of the state in StateBit; a write it may
    skip counts as a read as well. Only an operation whose every effect is such a
    write may be dropped. */
struct Access
{
    StateMask reads, writes;
    bool droppable;
};

Access accessOf (const PlanOp& op)
{
    constexpr auto bus = stateBit (stateBus), operand = stateBit (stateOperand), sum = stateBit (stateAddressSum),
                   zero = stateBit (stateZeroFlag), counter = stateBit (stateCounter);
    const auto word = stateBit (statePageWord0 + op.a);

    switch (op.code)
    {
        case planBusCounter:       return { counter, bus, true };
        case planBusPage:          return { word, bus, true };
        case planBusReverb:        return { 0, bus, true };
        case planOperandBase:      return { 0, operand, true };
        case planOperandCounter:   return { counter, operand, true };
        case planPageWrite:        return { bus, word, true };
        case planAddressClear:     return { 0, sum, true };
        case planAddressAdd:
        case planAddressAddIfAuto: return { sum | operand, sum, true };
        case planZeroTest:         return { counter, zero, true };
        case planLatchWrite:       return { bus, stateBit (stateLatch0 + op.a), true };
        case planCountLoad:        return { bus, counter, true };
        case planCountLoadIfZero:  return { zero | bus | counter, counter, true };
        case planCountDown:        return { counter, counter, true };
        case planSlideStep:        return { zero | counter, counter, true };
        case planLimitCompare:     return { bus | counter, 0, false };
        case planDramWrite:
        case planDramRead1:
        case planDramRead2:        return { sum | operand, 0, false };
        default:                   return { 0, 0, false };
    }
}

// Backwards from the frame's end, where everything counts: an operation whose
// every write the rest of the frame overwrites before reading goes, and its
// reads with it.
LoweredPath dropOverwritten (const LoweredPath& path)
{
    LoweredPath kept;
    StateMask live = ~StateMask { 0 };

    for (auto i = path.ops.size(); i-- > 0;)
    {
        const auto access = accessOf (path.ops[i]);

        if (access.droppable && (access.writes & live) == 0)
            continue;

        kept.append (path.ops[i], path.sourceEnds[i], ~live);
        live = (live & ~access.writes) | access.reads;
    }

    std::reverse (kept.ops.begin(), kept.ops.end());
    std::reverse (kept.sourceEnds.begin(), kept.sourceEnds.end());
    std::reverse (kept.overwrittenAfter.begin(), kept.overwrittenAfter.end());
    return kept;
}

struct Fusion
{
    PlanCode code;
    std::array<PlanCode, 5> parts;  // planEnd after the last part
};

// Longest first, so that a run is taken whole before its beginning is.
constexpr std::array<Fusion, 12> fusions { {
    { planLatchedPageRead1, { planBusPage, planOperandCounter, planLatchWrite, planDramRead1, planCountLoad } },
    { planLatchedPageRead2, { planBusPage, planOperandCounter, planLatchWrite, planDramRead2, planCountLoad } },
    { planPageRead1, { planBusPage, planOperandCounter, planDramRead1, planCountLoad } },
    { planPageRead2, { planBusPage, planOperandCounter, planDramRead2, planCountLoad } },
    { planReverbRead1, { planBusReverb, planOperandCounter, planDramRead1, planCountLoad } },
    { planReverbRead2, { planBusReverb, planOperandCounter, planDramRead2, planCountLoad } },
    { planReadAtCounter1, { planOperandCounter, planDramRead1 } },
    { planReadAtCounter2, { planOperandCounter, planDramRead2 } },
    { planLoadPage, { planBusPage, planCountLoad } },
    { planLatchPage, { planBusPage, planLatchWrite } },
    { planStoreCounter, { planBusCounter, planPageWrite } },
    { planWindowPair, { planWindow1, planWindow2 } },
} };

constexpr bool takesArgument (PlanCode code)
{
    return code == planBusPage || code == planBusReverb || code == planPageWrite || code == planLatchWrite
           || code == planWindow1 || code == planWindow2;
}

constexpr std::size_t partCount (const Fusion& fusion)
{
    return (std::size_t) (std::find (fusion.parts.begin(), fusion.parts.end(), planEnd) - fusion.parts.begin());
}

constexpr bool argumentsFit()
{
    return std::all_of (fusions.begin(), fusions.end(), [] (const Fusion& fusion)
                        { return std::count_if (fusion.parts.begin(), fusion.parts.end(), takesArgument) <= 3; });
}
static_assert (argumentsFit(), "a joined operation carries three arguments at most");

bool matches (const Fusion& fusion, const std::vector<PlanOp>& path, std::size_t at)
{
    const auto length = partCount (fusion);

    if (at + length > path.size())
        return false;

    for (std::size_t k = 0; k < length; ++k)
        if (path[at + k].code != fusion.parts[k])
            return false;

    return true;
}

PlanOp joined (const Fusion& fusion, const PlanOp* parts)
{
    PlanOp op { fusion.code, 0, 0, 0 };
    const std::array<std::uint8_t*, 3> arguments { &op.a, &op.b, &op.c };
    std::size_t next = 0;

    for (std::size_t k = 0; k < partCount (fusion); ++k)
        if (takesArgument (fusion.parts[k]))
            *arguments[next++] = parts[k].a;

    return op;
}

constexpr std::size_t sweepLength = 8;  // window pairs, one a channel

bool sweepAt (const std::vector<PlanOp>& ops, std::size_t at)
{
    if (at + sweepLength > ops.size())
        return false;

    for (std::size_t k = 0; k < sweepLength; ++k)
        if (ops[at + k].code != planWindowPair || ops[at + k].a != k || ops[at + k].b != k)
            return false;

    return true;
}

// A round of window pairs over channels 0 to 7 becomes one operation.
LoweredPath joinSweeps (const LoweredPath& path)
{
    LoweredPath out;

    for (std::size_t at = 0; at < path.ops.size();)
    {
        const auto length = sweepAt (path.ops, at) ? sweepLength : 1;

        const auto last = at + length - 1;
        out.append (length == 1 ? path.ops[at] : PlanOp { planWindowSweep, 0, 0, 0 }, path.sourceEnds[last], path.overwrittenAfter[last]);
        at += length;
    }

    return out;
}

LoweredPath joinRuns (const LoweredPath& path)
{
    LoweredPath out;

    for (std::size_t at = 0; at < path.ops.size();)
    {
        const auto* fusion = std::find_if (fusions.begin(), fusions.end(),
                                           [&] (const Fusion& f) { return matches (f, path.ops, at); });
        const auto length = fusion == fusions.end() ? 1 : partCount (*fusion);

        const auto last = at + length - 1;
        out.append (fusion == fusions.end() ? path.ops[at] : joined (*fusion, &path.ops[at]), path.sourceEnds[last], path.overwrittenAfter[last]);
        at += length;
    }

    return out;
}

std::size_t switchIndex (const ControlProgram& program, std::size_t half)
{
    return std::min ((std::size_t) program.latchIndex[half], program.ops[half].size());
}

bool latchesBefore (const ControlProgram& program, std::size_t half)
{
    const auto& ops = program.ops[half];
    return std::any_of (ops.begin(), ops.begin() + (std::ptrdiff_t) switchIndex (program, half),
                        [] (const MicroOp& op) { return op.opcode == opModeLatch; });
}

LoweredPath lowerFrame (const ControlProgram& program, int before, int after)
{
    LoweredPath path;
    Lowering lowering (path);
    const auto ops = frameOps (program, before, after);

    for (std::size_t i = 0; i < ops.size(); ++i)
        lowering.lower (ops[i], (int) i);

    return path;
}
} // namespace

std::vector<MicroOp> frameOps (const ControlProgram& program, int before, int after)
{
    const auto& first = program.ops[(std::size_t) before];
    const auto& second = program.ops[(std::size_t) after];
    std::vector<MicroOp> ops (first.begin(), first.begin() + (std::ptrdiff_t) switchIndex (program, (std::size_t) before));
    ops.insert (ops.end(), second.begin() + (std::ptrdiff_t) switchIndex (program, (std::size_t) after), second.end());
    return ops;
}

std::shared_ptr<const ExecutionPlan> planExecution (const ControlProgram& program)
{
    auto plan = std::make_shared<ExecutionPlan>();

    for (std::size_t before = 0; before < 2; ++before)
    {
        for (std::size_t after = 0; after < 2; ++after)
        {
            auto lowered = joinSweeps (joinRuns (dropOverwritten (lowerFrame (program, (int) before, (int) after))));
            lowered.append ({ planEnd, 0, 0, 0 }, (int) frameOps (program, (int) before, (int) after).size(), 0);
            const auto path = before * 2 + after;
            plan->threadedPaths[path] = threaded (lowered.ops);
            plan->paths[path] = std::move (lowered.ops);
            plan->sourceEnds[path] = std::move (lowered.sourceEnds);
            plan->overwrittenAfter[path] = std::move (lowered.overwrittenAfter);
        }

        plan->latchesBeforeSwitch[before] = latchesBefore (program, before);
    }

    plan->native = compileNativeFrames (plan->paths);
    return plan;
}

std::vector<PlanOp> partsOf (const PlanOp& op)
{
    const auto* fusion = std::find_if (fusions.begin(), fusions.end(), [&] (const Fusion& f) { return f.code == op.code; });

    if (fusion == fusions.end())
        return { op };

    const std::array<std::uint8_t, 3> arguments { op.a, op.b, op.c };
    std::vector<PlanOp> parts;
    std::size_t next = 0;

    for (std::size_t k = 0; k < partCount (*fusion); ++k)
    {
        const auto code = fusion->parts[k];
        parts.push_back ({ code, takesArgument (code) ? arguments[next++] : (std::uint8_t) 0, 0, 0 });
    }

    return parts;
}
} // namespace qvl
