#pragma once

// Hand-made control PROM images for the engine tests. Every step starts idle
// (no operation but the bus transfer with no driver); helpers set the control
// lines of one step of one half.

#include "engine/control_lines.h"
#include "engine/engine.h"

#include <memory>

namespace qvl::test
{
enum Dac : int { noDac = 0, dac1 = 1, dac2 = 2 };

class ControlImages
{
public:
    ControlImages()
    {
        const auto idle = restingControlWord();
        for (std::size_t chip = 0; chip < 5; ++chip)
            images[chip].assign (256, idle[chip]);
    }

    static ControlImages filled (std::uint8_t value)
    {
        ControlImages c;
        for (auto& image : c.images)
            image.assign (256, value);
        return c;
    }

    /** The line at a level, whatever it means. */
    void setLevel (ControlLine line, int half, int step, bool high)
    {
        change (half, step, [&] (ControlWord& w) { w.setLevel (line, high); });
    }

    /** A level-sensitive line acting (or not); an edge-sensitive one at the level its edge arrives at. */
    void setActive (ControlLine line, int half, int step, bool active = true)
    {
        change (half, step, [&] (ControlWord& w) { w.setActive (line, active); });
    }

    void setField (ControlLine line, int half, int step, int value)
    {
        change (half, step, [&] (ControlWord& w) { w.setField (line, value); });
    }

    void setOperand (int half, int step, int nibble) { setField (ControlLine::operandNibble, half, step, nibble); }

    // Each edge-triggered helper drives its line for this one step only, giving one edge.
    void convert (int h, int s)              { setActive (ControlLine::convert, h, s); }
    void pageToBus (int h, int s, int word)  { setActive (ControlLine::pageToBus, h, s); setOperand (h, s, word); }
    void reverbToBus (int h, int s, int w)   { setActive (ControlLine::reverbToBus, h, s); setOperand (h, s, w); }
    void counterToBus (int h, int s)         { setActive (ControlLine::counterToBus, h, s); }
    void baseToOperand (int h, int s)        { setActive (ControlLine::operandFromBase, h, s); }
    void counterToOperand (int h, int s)     { setActive (ControlLine::counterToOperand, h, s); }
    void pageWrite (int h, int s, int word)  { setActive (ControlLine::pageWrite, h, s); setOperand (h, s, word); }
    void latchCandidate (int s)              { setActive (ControlLine::modeLatchStep, 0, s); }
    void counterLoad (int h, int s)          { setActive (ControlLine::counterLoad, h, s); }
    void addressAdd (int h, int s)           { setActive (ControlLine::addressAdd, h, s); }
    void addressClear (int h, int s)         { setActive (ControlLine::addressClear, h, s); }
    void limitCompare (int h, int s)         { setActive (ControlLine::limitCompare, h, s); }
    void latchWrite (int h, int s, int n)    { setActive (ControlLine::latchWrite, h, s); setOperand (h, s, n); }
    void zeroTest (int h, int s)             { setActive (ControlLine::zeroTest, h, s); }
    void countCode (int h, int s, int code)
    {
        setLevel (ControlLine::countCodeTwos, h, s, (code & 2) != 0);
        setLevel (ControlLine::countCodeOnes, h, s, (code & 1) != 0);
    }

    void dram (int h, int s, Dac dac, bool write = false)
    {
        setActive (ControlLine::ramAccess, h, s);
        setActive (ControlLine::ramWrite, h, s, write);
        setLevel (ControlLine::dacSelectA, h, s, dac != dac1);
        setLevel (ControlLine::dacSelectB, h, s, dac == noDac);
    }

    void window (int h, int s, Dac dac, int channel)
    {
        setActive (dac == dac1 ? ControlLine::window1 : ControlLine::window2, h, s);
        setField (ControlLine::windowChannel, h, s, channel);
    }

    std::span<const PromImage, 5> span() const { return std::span<const PromImage, 5> (images.data(), 5); }

    ControlProgram compile() const
    {
        ControlProgram program;
        compileControlProms (program, span());
        return program;
    }

    std::array<PromImage, 5> images;

private:
    template <typename Change>
    void change (int half, int step, Change&& apply)
    {
        const auto address = (std::size_t) (half * 128 + step);
        ControlWord w;
        for (std::size_t chip = 0; chip < 5; ++chip)
            w.bytes[chip] = images[chip][address];
        apply (w);
        for (std::size_t chip = 0; chip < 5; ++chip)
            images[chip][address] = w.bytes[chip];
    }
};

/** Writes the converted input at the base counter and reads it back at base +
    page word 0 (tap 1's time) into DAC1 channel 0: a single delay tap. */
inline ControlImages tapOneDelayLine()
{
    ControlImages images;
    images.convert (0, 1);
    images.baseToOperand (0, 2);
    images.addressClear (0, 2);
    images.dram (0, 3, noDac, true);
    images.pageToBus (0, 4, 0);
    images.counterLoad (0, 4);
    images.counterToOperand (0, 5);
    images.addressClear (0, 5);
    images.addressAdd (0, 5);
    images.baseToOperand (0, 6);
    images.dram (0, 6, dac1);
    images.window (0, 7, dac1, 0);
    return images;
}

/** The shape the sequence check expects, per half: one delay RAM write, eight
    reads for each DAC and sixteen output windows, each on a step of its own. */
inline ControlImages wellFormedControlImages()
{
    ControlImages images;
    for (int half = 0; half < 2; ++half)
    {
        images.dram (half, 5, noDac, true);
        for (int i = 0; i < 8; ++i)
        {
            images.dram (half, 10 + i, dac1);
            images.dram (half, 20 + i, dac2);
            images.window (half, 30 + 2 * i, dac1, i);
            images.window (half, 50 + 2 * i, dac2, i);
        }
    }
    return images;
}

/** A full required set around the control images; the reverb PROMs are blank (0xFF). */
inline PromSet promSetWith (const ControlImages& controls)
{
    PromSet set;
    for (std::size_t chip = 0; chip < 5; ++chip)
        set[chip] = controls.images[chip];
    set[slotIC3].assign (256, 0xFF);
    set[slotIC4].assign (256, 0xFF);
    return set;
}

/** The record is large (the delay memory alone is 128 KB), so tests keep it on the heap. */
inline std::unique_ptr<Engine> compiledEngine (const ControlImages& controls)
{
    auto engine = std::make_unique<Engine>();
    compileControlProms (engine->program, controls.span());
    return engine;
}
} // namespace qvl::test
