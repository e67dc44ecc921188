/*
 * Decodes the control PROMs into per-half lists of micro-operations. compileControlProms checks
 * that every image holds 256 bytes and finds the latch step in half 0. It then runs a HalfCompiler
 * for each half, filling its ops, op counts, conflict steps and latch index. Last, it notes
 * whether any page write reaches a time word and builds the execution plan from the finished
 * program. The describe functions print that program one op per line for each half.
 */
#include "engine/control_lines.h"
#include "engine/execution_plan.h"
#include "engine/time_words.h"

#include <algorithm>
#include <cstdio>

// Five control PROMs read side by side give a 40-bit control word per step;
// addresses 0-127 hold half 0 and 128-255 half 1. Each step compiles into the
// micro-operations its bits call for, in the order the hardware performs them.

namespace qvl
{
namespace
{
// Each image must therefore hold 2 x 128 = 256 bytes.
constexpr int stepsPerHalf = 128;

/** Edge-sensitive lines, as seen on the previous step of the same half; before step 0 they rest. */
struct EdgeLines
{
    // Starting at rest means a line already at its active level on step 0 counts as an edge there.
    // For example, convert rests high, so if step 0 holds it low, a convert is emitted on step 0.
    bool convert = restingLevel (ControlLine::convert);
    bool addressAdd = restingLevel (ControlLine::addressAdd);
    bool zeroTest = restingLevel (ControlLine::zeroTest);
    bool window1 = restingLevel (ControlLine::window1);
    bool window2 = restingLevel (ControlLine::window2);

    /** The line arrives at its acting level on this step; remembers the level for the next. */
    static bool edge (bool& previous, const ControlWord& w, ControlLine line)
    {
        const bool level = w.level (line);
        // A line held active over several steps gives one op, on its first step only.
        const bool arrived = previous != level && level == activeLevel (line);
        previous = level;
        return arrived;
    }
};

ControlWord wordAt (std::span<const PromImage, 5> images, int half, int step)
{
    // For example, half 1 step 5 reads address 1 x 128 + 5 = 133 of each image.
    const auto address = (std::size_t) (half * stepsPerHalf + step);
    return { { images[0][address], images[1][address], images[2][address], images[3][address], images[4][address] } };
}

int findLatchStep (std::span<const PromImage, 5> images)
{
    for (int step = 0; step < stepsPerHalf; ++step)
        if (wordAt (images, 0, step).acts (ControlLine::modeLatchStep))
            return step;

    // If no step of half 0 has the line high, the latch falls on the last step, 127.
    return stepsPerHalf - 1;
}

int busFlags (const ControlWord& w)
{
    return (w.acts (ControlLine::pageToBus) ? busFromPage : 0) | (w.acts (ControlLine::reverbToBus) ? busFromReverb : 0)
           | (w.acts (ControlLine::counterToBus) ? busFromCounter : 0) | (w.acts (ControlLine::operandFromBase) ? operandFromBase : 0)
           | (w.acts (ControlLine::counterToOperand) ? operandFromCounter : 0);
}

bool isBusConflict (int flags)
{
    // A conflict is two or more bus drivers on one step, for example page and counter together, or
    // both operand sources at once.
    const int drivers = (flags & busFromPage ? 1 : 0) + (flags & busFromReverb ? 1 : 0) + (flags & busFromCounter ? 1 : 0);
    return drivers > 1 || ((flags & operandFromBase) != 0 && (flags & operandFromCounter) != 0);
}

int dacTarget (const ControlWord& w)
{
    // dacSelectA low gives 1; high with dacSelectB low gives 2; both high gives 0, no DAC.
    if (! w.level (ControlLine::dacSelectA))
        return 1;
    return w.level (ControlLine::dacSelectB) ? 0 : 2;
}

int countCode (const ControlWord& w)
{
    // For example, the twos bit high and the ones bit low give code 2.
    return (w.level (ControlLine::countCodeTwos) ? 2 : 0) + (w.level (ControlLine::countCodeOnes) ? 1 : 0);
}

// Each HalfCompiler owns fresh EdgeLines, so edge detection restarts at rest for each half.
class HalfCompiler
{
public:
    HalfCompiler (ControlProgram& p, int h) : program (p), half (h) {}

    void compile (std::span<const PromImage, 5> images)
    {
        // Cleared so that compiling again replaces the half instead of appending to it.
        program.ops[(std::size_t) half].clear();
        program.conflictSteps[(std::size_t) half].clear();
        program.opCounts[(std::size_t) half].fill (0);

        // Each half begins with one frame count at step 0, ahead of every step's ops.
        emit (MicroOp::plain (0, opFrameCount));

        for (int step = 0; step < stepsPerHalf; ++step)
            compileStep (step, wordAt (images, half, step));

        // runOpByOp runs the ops below this index from the half latched before, and the rest from
        // the half just latched.
        program.latchIndex[(std::size_t) half] = (int) latchIndexOf (program.ops[(std::size_t) half], program.latchStep);
    }

private:
    void emit (const MicroOp& op)
    {
        program.ops[(std::size_t) half].push_back (op);
        // halfHasExpectedShape reads these per-opcode counts.
        ++program.opCounts[(std::size_t) half][op.opcode];
    }

    void compileStep (int step, const ControlWord& w)
    {
        // One 4-bit operand serves the bus transfer, address add, page write, latch write, RAM
        // access and count of this step.
        const auto operand = w.field (ControlLine::operandNibble);

        if (EdgeLines::edge (edges.convert, w, ControlLine::convert))
            emit (MicroOp::plain (step, opConvert));

        const auto flags = busFlags (w);
        if (isBusConflict (flags))
        {
            // A conflicting step still emits its bus transfer. The count covers both halves, and
            // the step list is kept per half for checkSequence.
            ++program.busConflicts;
            program.conflictSteps[(std::size_t) half].push_back (step);
        }
        emit (MicroOp::busTransfer (step, operand, flags));

        if (w.acts (ControlLine::addressClear))
            emit (MicroOp::plain (step, opAddressClear));
        if (EdgeLines::edge (edges.addressAdd, w, ControlLine::addressAdd))
            emit (MicroOp::addressAdd (step, operand));
        if (EdgeLines::edge (edges.zeroTest, w, ControlLine::zeroTest))
            emit (MicroOp::plain (step, opZeroTest));
        if (w.acts (ControlLine::limitCompare))
            emit (MicroOp::plain (step, opLimitCompare));
        if (w.acts (ControlLine::pageWrite))
            emit (MicroOp::pageWrite (step, operand));
        if (w.acts (ControlLine::latchWrite))
            emit (MicroOp::latchWrite (step, operand));
        if (w.acts (ControlLine::ramAccess))
            emit (MicroOp::dramAccess (step, operand, dacTarget (w), w.acts (ControlLine::ramWrite)));

        compileWindows (step, w);
        compileCount (step, w, operand);

        // Emitted last, so every other op of the latch step comes before the mode latch.
        if (step == program.latchStep)
            emit (MicroOp::plain (step, opModeLatch));
    }

    // Both windows may open on one step, DAC1 first.
    void compileWindows (int step, const ControlWord& w)
    {
        const auto channel = w.field (ControlLine::windowChannel);

        if (EdgeLines::edge (edges.window1, w, ControlLine::window1))
            emit (MicroOp::demuxWindow (step, 1, channel));
        if (EdgeLines::edge (edges.window2, w, ControlLine::window2))
            emit (MicroOp::demuxWindow (step, 2, channel));
    }

    // A load wins over the count code; code 0 emits nothing.
    void compileCount (int step, const ControlWord& w, int operand)
    {
        if (w.acts (ControlLine::counterLoad))
            emit (MicroOp::countLoadOp (step, operand, w.acts (ControlLine::loadOnlyOnZero)));
        else if (const int code = countCode (w); code != 0)
            emit (MicroOp::countByCodeOp (step, operand, code));
    }

    // Returns the first op past the latch step. When the latch is on step 127 no op lies past it,
    // so the index is the list's end.
    static std::size_t latchIndexOf (const std::vector<MicroOp>& ops, int latchStep)
    {
        for (std::size_t i = 0; i < ops.size(); ++i)
            if (ops[i].step > latchStep)
                return i;

        return ops.size();
    }

    ControlProgram& program;
    int half;
    EdgeLines edges;
};

std::string stepText (int step)
{
    // Eight bytes hold "s" plus three digits and the terminator for steps 0 to 127.
    char text[8];
    std::snprintf (text, sizeof (text), "s%03d", step);
    return text;
}

std::string busText (const MicroOp& op)
{
    std::string sources;
    // Sources are joined with "+", so a conflict shows every driver, for example
    // "counter+page[3]->bus".
    const auto add = [&sources] (const std::string& name) { sources += (sources.empty() ? "" : "+") + name; };

    if (op.selects (busFromCounter))
        add ("counter");
    if (op.selects (busFromPage))
        add ("page[" + std::to_string (op.pageWordIndex()) + "]");
    if (op.selects (busFromReverb))
        add ("reverb[" + std::to_string (op.reverbStep()) + "]");

    auto text = "BUS " + (sources.empty() ? std::string ("held") : sources + "->bus");

    if (op.selects (operandFromBase))
        text += op.selects (operandFromCounter) ? " base+counter->operand" : " base->operand";
    else if (op.selects (operandFromCounter))
        text += " counter->operand";

    return text;
}

std::string dacText (int flags)
{
    // Takes a DAC number as returned by dac(): 1, 2, or anything else as no DAC.
    return flags == 1 ? "DAC1" : (flags == 2 ? "DAC2" : "no DAC");
}

std::string dramText (const MicroOp& op)
{
    if (op.isRamWrite())
        return "DRAM write (" + dacText (op.dac()) + ")";
    return "DRAM read ->" + dacText (op.dac());
}

std::string countText (const MicroOp& op)
{
    if (op.isLoad())
        return op.loadsOnlyOnZero() ? "COUNT load bus if zero" : "COUNT load bus";

    switch (op.countCode())
    {
        case countSlideStep: return "COUNT slide step";
        case countDown: return "COUNT down";
        case countHold: return "COUNT hold";
        default: return "COUNT ?";
    }
}

std::string opText (const MicroOp& op)
{
    switch (op.opcode)
    {
        case opFrameCount:   return "FRAME base+1";
        case opConvert:      return "CONVERT";
        case opBusTransfer:  return busText (op);
        case opPageWrite:    return "PAGE WRITE bus->page[" + std::to_string (op.pageWordIndex()) + "]";
        case opAddressClear: return "ADDR CLEAR";
        case opAddressAdd:   return op.addGatedByAutoSlide() ? "ADDR ADD operand if auto slide" : "ADDR ADD operand";
        case opZeroTest:     return "ZERO TEST";
        case opLimitCompare: return "LIMIT COMPARE";
        case opDramAccess:   return dramText (op);
        case opLatchWrite:   return "LATCH bus->latch[" + std::to_string (op.outputLatch()) + "]";
        case opDemuxWindow:  return "DEMUX " + dacText (op.dac()) + " ch" + std::to_string (op.channel());
        case opCount:        return countText (op);
        case opModeLatch:    return "MODE LATCH";
        default:             return "OP " + std::to_string (op.opcode);
    }
}

std::string stepList (const std::vector<int>& steps)
{
    std::string text;
    for (auto step : steps)
        text.append (" ").append (std::to_string (step));
    // An empty list prints " none", so the line still reads "conflicts at none".
    return text.empty() ? " none" : text;
}
} // namespace

bool compileControlProms (ControlProgram& program, std::span<const PromImage, 5> images)
{
    program = ControlProgram {};

    // A wrongly sized image returns false and leaves the program as just reset: empty, with no
    // plan.
    for (const auto& image : images)
        if (image.size() != 2 * stepsPerHalf)
            return false;

    program.latchStep = findLatchStep (images);

    for (int half = 0; half < 2; ++half)
        HalfCompiler (program, half).compile (images);

    // Set when any page write targets an index below memoryWordCount. restingStages in block.cpp
    // then rewrites the panel times every frame instead of treating them as resting.
    program.writesTimeWords = std::any_of (program.ops.begin(), program.ops.end(), [] (const auto& ops)
    {
        return std::any_of (ops.begin(), ops.end(), [] (const MicroOp& op)
                            { return op.opcode == opPageWrite && op.pageWordIndex() < memoryWordCount; });
    });
    // runProgram runs this plan when it is non-null, and falls back to op-by-op execution
    // otherwise.
    program.plan = planExecution (program);
    return true;
}

std::string describe (const MicroOp& op)
{
    return stepText (op.step) + " " + opText (op);
}

std::string describe (const ControlProgram& program)
{
    auto text = "latch step " + std::to_string (program.latchStep) + ", bus conflicts " + std::to_string (program.busConflicts) + "\n";

    for (std::size_t half = 0; half < 2; ++half)
    {
        // The prefix marks each op line with its half, so lines from the two halves stay apart
        // when searched.
        const std::string prefix = half == 0 ? "h0 " : "h1 ";
        text += "half " + std::to_string (half) + ": " + std::to_string (program.ops[half].size()) + " ops, latch index "
                + std::to_string (program.latchIndex[half]) + ", conflicts at" + stepList (program.conflictSteps[half]) + "\n";

        for (const auto& op : program.ops[half])
            text += prefix + describe (op) + "\n";
    }

    return text;
}
} // namespace qvl
