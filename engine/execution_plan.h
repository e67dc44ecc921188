#pragma once

// The compiled lists lowered for running: each micro-operation that can change
// state becomes one or two plan operations specialised by its selectors, writes
// the frame overwrites before reading them are dropped, common runs become one,
// and the four possible frames (half before and half after the latch step) are
// laid out as straight lists.

#include "engine/engine.h"

namespace qvl
{
// A queue reached by a plan operation is in its code (1 for DAC1, 2 for DAC2), so
// a frame keeps both queues' counts at hand.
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
    planDramRead1,
    planDramRead2,
    planLatchWrite,        // a: latch
    planWindow1,           // a: channel
    planWindow2,           // a: channel
    planCountLoad,
    planCountLoadIfZero,
    planCountDown,
    planSlideStep,
    planModeLatch,

    // Runs of the above; a, b and c take the arguments of the parts in order.
    planLatchedPageRead1,  // bus page a, operand counter, latch b, read to DAC1, load
    planLatchedPageRead2,
    planPageRead1,         // bus page a, operand counter, read to DAC1, load
    planPageRead2,
    planReverbRead1,       // bus reverb a, operand counter, read to DAC1, load
    planReverbRead2,
    planReadAtCounter1,    // operand counter, read to DAC1
    planReadAtCounter2,
    planLoadPage,          // bus page a, load
    planLatchPage,         // bus page a, latch b
    planStoreCounter,      // bus counter, page write a
    planWindowPair,        // window DAC1 channel a, window DAC2 channel b
    planWindowSweep,       // window pairs on channels 0 to 7 in turn: the demultiplexer's whole round
    planCodeCount
};

struct PlanOp
{
    std::uint8_t code;
    std::uint8_t a, b, c;
};

/** A plan operation as a frame runs it: where its code starts in the runner, so
    that each operation jumps to the next one's without a table, then its arguments. */
struct ThreadedOp
{
    const void* code;
    std::uint8_t a, b, c;
};

/** Machine state whose writes the plan may drop, one bit each: the registers a
    frame overwrites, and the page words and output latches by number. */
enum StateBit : int
{
    stateBus = 0,
    stateOperand,
    stateAddressSum,
    stateZeroFlag,
    stateCounter,
    statePageWord0 = 8,  // + word 0-15
    stateLatch0 = 24     // + latch 0-15
};

using StateMask = std::uint64_t;

class NativeFrames;

struct ExecutionPlan
{
    std::array<std::vector<PlanOp>, 4> paths;    // index: half before * 2 + half after; each ends with planEnd
    std::array<std::vector<ThreadedOp>, 4> threadedPaths;  // the same, as threaded frames run them
    std::shared_ptr<const NativeFrames> native;              // the same as the processor's own code; none where it cannot be made
    std::array<bool, 2> latchesBeforeSwitch {};  // the half's part before the switch holds a mode latch

    // Not read by frames: for each operation of a path, one past the last of the
    // path's frameOps it was lowered from, so a text can show where it came from.
    std::array<std::vector<int>, 4> sourceEnds;
    // Likewise, for each operation: the state the rest of the frame overwrites before
    // reading it. There the plan, having dropped writes, may differ from the lists.
    std::array<std::vector<StateMask>, 4> overwrittenAfter;
};

//==============================================================================
// Lowering (execution_plan.cpp)

/** The micro-operations of one frame: half `before` up to the latch switch, then half `after` from it. */
std::vector<MicroOp> frameOps (const ControlProgram& program, int before, int after);
/** The plan of a compiled program's lists; compileControlProms attaches one to its program. */
std::shared_ptr<const ExecutionPlan> planExecution (const ControlProgram& program);
/** The single operations a joined one runs, in order, with their arguments; any other operation alone. */
std::vector<PlanOp> partsOf (const PlanOp& op);

//==============================================================================
// Text (plan_text.cpp)

std::string describe (const PlanOp& op);
/** Operations first to last of a path, one a line: index, the range of frameOps it came from, the operation. */
std::string describePath (const ExecutionPlan& plan, int path, std::size_t first, std::size_t last);
/** Every path, one operation a line. */
std::string describe (const ExecutionPlan& plan);

//==============================================================================
// Running (plan_runner.cpp)

/** The two ways a frame runs a plan: the processor's own code where the plan has
    it, otherwise threaded dispatch over the plan's operations. */
enum class PlanRunner
{
    native,
    threaded
};

/** A copy of the plan without its native code, whose frames run threaded: the two runners compared. */
std::shared_ptr<const ExecutionPlan> withoutNativeCode (const ExecutionPlan& plan);
/** A path as threaded frames run it. */
std::vector<ThreadedOp> threaded (const std::vector<PlanOp>& path);
/** One frame from the program's plan: the same state changes as running its lists op by op. */
void runPlan (Engine& engine, const ExecutionPlan& plan, const ReverbWords& reverb);
/** Runs plan operations up to planEnd, as the runner would: the beginning of a path when a
    comparison looks for a fault. Prepares them first, so it allocates: frames use runPlan.
    False, having run nothing, when this system cannot run native code. */
bool runPath (Engine& engine, const PlanOp* path, PlanRunner runner);

//==============================================================================
// Native code (native_frames.cpp)

/** The paths as the processor's own code; nothing on a processor or system where
    code cannot be made. */
std::shared_ptr<const NativeFrames> compileNativeFrames (const std::array<std::vector<PlanOp>, 4>& paths);
/** One frame from a path of native code. */
void runNative (Engine& engine, const NativeFrames& frames, int path, const ReverbWords& reverb);
} // namespace qvl
