/*
 * Turns each half's 128 parsed steps into the bytes of the five control PROMs and checks two
 * timing rules along the way. encodeStep copies restingWord into one ControlWord, then lets three
 * encoders set the bus lines, the counter and address lines, and the RAM and window lines. A step
 * with no source line keeps restingWord unchanged. encodeControlImages puts byte chip of each word
 * into image chip at address half × 128 + step. It appends the edge and mode-latch errors to the
 * same list the parser filled.
 */
#include "tools/prom_assembler/prom_assembler.h"

#include "engine/control_lines.h"

#include <functional>

// Each step's fields drive the control lines of the engine's control-line map;
// unused bits stay at 1, as in an unprogrammed PROM.

namespace qvl
{
namespace
{
using ControlBytes = std::array<std::uint8_t, 5>;

// Every line at rest, no DAC selected, unused bits high.
constexpr ControlBytes restingBytes()
{
    // Computed once at compile time; every encoded step starts from these bytes, so any line a
    // step does not ask for keeps this level.
    ControlWord w { restingControlWord() };
    for (std::size_t chip = 0; chip < 5; ++chip)
        w.bytes[chip] = (std::uint8_t) (w.bytes[chip] | unusedControlBits()[chip]);
    // Set after the OR, so both DAC selects end high whatever the resting control word holds for
    // them.
    w.setLevel (ControlLine::dacSelectA, true);
    w.setLevel (ControlLine::dacSelectB, true);
    return w.bytes;
}

constexpr ControlBytes restingWord = restingBytes();

void encodeBus (ControlWord& w, const StepFields& f)
{
    w.setActive (ControlLine::operandFromBase, f.operand == OperandSource::base);
    w.setActive (ControlLine::counterToBus, f.bus == BusSource::counter);
    w.setActive (ControlLine::reverbToBus, f.bus == BusSource::reverb);
    w.setActive (ControlLine::pageToBus, f.bus == BusSource::page);
    w.setActive (ControlLine::pageWrite, f.pageWrite >= 0);
    w.setActive (ControlLine::modeLatchStep, f.modeLatch);
    w.setActive (ControlLine::counterToOperand, f.operand == OperandSource::counter);
    w.setActive (ControlLine::latchWrite, f.latchWrite >= 0);
}

void encodeCounterAndAddress (ControlWord& w, const StepFields& f)
{
    const bool load = f.count == CountKind::load || f.count == CountKind::loadIfZero;
    // Two-bit count code: slide 1, down 2, hold 3, and 0 for none, load and loadIfZero, which the
    // load line covers instead; down, for example, gives countCodeTwos high and countCodeOnes low.
    const int code = f.count == CountKind::slide ? 1 : f.count == CountKind::down ? 2 : f.count == CountKind::hold ? 3 : 0;

    w.setActive (ControlLine::counterLoad, load);
    w.setActive (ControlLine::convert, f.convert);
    w.setActive (ControlLine::addressAdd, f.add != AddKind::none);
    w.setActive (ControlLine::addressClear, f.addressClear);
    w.setActive (ControlLine::limitCompare, f.limitCompare);
    w.setLevel (ControlLine::countCodeTwos, (code & 2) != 0);
    w.setLevel (ControlLine::countCodeOnes, (code & 1) != 0);
    w.setActive (ControlLine::zeroTest, f.zeroTest);
    w.setActive (ControlLine::loadOnlyOnZero, f.count == CountKind::loadIfZero);
}

void encodeRamAndWindows (ControlWord& w, const StepFields& f)
{
    w.setActive (ControlLine::ramWrite, f.ram == RamAccess::write);
    w.setActive (ControlLine::ramAccess, f.ram != RamAccess::none);
    // A select line goes low only for a RAM access on its own DAC: ram=read:dac1 gives dacSelectA
    // low and dacSelectB high, while no access or ramDac 0 leaves both high.
    w.setLevel (ControlLine::dacSelectA, f.ram == RamAccess::none || f.ramDac != 1);
    w.setLevel (ControlLine::dacSelectB, f.ram == RamAccess::none || f.ramDac != 2);
    w.setField (ControlLine::operandNibble, f.nibble);

    w.setActive (ControlLine::window1, f.window[0] >= 0);
    w.setActive (ControlLine::window2, f.window[1] >= 0);
    // Both windows share one channel field, so dac1's channel is written when set and dac2's only
    // otherwise; the parser rejects two different channels. Window {3, -1} writes 3, {-1, -1}
    // writes 0.
    const int channel = f.window[0] >= 0 ? f.window[0] : (f.window[1] >= 0 ? f.window[1] : 0);
    w.setField (ControlLine::windowChannel, channel);
}

ControlBytes encodeStep (const StepFields& f)
{
    ControlWord w { restingWord };
    encodeBus (w, f);
    encodeCounterAndAddress (w, f);
    encodeRamAndWindows (w, f);
    return w.bytes;
}

struct EdgeLine
{
    const char* name;
    std::function<bool (const StepFields&)> requested;
};

// Name and request test for each of the five edge-triggered lines checkEdges compares; the name
// goes into the error message.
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
    // Compares each step with the one before it, pairs 0–1 through 126–127 within one half; an
    // empty step rests every line, so a pair containing one is skipped. Convert on steps 4 and 5,
    // for example, is reported at step 5's source line.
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
    // Keeps half 0's first latch step; each later one in half 0 is an error naming the first.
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

    // When half 0 has no modelatch, latchStep is still -1, so every modelatch in half 1 is
    // reported.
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
    // Each image is 256 bytes, two halves of 128 steps; every address is then written from a step
    // or from restingWord.
    std::array<PromImage, 5> images;
    for (auto& image : images)
        image.assign (2 * stepsPerHalf, 0);

    for (int half = 0; half < 2; ++half)
    {
        const auto& steps = source.halves[(std::size_t) half];
        checkEdges (steps, half, errors);

        for (int step = 0; step < stepsPerHalf; ++step)
        {
            // Half 1 step 5, for example, lands at address 133 of all five images.
            const auto word = steps[(std::size_t) step] ? encodeStep (*steps[(std::size_t) step]) : restingWord;
            for (std::size_t chip = 0; chip < 5; ++chip)
                images[chip][(std::size_t) (half * stepsPerHalf + step)] = word[chip];
        }
    }

    // Checked after both halves; assembleMicroprogram later sorts all errors by line.
    checkModeLatch (source, errors);
    return images;
}
} // namespace qvl
