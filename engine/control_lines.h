#pragma once

// The control-line map: which bit of which control PROM drives which line of
// the datapath, and at which level or edge the line acts. The compiler decodes
// with it, the assembler encodes with it and the tests build images with it;
// docs/prom-format.md lists the same map for readers.

#include <array>
#include <cstdint>

namespace qvl
{
enum ControlChip : std::uint8_t { ic72 = 0, ic73, ic74, ic75, ic76 };

enum class Active : std::uint8_t
{
    low,
    high,
    falling,  // acts on the step where the line goes from 1 to 0
    rising,   // acts on the step where the line goes from 0 to 1
    data      // a value, not a line that acts
};

enum class ControlLine : std::uint8_t
{
    operandFromBase,
    counterToBus,
    reverbToBus,
    pageToBus,
    pageWrite,
    modeLatchStep,     // the first step of half 0 with this line high
    counterLoad,
    convert,
    addressAdd,
    addressClear,
    limitCompare,
    ramWrite,          // the step's delay RAM access writes instead of reading
    counterToOperand,
    latchWrite,
    countCodeTwos,     // count code = 2 x this bit + countCodeOnes, when there is no load
    countCodeOnes,
    ramAccess,
    zeroTest,
    loadOnlyOnZero,
    dacSelectA,        // low: DAC1; high with dacSelectB low: DAC2; both high: no DAC
    dacSelectB,
    operandNibble,     // 4 bits
    window1,           // DAC1 demultiplexer window
    window2,           // DAC2 demultiplexer window
    windowChannel      // 3 bits
};

struct ControlLineBit
{
    ControlChip chip;
    int bit;    // lowest bit of the field
    ControlLine line;
    Active active;
    int width;  // bits; only data fields span more than one
};

constexpr std::array<ControlLineBit, 25> controlLines { {
    { ic72, 0, ControlLine::operandFromBase, Active::low, 1 },
    { ic72, 1, ControlLine::counterToBus, Active::low, 1 },
    { ic72, 2, ControlLine::reverbToBus, Active::low, 1 },
    { ic72, 3, ControlLine::pageToBus, Active::low, 1 },
    { ic72, 4, ControlLine::pageWrite, Active::low, 1 },
    { ic72, 5, ControlLine::modeLatchStep, Active::high, 1 },
    { ic73, 0, ControlLine::counterLoad, Active::high, 1 },
    { ic73, 2, ControlLine::convert, Active::falling, 1 },
    { ic73, 3, ControlLine::addressAdd, Active::rising, 1 },
    { ic73, 4, ControlLine::addressClear, Active::low, 1 },
    { ic73, 5, ControlLine::limitCompare, Active::high, 1 },
    { ic73, 6, ControlLine::ramWrite, Active::low, 1 },
    { ic73, 7, ControlLine::counterToOperand, Active::low, 1 },
    { ic74, 0, ControlLine::latchWrite, Active::high, 1 },
    { ic74, 3, ControlLine::countCodeTwos, Active::data, 1 },
    { ic74, 4, ControlLine::countCodeOnes, Active::data, 1 },
    { ic74, 5, ControlLine::ramAccess, Active::low, 1 },
    { ic74, 6, ControlLine::zeroTest, Active::rising, 1 },
    { ic74, 7, ControlLine::loadOnlyOnZero, Active::high, 1 },
    { ic75, 0, ControlLine::dacSelectA, Active::data, 1 },
    { ic75, 3, ControlLine::dacSelectB, Active::data, 1 },
    { ic75, 4, ControlLine::operandNibble, Active::data, 4 },
    { ic76, 1, ControlLine::window1, Active::falling, 1 },
    { ic76, 2, ControlLine::window2, Active::falling, 1 },
    { ic76, 3, ControlLine::windowChannel, Active::data, 3 },
} };

constexpr const ControlLineBit& controlLine (ControlLine line)
{
    return controlLines[(std::size_t) line];
}

/** The field's bits in place within its byte. */
constexpr std::uint8_t fieldMask (const ControlLineBit& entry)
{
    return (std::uint8_t) (((1 << entry.width) - 1) << entry.bit);
}

/** The level a line rests at: not acting, and before step 0 for an edge. Data rests at 0. */
constexpr bool restingLevel (ControlLine line)
{
    const auto active = controlLine (line).active;
    return active == Active::low || active == Active::falling;
}

/** The level at which a level-sensitive line acts, or an edge-sensitive one arrives. */
constexpr bool activeLevel (ControlLine line)
{
    return ! restingLevel (line);
}

/** The bits of each chip that no line uses. */
constexpr std::array<std::uint8_t, 5> unusedControlBits()
{
    std::array<std::uint8_t, 5> unused { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    for (const auto& entry : controlLines)
        unused[entry.chip] = (std::uint8_t) (unused[entry.chip] & ~fieldMask (entry));
    return unused;
}

/** Every line at rest; data fields and unused bits 0. */
constexpr std::array<std::uint8_t, 5> restingControlWord()
{
    std::array<std::uint8_t, 5> word {};
    for (const auto& entry : controlLines)
        if (restingLevel (entry.line))
            word[entry.chip] = (std::uint8_t) (word[entry.chip] | fieldMask (entry));
    return word;
}

/** The five bytes of one step, read or written line by line. */
struct ControlWord
{
    std::array<std::uint8_t, 5> bytes {};

    constexpr bool level (ControlLine line) const
    {
        const auto& entry = controlLine (line);
        return ((bytes[entry.chip] >> entry.bit) & 1) != 0;
    }

    /** A level-sensitive line at its acting level. */
    constexpr bool acts (ControlLine line) const { return level (line) == activeLevel (line); }

    constexpr int field (ControlLine line) const
    {
        const auto& entry = controlLine (line);
        return (bytes[entry.chip] & fieldMask (entry)) >> entry.bit;
    }

    constexpr void setLevel (ControlLine line, bool high)
    {
        const auto& entry = controlLine (line);
        auto& byte = bytes[entry.chip];
        byte = (std::uint8_t) (high ? (byte | (1 << entry.bit)) : (byte & ~(1 << entry.bit)));
    }

    /** A level-sensitive line acting, or an edge-sensitive line at the level its edge arrives at. */
    constexpr void setActive (ControlLine line, bool active = true) { setLevel (line, active == activeLevel (line)); }

    constexpr void setField (ControlLine line, int value)
    {
        const auto& entry = controlLine (line);
        auto& byte = bytes[entry.chip];
        byte = (std::uint8_t) ((byte & ~fieldMask (entry)) | ((value << entry.bit) & fieldMask (entry)));
    }
};

namespace detail
{
constexpr bool linesInOrderWithoutOverlap()
{
    std::array<std::uint8_t, 5> used {};
    for (std::size_t i = 0; i < controlLines.size(); ++i)
    {
        const auto& entry = controlLines[i];
        if ((std::size_t) entry.line != i || entry.bit < 0 || entry.bit + entry.width > 8
            || (entry.width > 1 && entry.active != Active::data) || (used[entry.chip] & fieldMask (entry)) != 0)
            return false;
        used[entry.chip] = (std::uint8_t) (used[entry.chip] | fieldMask (entry));
    }
    return true;
}
} // namespace detail

static_assert (detail::linesInOrderWithoutOverlap(),
               "one entry per line, in ControlLine order; no bit serves two lines; only data spans bits");
} // namespace qvl
