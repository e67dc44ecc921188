/*
 * Turns a PROM set into the inspector's printed reports, and each public function returns one
 * finished block of text. imageTable reads only the socket table and the images. programListing
 * and sequenceReport each compile the set's first five images into a ControlProgram and walk its
 * two halves. reverbReport decodes tap delays straight from the IC3 and IC4 bytes, then asks a
 * fresh Engine holding the same images which program each reverb memory selects. The functions
 * share no state, so they can be called in any order.
 */
#include "tools/prom_inspector/set_report.h"

#include "engine/engine.h"
#include "engine/time_words.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace qvl
{
namespace
{
std::string printed (const char* pattern, auto... values)
{
    // snprintf cuts longer output to 159 characters plus the terminator, so long lines are
    // truncated, not overrun.
    char text[160];
    std::snprintf (text, sizeof (text), pattern, values...);
    return text;
}

ControlProgram compiledProgram (const PromSet& images)
{
    ControlProgram program;
    // The fixed-extent span covers only slots 0 to 4, so later slots never reach the compiler.
    compileControlProms (program, std::span<const PromImage, 5> (images.data(), 5));
    return program;
}

bool isIdle (const MicroOp& op)
{
    // halfListing drops these ops, so a step holding only idle transfers gets no line at all.
    return op.opcode == opBusTransfer && op.selectsNothing();
}

/** The op's text without the "sNNN " step prefix that describe puts first. */
std::string opText (const MicroOp& op)
{
    // describe must return at least five characters, or substr throws std::out_of_range.
    return describe (op).substr (5);
}

std::string halfListing (const ControlProgram& program, std::size_t half)
{
    // std::map keeps steps in ascending order, and ops of one step are joined with "; " in their
    // order in ops, e.g. two ops at step 3 give "A; B".
    std::map<int, std::string> steps;
    for (const auto& op : program.ops[half])
        if (! isIdle (op))
            steps[op.step] += (steps[op.step].empty() ? "" : "; ") + opText (op);

    // The op count includes idle ops, so it can exceed the number of listed lines.
    std::string text = printed ("half %d (%d ops, %d before the latch)\n", (int) half,
                               (int) program.ops[half].size(), program.latchIndex[half]);
    for (const auto& [step, ops] : steps)
        text += printed ("  h%d s%03d  ", (int) half, step) + ops + "\n";
    return text;
}

int countOps (const std::vector<MicroOp>& ops, bool (*matches) (const MicroOp&))
{
    // The plain function pointer accepts sequenceReport's lambdas because they capture nothing.
    return (int) std::count_if (ops.begin(), ops.end(), matches);
}

/** Steps as ranges: " 3 7-9 12". */
std::string stepRanges (const std::vector<int>& steps)
{
    std::string text;
    // Trace for {3, 7, 8, 9, 12}: i=0 stays at last=0 and gives " 3"; i=1 runs last to 3 and gives
    // " 7-9"; i=4 gives " 12". Only ascending neighbours that differ by one are joined.
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        auto last = i;
        while (last + 1 < steps.size() && steps[last + 1] == steps[last] + 1)
            ++last;
        text += last == i ? printed (" %d", steps[i]) : printed (" %d-%d", steps[i], steps[last]);
        i = last;
    }
    return text.empty() ? " none" : text;
}

std::string conflictReport (const ControlProgram& program, std::size_t half)
{
    std::vector<int> taken;
    // A conflict step is kept only when some op of the same half at that step takes the bus; the
    // others are dropped from the report.
    for (int step : program.conflictSteps[half])
        if (std::any_of (program.ops[half].begin(), program.ops[half].end(),
                         [step] (const MicroOp& op) { return op.step == step && op.takesBus(); }))
            taken.push_back (step);
    return stepRanges (taken);
}

/** The program each reverb memory 0..31 selects, by the engine's own rule. */
std::string memoryMap (const PromSet& images)
{
    const auto engine = std::make_unique<Engine>();
    // The engine gets its own copy of the set, so reverbProgramFor decides from these images
    // alone.
    engine->proms = images;

    std::string text;
    for (int memory = 0; memory < 32; ++memory)
        text += printed (" %d->%d", memory, reverbProgramFor (*engine, memory / 10, memory % 10));
    return text;
}
} // namespace

std::string imageTable (const PromSet& images, const ImageNames& names)
{
    std::string text = "Images\n";
    for (int slot = 0; slot < socketCount; ++slot)
    {
        const auto& socket = promSockets[(std::size_t) slot];
        const auto& image = images[(std::size_t) slot];
        // A present image shows its source name; an empty one shows MISSING or optional by
        // socket.required; any other image that imagePresent rejects is shown with its byte count.
        const auto state = imagePresent (images, slot) ? names[(std::size_t) slot]
                         : image.empty() ? std::string (socket.required ? "MISSING" : "absent (optional)")
                                         : printed ("wrong size %d bytes", (int) image.size());
        text += printed ("  %-20s %5d bytes  ", socket.label, (int) socket.size) + state + "\n";
    }
    return text;
}

std::string programListing (const PromSet& images)
{
    const auto program = compiledProgram (images);
    const auto summary = describe (program);
    // find returns npos when there is no newline, and npos + 1 wraps to 0, so the summary is then
    // empty.
    std::string text = "Control program: " + summary.substr (0, summary.find ('\n') + 1);
    for (std::size_t half = 0; half < 2; ++half)
        text += halfListing (program, half);
    return text;
}

std::string sequenceReport (const PromSet& images)
{
    const auto program = compiledProgram (images);
    // The verdict comes from checkSequence alone; the fixed text in brackets and the counts below
    // are printed for comparison.
    std::string text = std::string ("Sequence check: ") + (checkSequence (program) ? "passes" : "FAILS")
                     + " (each half needs 8 RAM accesses to DAC1, 8 to DAC2, 1 RAM write, 16 windows,"
                       " and no bus conflict where the bus is taken)\n";

    for (std::size_t half = 0; half < 2; ++half)
    {
        const auto& ops = program.ops[half];
        // The RAM write count does not filter on dac(), so one write op may also be counted under
        // DAC1 or DAC2.
        text += printed ("  half %d: DAC1 %d, DAC2 %d, RAM writes %d, windows %d, bus conflicts where the bus is taken, at steps:", (int) half,
                        countOps (ops, [] (const MicroOp& op) { return op.opcode == opDramAccess && op.dac() == 1; }),
                        countOps (ops, [] (const MicroOp& op) { return op.opcode == opDramAccess && op.dac() == 2; }),
                        countOps (ops, [] (const MicroOp& op) { return op.opcode == opDramAccess && op.isRamWrite(); }),
                        countOps (ops, [] (const MicroOp& op) { return op.opcode == opDemuxWindow; }))
              + conflictReport (program, half) + "\n";
    }
    return text;
}

std::string reverbReport (const PromSet& images)
{
    std::string text = "Reverb programs (tap delays in ms, steps 0-7; even steps left, odd steps right)\n";
    for (std::size_t program = 0; program < 32; ++program)
    {
        text += printed ("  %2d ", (int) program);
        for (std::size_t step = 0; step < 8; ++step)
        {
            // The high byte comes from IC3 and the low byte from IC4 at program * 8 + step, e.g.
            // program 2 step 5 reads index 21; indices run from 0 to 255.
            const auto word = (std::uint16_t) ((images[slotIC3][program * 8 + step] << 8) | images[slotIC4][program * 8 + step]);
            text += printed (" %9.3f", timeFromWord (word));
        }
        text += "\n";
    }

    // The label only names which rule applies; memoryMap calls reverbProgramFor in both cases.
    text += std::string ("Reverb memory -> program (") + (imagePresent (images, slotIC81) ? "IC81" : "decimal rule, no IC81") + ")\n ";
    return text + memoryMap (images) + "\n";
}
} // namespace qvl
