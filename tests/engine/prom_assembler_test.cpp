/*
 * Tests the microprogram assembler by assembling source text, compiling the resulting control PROM
 * images into a ControlProgram, and checking which operations land on each half and step, which
 * errors are reported and what the reverb and table images hold. A source line names a half (h0,
 * h1 or h01 for both), a step from 0 to 127 and then its fields; reverb and table lines fill other
 * PROM slots. compile and opsAt turn a PromSet into comparable per-step operation lists, and
 * errorsOf gives the formatted "name:line: message" text that error cases are matched against
 * whole.
 */
#include "engine/engine.h"
#include "engine/time_words.h"
#include "tools/prom_assembler/prom_assembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qvl
{
namespace
{
// Plain copy of an operation's four numeric fields, so expected operations can be written as brace
// lists and compared with the defaulted equality.
struct CompiledOp
{
    int opcode, operand, flags, extra;
    bool operator== (const CompiledOp&) const = default;
};

// Lets gtest print a mismatched CompiledOp field by field instead of as raw bytes.
std::ostream& operator<< (std::ostream& out, const CompiledOp& op)
{
    return out << "{op " << op.opcode << " operand " << op.operand << " flags " << op.flags << " extra " << op.extra << "}";
}

// Only the first five images, the control PROMs, feed compileControlProms; the fixed-extent span
// needs the set to hold at least five.
ControlProgram compile (const PromSet& images)
{
    ControlProgram program;
    compileControlProms (program, std::span<const PromImage, 5> (images.data(), 5));
    return program;
}

/** The operations at one step, leaving out a bus transfer that drives nothing. */
std::vector<CompiledOp> opsAt (const ControlProgram& program, int half, int step)
{
    std::vector<CompiledOp> ops;
    // Leaving out flagless bus transfers and frame-count operations means a step with no fields
    // written compares equal to an empty vector.
    for (const auto& op : program.ops[(std::size_t) half])
        if (op.step == step && ! (op.opcode == opBusTransfer && op.flags == 0) && op.opcode != opFrameCount)
            ops.push_back ({ op.opcode, op.operand, op.flags, op.extra });
    return ops;
}

std::string errorsOf (const std::string& source)
{
    // The label "src" becomes the prefix of each message, so the cases below can compare the whole
    // text, trailing newline included.
    return formatErrors (assembleMicroprogram (source).errors, "src");
}

TEST (PromAssembler, EveryFieldCompilesIntoTheOperationItNamesOnItsStepOnly)
{
    struct Case { const char* fields; std::vector<CompiledOp> ops; };
    // The expected operand of a plain add=auto is 4, the auto-slide bit 2 of the operand nibble;
    // with bus=page:14 the same add takes the whole shared nibble, 14. ram=write sets extra to 1,
    // ram=read:dacN sets flags to N, and two windows come out dac1 first whatever their source
    // order.
    const Case cases[] {
        { "convert", { { opConvert, 0, 0, 0 } } },
        { "bus=page:9", { { opBusTransfer, 9, busFromPage, 0 } } },
        { "bus=reverb:5", { { opBusTransfer, 5, busFromReverb, 0 } } },
        { "bus=counter opd=base", { { opBusTransfer, 0, busFromCounter | operandFromBase, 0 } } },
        { "opd=counter", { { opBusTransfer, 0, operandFromCounter, 0 } } },
        { "clear add", { { opAddressClear, 0, 0, 0 }, { opAddressAdd, 0, 0, 0 } } },
        { "add=auto", { { opAddressAdd, 4, 0, 0 } } },
        { "add=auto bus=page:14", { { opBusTransfer, 14, busFromPage, 0 }, { opAddressAdd, 14, 0, 0 } } },
        { "zero limit", { { opZeroTest, 0, 0, 0 }, { opLimitCompare, 0, 0, 0 } } },
        { "bus=counter store=12", { { opBusTransfer, 12, busFromCounter, 0 }, { opPageWrite, 12, 0, 0 } } },
        { "bus=page:3 latch=3", { { opBusTransfer, 3, busFromPage, 0 }, { opLatchWrite, 3, 0, 0 } } },
        { "ram=write", { { opDramAccess, 0, 0, 1 } } },
        { "ram=read:dac1", { { opDramAccess, 0, 1, 0 } } },
        { "ram=read:dac2", { { opDramAccess, 0, 2, 0 } } },
        { "ram=read", { { opDramAccess, 0, 0, 0 } } },
        { "window=dac1:5", { { opDemuxWindow, 0, 1, 5 } } },
        { "window=dac2:6 window=dac1:6", { { opDemuxWindow, 0, 1, 6 }, { opDemuxWindow, 0, 2, 6 } } },
        { "load", { { opCount, 0, 1, 0 } } },
        { "load=ifzero", { { opCount, 0, 1, 1 } } },
        { "count=slide", { { opCount, 0, 2, 1 } } },
        { "count=down", { { opCount, 0, 2, 2 } } },
        { "count=hold", { { opCount, 0, 2, 3 } } },
    };

    for (const auto& c : cases)
    {
        // The "h1 10 " prefix puts every case on half 1, step 10, so any operation found elsewhere
        // comes from the wrong step.
        const auto result = assembleMicroprogram (std::string ("h1 10 ") + c.fields);
        ASSERT_TRUE (result.ok()) << formatErrors (result.errors, c.fields);
        const auto program = compile (result.images);

        EXPECT_EQ (opsAt (program, 1, 10), c.ops) << c.fields << "\n" << describe (program);
        for (int step = 0; step < 127; ++step)  // step 127 holds the mode latch a source without one gets
        {
            // Half 0 must stay empty on every step checked and half 1 everywhere but step 10,
            // proving a field yields nothing outside its own step.
            EXPECT_TRUE (opsAt (program, 0, step).empty()) << c.fields << " half 0 step " << step;
            if (step != 10)
                EXPECT_TRUE (opsAt (program, 1, step).empty()) << c.fields << " step " << step;
        }
    }
}

TEST (PromAssembler, EdgeTriggeredRequestsGiveOneEdgeEachFromStepZeroOn)
{
    const auto result = assembleMicroprogram ("h0 0 convert add zero window=dac1:2 window=dac2:2\n"
                                              "h0 2 convert add zero window=dac1:3\n"
                                              "h0 4 convert add zero window=dac2:4\n"
                                              "h0 127 convert add zero window=dac1:7 window=dac2:7\n");
    ASSERT_TRUE (result.ok()) << formatErrors (result.errors, "src");
    const auto program = compile (result.images);

    // Each of convert, add and zero is requested on four steps; windows count six because steps 0
    // and 127 carry two each and steps 2 and 4 one each.
    EXPECT_EQ (program.opCounts[0][opConvert], 4);
    EXPECT_EQ (program.opCounts[0][opAddressAdd], 4);
    EXPECT_EQ (program.opCounts[0][opZeroTest], 4);
    EXPECT_EQ (program.opCounts[0][opDemuxWindow], 6);
    // Step 0 is a request step like any other: convert, add, zero and both windows give five
    // operations.
    EXPECT_EQ (opsAt (program, 0, 0).size(), 5u) << describe (program);
    EXPECT_EQ (opsAt (program, 0, 3), std::vector<CompiledOp> {}) << "resting step";
}

TEST (PromAssembler, TheModeLatchStepComesFromHalfZero)
{
    // An h01 line writes both halves, yet the latch step is read from half 0 alone; with no
    // modelatch at all it is 127.
    const auto program = compile (assembleMicroprogram ("h01 90 modelatch\n").images);
    EXPECT_EQ (program.latchStep, 90);
    for (int half = 0; half < 2; ++half)
        EXPECT_EQ (opsAt (program, half, 90), (std::vector<CompiledOp> { { opModeLatch, 0, 0, 0 } }));

    EXPECT_EQ (compile (assembleMicroprogram ("h0 3 convert\n").images).latchStep, 127) << "none given";
}

TEST (PromAssembler, ErrorsNameTheirLineAndWhatIsWrong)
{
    struct Case { const char* source; const char* error; };
    const Case cases[] {
        { "h2 3 convert", "src:1: a line starts with h0, h1, h01, reverb or table, not 'h2'" },
        { "; comment\nh0 128 convert", "src:2: a step line needs a step number from 0 to 127 after h0" },
        { "h0 3 lod", "src:1: unknown field 'lod'" },
        { "h0 3 convert convert", "src:1: field 'convert' given twice" },
        { "h0 3 bus=page:16", "src:1: bus=page: needs a word from 0 to 15" },
        { "h0 3 bus=reverb:8", "src:1: bus=reverb: needs a word from 0 to 7" },
        { "h0 3 bus=page:3 latch=5", "src:1: the operand nibble is shared: bus=page:3 and latch=5 need different values" },
        { "h0 3 add bus=page:5", "src:1: add at operand nibble 5 is gated by auto slide (bit 2): write add=auto or move the add" },
        { "h0 3 add=auto store=3", "src:1: add=auto needs operand nibble bit 2, but the step's nibble is 3" },
        { "h0 3 load count=down", "src:1: load and count cannot share a step: the load line overrides the count code" },
        { "h0 3 window=dac1:2 window=dac2:3", "src:1: both windows of one step share the channel lines: dac1:2 and dac2:3 differ" },
        { "h0 3 ram=read:dac3", "src:1: ram= takes read or write, optionally with :dac1, :dac2 or :none, not 'read:dac3'" },
        { "h0 3 zero\nh0 4 zero", "src:2: zero in half 0 on steps 3 and 4 (line 1): the edge-triggered line needs a resting step between two requests" },
        { "h01 3 convert\nh1 3 zero", "src:2: half 1 step 3 is already given on line 1" },
        { "h0 5 modelatch\nh0 9 modelatch", "src:2: half 0 has a second modelatch (the first is at step 5)" },
        { "h1 9 modelatch", "src:1: modelatch in half 1 must sit at half 0's latch step; the latch step is read from half 0 only" },
        { "reverb 32 1 2 3 4 5 6 7 8", "src:1: reverb needs a program number from 0 to 31" },
        { "reverb 0 1 2 3", "src:1: reverb 0 needs exactly 8 tap times in ms" },
        { "reverb 0 1 2 3 4 5 6 7 1700", "src:1: tap time '1700' is not a time from 0 to 1638.375 ms" },
        { "reverb 4 1 2 3 4 5 6 7 8\nreverb 4 1 2 3 4 5 6 7 8", "src:2: reverb 4 is already given on line 1" },
        { "table IC99 digits", "src:1: table takes 'IC81 decimal', 'IC77 digits' or 'IC101 digits'" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (errorsOf (c.source), std::string (c.error) + "\n") << c.source;
}

TEST (PromAssembler, EveryErrorIsReportedInLineOrderAndNothingIsAssembled)
{
    const auto result = assembleMicroprogram ("h0 1 add\nh0 2 add\nh0 3 bogus\nreverb 1 2\n");
    ASSERT_EQ (result.errors.size(), 3u) << formatErrors (result.errors, "src");
    EXPECT_EQ (result.errors[0].line, 2);
    EXPECT_EQ (result.errors[1].line, 3);
    EXPECT_EQ (result.errors[2].line, 4);
    // With any error present no image is produced, so even the control PROM slot stays empty.
    EXPECT_TRUE (result.images[slotIC72].empty());
}

TEST (PromAssembler, ReverbProgramsBecomeComplementedWordsAndTheRestStaysBlank)
{
    // Program 3 fills addresses 24 to 31 of the IC3/IC4 pair, IC3 holding the high byte of each
    // 16-bit word and the address modulo 8 choosing the tap; every other address must read 0xFFFF.
    const auto result = assembleMicroprogram ("reverb 3 0 0.025 1 12.5 100 1000 1638 1638.375\n");
    ASSERT_TRUE (result.ok());
    const double taps[] { 0, 0.025, 1, 12.5, 100, 1000, 1638, 1638.375 };

    for (std::size_t address = 0; address < 256; ++address)
    {
        const auto word = (std::uint16_t) ((result.images[slotIC3][address] << 8) | result.images[slotIC4][address]);
        const bool programmed = address / 8 == 3;
        EXPECT_EQ (word, programmed ? timeWord (taps[address % 8]) : 0xFFFF) << address;
    }
    // No table line was given, so the IC81 image is never created.
    EXPECT_TRUE (result.images[slotIC81].empty()) << "tables only when the source asks for them";
}

TEST (PromAssembler, TheReferenceSourceAssemblesIntoAPlausibleCompleteSet)
{
    // The path comes from the QVL_REFERENCE_SOURCE build definition; the file is read whole into
    // one string before assembly.
    std::ifstream in (QVL_REFERENCE_SOURCE);
    std::stringstream text;
    text << in.rdbuf();
    const auto result = assembleMicroprogram (text.str());
    ASSERT_TRUE (result.ok()) << formatErrors (result.errors, "reference.qmp");

    // Every socket must receive an image, not only the control and reverb slots.
    for (int slot = 0; slot < socketCount; ++slot)
        EXPECT_TRUE (imagePresent (result.images, slot)) << promSockets[(std::size_t) slot].label;

    const auto program = compile (result.images);
    // The compiled reference program must pass the sequence check with no bus conflicts and,
    // having no modelatch, keep the default latch step 127.
    EXPECT_TRUE (checkSequence (program)) << describe (program);
    EXPECT_EQ (program.busConflicts, 0);
    EXPECT_EQ (program.latchStep, 127) << "whole frames run from one half";
}
} // namespace
} // namespace qvl
