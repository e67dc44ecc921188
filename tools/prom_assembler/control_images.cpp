#include "prom_assembler.h"

#include <functional>

// Control word bits, by PROM (active level in brackets):
//   IC72  0 base->operand (low)   1 counter->bus (low)  2 reverb->bus (low)  3 page->bus (low)
//         4 page write (low)      5 mode latch step (high, half 0)
//   IC73  0 counter load (high)   2 convert (falling)   3 address add (rising)  4 address clear (low)
//         5 limit compare (high)  6 RAM write (low)     7 counter->operand (low)
//   IC74  0 latch write (high)    3,4 count code        5 RAM access (low)  6 zero test (rising)
//         7 load only on zero (high)
//   IC75  0,3 DAC of a RAM access 4-7 operand nibble
//   IC76  1 DAC1 window (falling) 2 DAC2 window (falling)  3-5 channel
// Unused bits stay at 1, as in an unprogrammed PROM.

namespace qvl
{
namespace
{
using ControlBytes = std::array<std::uint8_t, 5>;

constexpr ControlBytes restingWord { 0xDF, 0xD6, 0x26, 0x0F, 0xC7 };

void setBit (std::uint8_t& byte, int bit, bool high)
{
    byte = (std::uint8_t) (high ? (byte | (1 << bit)) : (byte & ~(1 << bit)));
}

void encodeBus (ControlBytes& w, const StepFields& f)
{
    setBit (w[0], 0, f.operand != OperandSource::base);
    setBit (w[0], 1, f.bus != BusSource::counter);
    setBit (w[0], 2, f.bus != BusSource::reverb);
    setBit (w[0], 3, f.bus != BusSource::page);
    setBit (w[0], 4, f.pageWrite < 0);
    setBit (w[0], 5, f.modeLatch);
    setBit (w[1], 7, f.operand != OperandSource::counter);
    setBit (w[2], 0, f.latchWrite >= 0);
}

void encodeCounterAndAddress (ControlBytes& w, const StepFields& f)
{
    const bool load = f.count == CountKind::load || f.count == CountKind::loadIfZero;
    const int code = f.count == CountKind::slide ? 1 : f.count == CountKind::down ? 2 : f.count == CountKind::hold ? 3 : 0;

    setBit (w[1], 0, load);
    setBit (w[1], 2, ! f.convert);
    setBit (w[1], 3, f.add != AddKind::none);
    setBit (w[1], 4, ! f.addressClear);
    setBit (w[1], 5, f.limitCompare);
    setBit (w[2], 3, (code & 2) != 0);
    setBit (w[2], 4, (code & 1) != 0);
    setBit (w[2], 6, f.zeroTest);
    setBit (w[2], 7, f.count == CountKind::loadIfZero);
}

void encodeRamAndWindows (ControlBytes& w, const StepFields& f)
{
    setBit (w[1], 6, f.ram != RamAccess::write);
    setBit (w[2], 5, f.ram == RamAccess::none);
    setBit (w[3], 0, f.ram == RamAccess::none || f.ramDac != 1);
    setBit (w[3], 3, f.ram == RamAccess::none || f.ramDac != 2);
    w[3] = (std::uint8_t) ((w[3] & 0x0F) | (f.nibble << 4));

    setBit (w[4], 1, f.window[0] < 0);
    setBit (w[4], 2, f.window[1] < 0);
    const int channel = f.window[0] >= 0 ? f.window[0] : (f.window[1] >= 0 ? f.window[1] : 0);
    w[4] = (std::uint8_t) ((w[4] & ~0x38) | (channel << 3));
}

ControlBytes encodeStep (const StepFields& f)
{
    auto w = restingWord;
    encodeBus (w, f);
    encodeCounterAndAddress (w, f);
    encodeRamAndWindows (w, f);
    return w;
}

struct EdgeLine
{
    const char* name;
    std::function<bool (const StepFields&)> requested;
};

const std::array<EdgeLine, 5>& edgeLines()
{
    static const std::array<EdgeLine, 5> lines { {
        { "convert", [] (const StepFields& f) { return f.convert; } },
        { "add", [] (const StepFields& f) { return f.add != AddKind::none; } },
        { "zero", [] (const StepFields& f) { return f.zeroTest; } },
        { "window=dac1", [] (const StepFields& f) { return f.window[0] >= 0; } },
        { "window=dac2", [] (const StepFields& f) { return f.window[1] >= 0; } },
    } };
    return lines;
}

// An edge-triggered line is active only on the step that asks for it; two
// requests on neighbouring steps would leave no step for the line to rest.
void checkEdges (const HalfSteps& steps, int half, std::vector<SourceError>& errors)
{
    for (int step = 1; step < stepsPerHalf; ++step)
    {
        const auto& before = steps[(std::size_t) step - 1];
        const auto& here = steps[(std::size_t) step];
        if (! before || ! here)
            continue;

        for (const auto& line : edgeLines())
            if (line.requested (*before) && line.requested (*here))
                errors.push_back ({ here->line, std::string (line.name) + " in half " + std::to_string (half) + " on steps "
                                                    + std::to_string (step - 1) + " and " + std::to_string (step)
                                                    + " (line " + std::to_string (before->line) + "): the edge-triggered line needs a resting step between two requests" });
    }
}

// The mode latch step is read from half 0 only; half 1 may repeat it for readability.
void checkModeLatch (const MicroprogramSource& source, std::vector<SourceError>& errors)
{
    int latchStep = -1;
    for (int step = 0; step < stepsPerHalf; ++step)
    {
        const auto& fields = source.halves[0][(std::size_t) step];
        if (! fields || ! fields->modeLatch)
            continue;
        if (latchStep >= 0)
            errors.push_back ({ fields->line, "half 0 has a second modelatch (the first is at step " + std::to_string (latchStep) + ")" });
        else
            latchStep = step;
    }

    for (int step = 0; step < stepsPerHalf; ++step)
    {
        const auto& fields = source.halves[1][(std::size_t) step];
        if (fields && fields->modeLatch && step != latchStep)
            errors.push_back ({ fields->line, "modelatch in half 1 must sit at half 0's latch step; the latch step is read from half 0 only" });
    }
}
} // namespace

std::array<PromImage, 5> encodeControlImages (const MicroprogramSource& source, std::vector<SourceError>& errors)
{
    std::array<PromImage, 5> images;
    for (auto& image : images)
        image.assign (2 * stepsPerHalf, 0);

    for (int half = 0; half < 2; ++half)
    {
        const auto& steps = source.halves[(std::size_t) half];
        checkEdges (steps, half, errors);

        for (int step = 0; step < stepsPerHalf; ++step)
        {
            const auto word = steps[(std::size_t) step] ? encodeStep (*steps[(std::size_t) step]) : restingWord;
            for (std::size_t chip = 0; chip < 5; ++chip)
                images[chip][(std::size_t) (half * stepsPerHalf + step)] = word[chip];
        }
    }

    checkModeLatch (source, errors);
    return images;
}
} // namespace qvl
