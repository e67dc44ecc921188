#pragma once

// Hand-made control PROM images for the engine tests. Every step starts idle
// (no operation but the bus transfer with no driver); helpers set the control
// lines of one step of one half.

#include "engine.h"

#include <memory>

namespace qvl::test
{
enum Chip : int { ic72 = 0, ic73, ic74, ic75, ic76 };

enum Dac : int { noDac = 0, dac1 = 1, dac2 = 2 };

class ControlImages
{
public:
    ControlImages()
    {
        // Idle levels: active-low lines high, active-high lines low, edge lines at rest.
        constexpr std::array<std::uint8_t, 5> idle { 0x1F, 0xD4, 0x20, 0x00, 0x06 };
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

    void set (Chip chip, int bit, int half, int step, bool high)
    {
        auto& byte = images[(std::size_t) chip][(std::size_t) (half * 128 + step)];
        byte = (std::uint8_t) (high ? (byte | (1 << bit)) : (byte & ~(1 << bit)));
    }

    void setOperand (int half, int step, int nibble)
    {
        auto& byte = images[ic75][(std::size_t) (half * 128 + step)];
        byte = (std::uint8_t) ((byte & 0x0F) | (nibble << 4));
    }

    // Each edge-triggered helper drives its line for this one step only, giving one edge.
    void convert (int h, int s)              { set (ic73, 2, h, s, false); }
    void pageToBus (int h, int s, int word)  { set (ic72, 3, h, s, false); setOperand (h, s, word); }
    void reverbToBus (int h, int s, int w)   { set (ic72, 2, h, s, false); setOperand (h, s, w); }
    void counterToBus (int h, int s)         { set (ic72, 1, h, s, false); }
    void baseToOperand (int h, int s)        { set (ic72, 0, h, s, false); }
    void counterToOperand (int h, int s)     { set (ic73, 7, h, s, false); }
    void pageWrite (int h, int s, int word)  { set (ic72, 4, h, s, false); setOperand (h, s, word); }
    void latchCandidate (int s)              { set (ic72, 5, 0, s, true); }
    void counterLoad (int h, int s)          { set (ic73, 0, h, s, true); }
    void addressAdd (int h, int s)           { set (ic73, 3, h, s, true); }
    void addressClear (int h, int s)         { set (ic73, 4, h, s, false); }
    void limitCompare (int h, int s)         { set (ic73, 5, h, s, true); }
    void latchWrite (int h, int s, int n)    { set (ic74, 0, h, s, true); setOperand (h, s, n); }
    void zeroTest (int h, int s)             { set (ic74, 6, h, s, true); }

    void dram (int h, int s, Dac dac, bool write = false)
    {
        set (ic74, 5, h, s, false);
        set (ic73, 6, h, s, ! write);
        set (ic75, 0, h, s, dac != dac1);
        set (ic75, 3, h, s, dac == noDac);
    }

    void window (int h, int s, Dac dac, int channel)
    {
        set (ic76, dac == dac1 ? 1 : 2, h, s, false);
        auto& byte = images[ic76][(std::size_t) (h * 128 + s)];
        byte = (std::uint8_t) ((byte & ~0x38) | ((channel & 7) << 3));
    }

    std::span<const PromImage, 5> span() const { return std::span<const PromImage, 5> (images.data(), 5); }

    ControlProgram compile() const
    {
        ControlProgram program;
        compileControlProms (program, span());
        return program;
    }

    std::array<PromImage, 5> images;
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
