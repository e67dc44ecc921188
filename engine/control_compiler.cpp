#include "execution_plan.h"

#include <cstdio>

// Five control PROMs read side by side give a 40-bit control word per step;
// addresses 0-127 hold half 0 and 128-255 half 1. Each step compiles into the
// micro-operations its bits call for, in the order the hardware performs them.

namespace qvl
{
namespace
{
constexpr int stepsPerHalf = 128;

bool bit (std::uint8_t byte, int n)
{
    return ((byte >> n) & 1) != 0;
}

/** The five control bytes of one step. */
struct ControlWord
{
    std::uint8_t a, b, c, d, e;  // IC72, IC73, IC74, IC75, IC76

    std::uint8_t operand() const { return (std::uint8_t) (d >> 4); }
};

/** Edge-sensitive lines, as seen on the previous step of the same half. */
struct EdgeLines
{
    bool convert = true;      // IC73 bit 2, falling edge
    bool addressAdd = false;  // IC73 bit 3, rising edge
    bool zeroTest = false;    // IC74 bit 6, rising edge
    bool window1 = true;      // IC76 bit 1, falling edge
    bool window2 = true;      // IC76 bit 2, falling edge
};

ControlWord wordAt (std::span<const PromImage, 5> images, int half, int step)
{
    const auto address = (std::size_t) (half * stepsPerHalf + step);
    return { images[0][address], images[1][address], images[2][address], images[3][address], images[4][address] };
}

int findLatchStep (std::span<const PromImage, 5> images)
{
    for (int step = 0; step < stepsPerHalf; ++step)
        if (bit (images[0][(std::size_t) step], 5))
            return step;

    return stepsPerHalf - 1;
}

std::uint8_t busFlags (const ControlWord& w)
{
    return (std::uint8_t) ((bit (w.a, 3) ? 0 : busFromPage) | (bit (w.a, 2) ? 0 : busFromReverb)
                           | (bit (w.a, 1) ? 0 : busFromCounter) | (bit (w.a, 0) ? 0 : operandFromBase)
                           | (bit (w.b, 7) ? 0 : operandFromCounter));
}

bool isBusConflict (std::uint8_t flags)
{
    const int drivers = (flags & busFromPage ? 1 : 0) + (flags & busFromReverb ? 1 : 0) + (flags & busFromCounter ? 1 : 0);
    return drivers > 1 || ((flags & operandFromBase) != 0 && (flags & operandFromCounter) != 0);
}

// IC75 bit 0 low selects DAC1; bit 0 high with bit 3 low selects DAC2; both high, no DAC.
std::uint8_t dacTarget (const ControlWord& w)
{
    if (! bit (w.d, 0))
        return 1;
    return bit (w.d, 3) ? 0 : 2;
}

class HalfCompiler
{
public:
    HalfCompiler (ControlProgram& p, int h) : program (p), half (h) {}

    void compile (std::span<const PromImage, 5> images)
    {
        program.ops[(std::size_t) half].clear();
        program.conflictSteps[(std::size_t) half].clear();
        program.opCounts[(std::size_t) half].fill (0);

        emit (MicroOp::plain (0, opFrameCount));

        for (int step = 0; step < stepsPerHalf; ++step)
            compileStep (step, wordAt (images, half, step));

        program.latchIndex[(std::size_t) half] = (int) latchIndexOf (program.ops[(std::size_t) half], program.latchStep);
    }

private:
    void emit (const MicroOp& op)
    {
        program.ops[(std::size_t) half].push_back (op);
        ++program.opCounts[(std::size_t) half][op.opcode];
    }

    void compileStep (int step, const ControlWord& w)
    {
        const auto operand = w.operand();

        const bool convertLine = bit (w.b, 2);
        if (edges.convert && ! convertLine)
            emit (MicroOp::plain (step, opConvert));

        const auto flags = busFlags (w);
        if (isBusConflict (flags))
        {
            ++program.busConflicts;
            program.conflictSteps[(std::size_t) half].push_back (step);
        }
        emit (MicroOp::busTransfer (step, operand, flags));

        if (! bit (w.b, 4))
            emit (MicroOp::plain (step, opAddressClear));

        const bool addLine = bit (w.b, 3);
        if (! edges.addressAdd && addLine)
            emit (MicroOp::addressAdd (step, operand));

        const bool zeroLine = bit (w.c, 6);
        if (! edges.zeroTest && zeroLine)
            emit (MicroOp::plain (step, opZeroTest));

        if (bit (w.b, 5))
            emit (MicroOp::plain (step, opLimitCompare));
        if (! bit (w.a, 4))
            emit (MicroOp::pageWrite (step, operand));
        if (bit (w.c, 0))
            emit (MicroOp::latchWrite (step, operand));
        if (! bit (w.c, 5))
            emit (MicroOp::dramAccess (step, operand, dacTarget (w), ! bit (w.b, 6)));

        compileWindows (step, w);
        compileCount (step, w);

        if (step == program.latchStep)
            emit (MicroOp::plain (step, opModeLatch));

        edges.convert = convertLine;
        edges.addressAdd = addLine;
        edges.zeroTest = zeroLine;
    }

    void compileWindows (int step, const ControlWord& w)
    {
        const auto channel = (std::uint8_t) ((w.e >> 3) & 7);
        const bool line1 = bit (w.e, 1);
        const bool line2 = bit (w.e, 2);

        if (edges.window1 && ! line1)
            emit (MicroOp::demuxWindow (step, 1, channel));
        if (edges.window2 && ! line2)
            emit (MicroOp::demuxWindow (step, 2, channel));

        edges.window1 = line1;
        edges.window2 = line2;
    }

    void compileCount (int step, const ControlWord& w)
    {
        if (bit (w.b, 0))
        {
            emit (MicroOp::countLoadOp (step, w.operand(), bit (w.c, 7)));
            return;
        }

        const auto code = (std::uint8_t) ((bit (w.c, 3) ? 2 : 0) + (bit (w.c, 4) ? 1 : 0));
        if (code != 0)
            emit (MicroOp::countByCodeOp (step, w.operand(), code));
    }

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
    char text[8];
    std::snprintf (text, sizeof (text), "s%03d", step);
    return text;
}

std::string busText (const MicroOp& op)
{
    std::string sources;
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
    return text.empty() ? " none" : text;
}
} // namespace

bool compileControlProms (ControlProgram& program, std::span<const PromImage, 5> images)
{
    program = ControlProgram {};

    for (const auto& image : images)
        if (image.size() != 2 * stepsPerHalf)
            return false;

    program.latchStep = findLatchStep (images);

    for (int half = 0; half < 2; ++half)
        HalfCompiler (program, half).compile (images);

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
        const std::string prefix = half == 0 ? "h0 " : "h1 ";
        text += "half " + std::to_string (half) + ": " + std::to_string (program.ops[half].size()) + " ops, latch index "
                + std::to_string (program.latchIndex[half]) + ", conflicts at" + stepList (program.conflictSteps[half]) + "\n";

        for (const auto& op : program.ops[half])
            text += prefix + describe (op) + "\n";
    }

    return text;
}
} // namespace qvl
