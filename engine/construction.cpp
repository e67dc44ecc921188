/*
 * Sets up an engine for one PROM set and tests a compiled program against the expected sequence.
 * buildEngine resets the machine, stores the images, compiles, resets again, designs the
 * converters for the host rate, then loads parameters and writes the panel. compileIfComplete
 * always clears the program first. checkSequence tests both halves for shape before testing either
 * for conflicts.
 */
#include "engine/engine.h"

#include <algorithm>

// Building an engine for one PROM set, and the test of a compiled control
// program against the shape of the unit's sequence.

namespace qvl
{
namespace
{
constexpr int dacReadsPerHalf = 8;    // delay RAM accesses routed to each DAC
constexpr int windowsPerHalf = 16;    // one per sample-and-hold output

// Counts only delay RAM accesses that pass the test, so other opcodes never count.
int countDram (const std::vector<MicroOp>& ops, bool (*matches) (const MicroOp&))
{
    return (int) std::count_if (ops.begin(), ops.end(),
                                [matches] (const MicroOp& op) { return op.opcode == opDramAccess && matches (op); });
}

bool halfHasExpectedShape (const ControlProgram& program, std::size_t half)
{
    const auto& ops = program.ops[half];

    // A half passes only if it is non-empty and has exactly 8 reads routed to DAC1, 8 to DAC2, one
    // RAM write and 16 demultiplexer windows.
    return ! ops.empty()
           && countDram (ops, [] (const MicroOp& op) { return op.dac() == 1; }) == dacReadsPerHalf
           && countDram (ops, [] (const MicroOp& op) { return op.dac() == 2; }) == dacReadsPerHalf
           && countDram (ops, [] (const MicroOp& op) { return op.isRamWrite(); }) == 1
           && program.opCounts[half][opDemuxWindow] == windowsPerHalf;
}

// True when any op on this step reports takesBus.
bool conflictTakenAt (const std::vector<MicroOp>& ops, int step)
{
    return std::any_of (ops.begin(), ops.end(), [step] (const MicroOp& op) { return op.step == step && op.takesBus(); });
}

// A half passes when no step recorded as a bus conflict has an op that takes the bus.
bool conflictsHarmless (const ControlProgram& program, std::size_t half)
{
    return std::none_of (program.conflictSteps[half].begin(), program.conflictSteps[half].end(),
                         [&] (int step) { return conflictTakenAt (program.ops[half], step); });
}

void compileIfComplete (Engine& engine)
{
    // Cleared first, so that with images missing or a compile refused the engine holds an empty
    // program and machineValid is false.
    engine.program = ControlProgram {};
    engine.machineValid = requiredImagesPresent (engine.proms)
                          && compileControlProms (engine.program, std::span<const PromImage, 5> (engine.proms.data(), 5));
}
} // namespace

Engine::Engine() : expanderPath (&fastestExpanderPath())
{
    compressor.limit = 2.0;
}

void buildEngine (Engine& engine, const PromSet& images, double hostRate, const RawParameters& raw, int latchedMemory)
{
    // The engine state is cleared before the images change and again after the compile.
    resetMachine (engine);
    engine.proms = images;
    compileIfComplete (engine);
    resetMachine (engine);
    design (engine, hostRate);
    syncParams (engine, raw, latchedMemory);
    refreshSmoothed (engine);
    writePanel (engine, true);
}

bool checkSequence (const ControlProgram& program)
{
    // Every half's shape is checked before any conflict check, and the first failure returns
    // false.
    for (std::size_t half = 0; half < 2; ++half)
        if (! halfHasExpectedShape (program, half))
            return false;

    for (std::size_t half = 0; half < 2; ++half)
        if (! conflictsHarmless (program, half))
            return false;

    return true;
}
} // namespace qvl
