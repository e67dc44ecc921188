#pragma once

// One compiled micro-operation: five bytes, the step it belongs to, its opcode
// and three argument bytes whose meaning depends on the opcode:
//
//   opcode          operand (IC75 nibble)       flags                   extra
//   opBusTransfer   page word / reverb step     BusFlag set             -
//   opPageWrite     page word                   -                       -
//   opAddressAdd    bit 2: gated by auto slide  -                       -
//   opDramAccess    (nibble, unused)            DAC 1, 2; 0 none        1: write
//   opLatchWrite    output latch                -                       -
//   opDemuxWindow   -                           DAC 1 or 2              channel 0-7
//   opCount         (nibble, unused)            CountFlag               load: 1 only on zero;
//                                                                       by code: CountCode
//   others          -                           -                       -
//
// The makers build each kind as the compiler emits it; the accessors read each
// argument under its own name, masked as the datapath masks it.

#include <cstdint>

namespace qvl
{
enum Opcode : std::uint8_t
{
    opFrameCount = 0,
    opConvert,
    opBusTransfer,
    opPageWrite,
    opAddressClear,
    opAddressAdd,
    opZeroTest,
    opLimitCompare,
    opDramAccess,
    opLatchWrite,
    opDemuxWindow,
    opCount,
    opModeLatch
};

// Bus transfer selectors (flags of opBusTransfer)
enum BusFlag : std::uint8_t
{
    busFromPage = 1,
    busFromReverb = 2,
    busFromCounter = 4,
    operandFromBase = 8,
    operandFromCounter = 16
};

// Kinds of opCount (its flags)
enum CountFlag : std::uint8_t
{
    countLoad = 1,    // counter = bus
    countByCode = 2   // IC74 count code, no load
};

// Count codes (extra of an opCount by code)
enum CountCode : std::uint8_t
{
    countSlideStep = 1,  // +-1 with auto slide on and the zero flag set
    countDown = 2,
    countHold = 3
};

struct MicroOp
{
    std::uint8_t step;
    std::uint8_t opcode;
    std::uint8_t operand;
    std::uint8_t flags;
    std::uint8_t extra;

    static constexpr MicroOp plain (int step, Opcode opcode) { return make (step, opcode, 0, 0, 0); }
    static constexpr MicroOp busTransfer (int step, int nibble, int busFlags) { return make (step, opBusTransfer, nibble, busFlags, 0); }
    static constexpr MicroOp pageWrite (int step, int word) { return make (step, opPageWrite, word, 0, 0); }
    static constexpr MicroOp addressAdd (int step, int nibble) { return make (step, opAddressAdd, nibble, 0, 0); }
    static constexpr MicroOp dramAccess (int step, int nibble, int dac, bool write) { return make (step, opDramAccess, nibble, dac, write ? 1 : 0); }
    static constexpr MicroOp latchWrite (int step, int latch) { return make (step, opLatchWrite, latch, 0, 0); }
    static constexpr MicroOp demuxWindow (int step, int dac, int channel) { return make (step, opDemuxWindow, 0, dac, channel); }
    static constexpr MicroOp countLoadOp (int step, int nibble, bool onlyOnZero) { return make (step, opCount, nibble, countLoad, onlyOnZero ? 1 : 0); }
    static constexpr MicroOp countByCodeOp (int step, int nibble, int code) { return make (step, opCount, nibble, countByCode, code); }

    /** Page writes, limit compares and counter loads take the bus value, so a bus conflict on their step matters. */
    constexpr bool takesBus() const { return opcode == opPageWrite || opcode == opLimitCompare || (opcode == opCount && isLoad()); }

    // opBusTransfer
    constexpr bool selects (BusFlag selector) const { return (flags & selector) != 0; }
    constexpr bool selectsNothing() const { return flags == 0; }
    constexpr int reverbStep() const { return operand & 7; }
    // opBusTransfer from the page, opPageWrite
    constexpr int pageWordIndex() const { return operand & 15; }
    // opAddressAdd
    constexpr bool addGatedByAutoSlide() const { return (operand & 4) != 0; }
    // opLatchWrite
    constexpr int outputLatch() const { return operand & 15; }
    // opDramAccess: DAC 1 or 2 reads into that DAC's queue, 0 reads for none
    constexpr bool isRamWrite() const { return extra == 1; }
    constexpr int dac() const { return flags; }
    constexpr bool readsForDac() const { return flags == 1 || flags == 2; }
    // opDramAccess reading for a DAC, opDemuxWindow: queue 0 (DAC1) or 1 (DAC2)
    constexpr int dacQueue() const { return (flags - 1) & 1; }
    // opDemuxWindow
    constexpr int channel() const { return extra & 7; }
    // opCount
    constexpr bool isLoad() const { return flags == countLoad; }
    constexpr bool loadsOnlyOnZero() const { return extra != 0; }
    constexpr bool isCountByCode() const { return flags == countByCode; }
    constexpr int countCode() const { return extra; }

private:
    static constexpr MicroOp make (int step, Opcode opcode, int operand, int flags, int extra)
    {
        return { (std::uint8_t) step, opcode, (std::uint8_t) operand, (std::uint8_t) flags, (std::uint8_t) extra };
    }
};

static_assert (sizeof (MicroOp) == 5, "the lists are contiguous five-byte records");
} // namespace qvl
