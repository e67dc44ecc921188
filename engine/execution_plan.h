#pragma once

// The compiled lists lowered for running: each micro-operation that can change
// state becomes one or two plan operations specialised by its selectors, common
// runs of them become one, and the four possible frames (half before and half
// after the latch step) are laid out as straight lists.

#include "engine.h"

namespace qvl
{
enum PlanCode : std::uint8_t
{
    planEnd = 0,

    // One micro-operation each.
    planFrameCount,
    planConvert,
    planBusCounter,
    planBusPage,           // a: page word
    planBusReverb,         // a: reverb step
    planOperandBase,
    planOperandCounter,
    planPageWrite,         // a: page word
    planAddressClear,
    planAddressAdd,
    planAddressAddIfAuto,
    planZeroTest,
    planLimitCompare,
    planDramWrite,
    planDramRead,          // a: DAC queue 0 or 1
    planLatchWrite,        // a: latch
    planWindow,            // a: held output (DAC queue * 8 + channel)
    planCountLoad,
    planCountLoadIfZero,
    planCountDown,
    planSlideStep,
    planModeLatch,

    // Runs of the above; a, b and c take the arguments of the parts in order.
    planLatchedPageRead,   // bus page a, operand counter, latch b, read to DAC c, load
    planPageRead,          // bus page a, operand counter, read to DAC b, load
    planReverbRead,        // bus reverb a, operand counter, read to DAC b, load
    planReadAtCounter,     // operand counter, read to DAC a
    planLoadPage,          // bus page a, load
    planLatchPage,         // bus page a, latch b
    planStoreCounter,      // bus counter, page write a
    planWindowPair,        // window a, window b
    planCodeCount
};

struct PlanOp
{
    std::uint8_t code;
    std::uint8_t a, b, c;
};

struct ExecutionPlan
{
    std::array<std::vector<PlanOp>, 4> paths;    // index: half before * 2 + half after; each ends with planEnd
    std::array<bool, 2> latchesBeforeSwitch {};  // the half's part before the switch holds a mode latch

    // Not read by frames: for each operation of a path, one past the last of the
    // path's frameOps it was lowered from, so a text can show where it came from.
    std::array<std::vector<int>, 4> sourceEnds;
};

//==============================================================================
// Lowering (execution_plan.cpp)

/** The micro-operations of one frame: half `before` up to the latch switch, then half `after` from it. */
std::vector<MicroOp> frameOps (const ControlProgram& program, int before, int after);
/** The plan of a compiled program's lists; compileControlProms attaches one to its program. */
std::shared_ptr<const ExecutionPlan> planExecution (const ControlProgram& program);

//==============================================================================
// Text (plan_text.cpp)

std::string describe (const PlanOp& op);
/** Operations first to last of a path, one a line: index, the range of frameOps it came from, the operation. */
std::string describePath (const ExecutionPlan& plan, int path, std::size_t first, std::size_t last);
/** Every path, one operation a line. */
std::string describe (const ExecutionPlan& plan);

//==============================================================================
// Running (plan_runner.cpp)

/** One frame from the program's plan: the same state changes as running its lists op by op. */
void runPlan (Engine& engine, const ExecutionPlan& plan);
/** Runs plan operations up to planEnd: a path, or the beginning of one when a comparison looks for a fault. */
void runPath (Engine& engine, const PlanOp* path);
} // namespace qvl
