#include "benchmarks/benchmark_proms.h"
#include "engine/execution_plan.h"
#include "tests/engine/test_proms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

// The engine's execution plan against its reference interpreter: the same PROMs,
// the same starting state and the same panel moves between frames must leave
// the whole machine identical, bit for bit, frame after frame. A failure shows
// the plan around the first operation after which the two part.

namespace qvl
{
namespace
{
struct ProgramCase
{
    std::string name;
    PromSet proms;
};

void fillRandom (PromImage& image, std::size_t size, std::mt19937& random)
{
    image.resize (size);
    for (auto& byte : image)
        byte = (std::uint8_t) random();
}

/** Reverb PROMs and IC81 at random, sometimes absent (the machine then reads all ones or decimal). */
void randomLookups (PromSet& set, std::mt19937& random)
{
    const bool reverb = random() % 4 != 0;
    fillRandom (set[slotIC3], reverb ? 256 : 0, random);
    fillRandom (set[slotIC4], reverb ? 256 : 0, random);
    fillRandom (set[slotIC81], random() % 2 == 0 ? 32 : 0, random);
}

/** Control images whose every bit is random: nearly every operation on every step. */
PromSet randomControls (unsigned seed)
{
    std::mt19937 random (seed);
    PromSet set;
    for (std::size_t chip = 0; chip < 5; ++chip)
        fillRandom (set[chip], 256, random);
    randomLookups (set, random);
    return set;
}

/** Control lines at rest except for a few toggled at random, as a real sequence
    looks; operands and demultiplexer channels are random throughout. */
PromSet sparseControls (unsigned seed, double toggleChance)
{
    std::mt19937 random (seed);
    std::bernoulli_distribution toggle (toggleChance);
    auto images = test::ControlImages();
    std::array<std::uint8_t, 5> dataBits {};
    dataBits[ic75] = fieldMask (controlLine (ControlLine::operandNibble));
    dataBits[ic76] = fieldMask (controlLine (ControlLine::windowChannel));

    for (std::size_t chip = 0; chip < 5; ++chip)
        for (auto& byte : images.images[chip])
        {
            for (int bit = 0; bit < 8; ++bit)
                if (toggle (random))
                    byte = (std::uint8_t) (byte ^ (1 << bit));
            byte = (std::uint8_t) ((byte & ~dataBits[chip]) | (random() & dataBits[chip]));
        }

    auto set = test::promSetWith (images);
    randomLookups (set, random);
    return set;
}

/** Steps as a sequence writes them: transfers with reads and loads, windows in
    pairs, counter stores and slide steps, each step drawn at random. */
PromSet stepwiseControls (unsigned seed)
{
    std::mt19937 random (seed);
    auto images = test::ControlImages();
    const auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };
    const auto dac = [&pick] { return (test::Dac) pick (3); };

    images.latchCandidate (pick (128));
    for (int half = 0; half < 2; ++half)
        for (int step = 0; step < 128; ++step)
        {
            switch (pick (8))
            {
                case 0: images.pageToBus (half, step, pick (16)); images.latchWrite (half, step, pick (16)); break;
                case 1: images.reverbToBus (half, step, pick (8)); break;
                case 2: images.counterToBus (half, step); images.pageWrite (half, step, pick (16)); break;
                case 3: images.window (half, step, test::dac1, pick (8)); images.window (half, step, test::dac2, pick (8)); break;
                case 4:
                    images.zeroTest (half, step);
                    images.setLevel (ControlLine::countCodeTwos, half, step, pick (2) == 0);  // slide, down or hold
                    images.setLevel (ControlLine::countCodeOnes, half, step, pick (2) == 0);
                    images.limitCompare (half, step);
                    break;
                default: images.pageToBus (half, step, pick (16)); break;
            }
            if (pick (2) == 0)
                images.counterToOperand (half, step);
            if (pick (3) == 0)
                images.dram (half, step, dac(), pick (8) == 0);
            if (pick (2) == 0)
                images.counterLoad (half, step);
            if (pick (6) == 0)
                images.addressAdd (half, step);
        }

    auto set = test::promSetWith (images);
    randomLookups (set, random);
    return set;
}

/** A whole round of the demultiplexer (channels 0 to 7 on every other step, both
    DACs, as the window lines act on an edge) among reads for either DAC at random
    steps, few or many, so that rounds find their queues short, full or overrun. */
PromSet sweepControls (unsigned seed, double readChance)
{
    std::mt19937 random (seed);
    std::bernoulli_distribution reads (readChance);
    auto images = test::ControlImages();
    const auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };

    images.latchCandidate (pick (128));
    for (int half = 0; half < 2; ++half)
    {
        const int round = 1 + pick (111);
        for (int channel = 0; channel < 8; ++channel)
        {
            images.window (half, round + 2 * channel, test::dac1, channel);
            images.window (half, round + 2 * channel, test::dac2, channel);
        }

        for (int step = 1; step < 128; ++step)
            if ((step < round || step > round + 16) && reads (random))
            {
                images.pageToBus (half, step, pick (16));
                images.counterToOperand (half, step);
                images.dram (half, step, pick (2) == 0 ? test::dac1 : test::dac2);
                images.counterLoad (half, step);
            }
    }

    auto set = test::promSetWith (images);
    randomLookups (set, random);
    return set;
}

std::vector<ProgramCase> programCases()
{
    std::vector<ProgramCase> cases {
        { "tapOneDelayLine", test::promSetWith (test::tapOneDelayLine()) },
        { "dense", bench::densePromSet() },
        { "reference", bench::referencePromSet() },
    };

    for (unsigned seed = 1; seed <= 16; ++seed)
        cases.push_back ({ "random" + std::to_string (seed), randomControls (seed) });

    for (unsigned seed = 1; seed <= 10; ++seed)
        cases.push_back ({ "stepwise" + std::to_string (seed), stepwiseControls (seed) });

    for (const double chance : { 0.03, 0.12, 0.3 })
        for (unsigned seed = 1; seed <= 3; ++seed)
            cases.push_back ({ "sweep" + std::to_string ((int) (chance * 100)) + "_" + std::to_string (seed),
                               sweepControls (seed * 7, chance) });

    for (const double chance : { 0.01, 0.04, 0.15 })
        for (unsigned seed = 1; seed <= 10; ++seed)
            cases.push_back ({ "sparse" + std::to_string ((int) (chance * 100)) + "_" + std::to_string (seed),
                               sparseControls (seed * 101, chance) });

    return cases;
}

std::unique_ptr<Engine> machineFor (const PromSet& proms)
{
    auto engine = std::make_unique<Engine>();
    engine->proms = proms;
    compileControlProms (engine->program, std::span<const PromImage, 5> (engine->proms.data(), 5));
    resetMachine (*engine);
    return engine;
}

/** An arbitrary machine state, memories and queues included. */
void scramble (Engine& e, std::mt19937& random)
{
    const auto word = [&random] { return (std::uint16_t) random(); };
    for (auto& w : e.memoryPages)
        w = (std::int16_t) word();
    for (auto& w : e.delayRam)
        w = (std::int16_t) ((int) (random() % 4096) - 2048);
    for (auto& queue : e.dacFifo)
    {
        for (auto& w : queue.words)
            w = (std::int16_t) word();
        queue.readCount = random();
        queue.writeCount = queue.readCount + random() % 20;
    }
    for (auto& w : e.sampleHold)
        w = (std::int16_t) word();

    e.counter = (std::int16_t) word();
    e.baseCounter = (std::int16_t) word();
    e.bus = word();
    e.addressOperand = word();
    e.addressSum = word();
    e.adcLatch = (std::int16_t) word();
    e.modeLatch = (int) (random() % 2);
    e.slideUp = random() % 2 == 0;
    e.zeroFlag = random() % 2 == 0;
}

/** Everything a frame reads or writes, panel values included. */
void copyMachine (const Engine& from, Engine& to)
{
    to.memoryPages = from.memoryPages;
    to.delayRam = from.delayRam;
    to.dacFifo = from.dacFifo;
    to.sampleHold = from.sampleHold;
    to.outputLatches = from.outputLatches;
    to.counter = from.counter;
    to.baseCounter = from.baseCounter;
    to.bus = from.bus;
    to.addressOperand = from.addressOperand;
    to.addressSum = from.addressSum;
    to.adcLatch = from.adcLatch;
    to.adcHold = from.adcHold;
    to.clipFlag = from.clipFlag;
    to.modeLatch = from.modeLatch;
    to.modeSource = from.modeSource;
    to.slideUp = from.slideUp;
    to.zeroFlag = from.zeroFlag;
    to.autoSlide = from.autoSlide;
    to.page = from.page;
    to.reverbProgram = from.reverbProgram;
    to.panel = from.panel;
}

/** Panel moves between frames: times (glide or jump), slide switch, modes, reverb number, page. */
void movePanel (PanelValues& panel, int& page, std::mt19937& random)
{
    std::uniform_real_distribution<double> time (-20.0, 1700.0);
    switch (random() % 10)
    {
        case 0: panel.tapTimeMs[random() % 8] = time (random); break;
        case 1: panel.echoTimeMs = time (random); break;
        case 2: panel.slidePositionMs = std::uniform_real_distribution<double> (-900.0, 900.0) (random); break;
        case 3: panel.autoLimitMs = time (random); break;
        case 4: panel.autoRate = std::uniform_real_distribution<double> (-5.0, 2100.0) (random); break;
        case 5: panel.autoSlideOn = ! panel.autoSlideOn; break;
        case 6: panel.echoModeOn = ! panel.echoModeOn; break;
        case 7: panel.reverbTens = (int) (random() % 4); panel.reverbUnits = (int) (random() % 10); break;
        case 8: panel.sweepEdits = ! panel.sweepEdits; break;
        default: page = pageForMemory ((int) (random() % 80)); break;
    }
}

double converterInput (std::mt19937& random)
{
    if (random() % 64 == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return std::uniform_real_distribution<double> (-1.1, 1.1) (random);
}

template <typename T>
bool same (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The first machine member that differs, or nothing; the memories only when asked. */
std::string firstDifference (const Engine& a, const Engine& b, bool memories)
{
    const std::pair<const char*, bool> members[] {
        { "page", a.page == b.page }, { "reverbProgram", a.reverbProgram == b.reverbProgram },
        { "autoSlide", a.autoSlide == b.autoSlide }, { "modeSource", a.modeSource == b.modeSource },
        { "modeLatch", a.modeLatch == b.modeLatch }, { "baseCounter", a.baseCounter == b.baseCounter },
        { "addressSum", a.addressSum == b.addressSum }, { "counter", a.counter == b.counter },
        { "bus", a.bus == b.bus }, { "addressOperand", a.addressOperand == b.addressOperand },
        { "zeroFlag", a.zeroFlag == b.zeroFlag }, { "slideUp", a.slideUp == b.slideUp },
        { "adcLatch", a.adcLatch == b.adcLatch }, { "adcHold", same (a.adcHold, b.adcHold) },
        { "clipFlag", a.clipFlag == b.clipFlag }, { "dacFifo", same (a.dacFifo, b.dacFifo) },
        { "sampleHold", a.sampleHold == b.sampleHold }, { "outputLatches", a.outputLatches == b.outputLatches },
        { "memoryPages", ! memories || a.memoryPages == b.memoryPages },
        { "delayRam", ! memories || a.delayRam == b.delayRam },
    };

    for (const auto& [name, equal] : members)
        if (! equal)
            return name;
    return {};
}

/** Two machines from one scrambled state, fed the same panel moves and inputs: one
    runs its frames from the plan with the runner, the other op by op through the
    reference interpreter. */
struct Differential
{
    Differential (const ProgramCase& c, PlanRunner runner)
        : fast (machineFor (c.proms)), plain (machineFor (c.proms)), random (std::hash<std::string> {} (c.name) & 0xFFFF)
    {
        if (runner == PlanRunner::threaded)
            fast->program.plan = withoutNativeCode (*fast->program.plan);
        scramble (*fast, random);
        copyMachine (*fast, *plain);
    }

    /** The panel write and converter input before a frame. The reference encodes every
        time afresh, which proves the engine's encode-when-moved cache on the way. */
    void prepareFrame()
    {
        if (random() % 8 == 0)
        {
            movePanel (fast->panel, fast->page, random);
            plain->panel = fast->panel;
            plain->page = fast->page;
        }

        const bool initial = random() % 64 == 0;
        writePanel (*fast, initial);
        plain->encodedPanel = EncodedPanel {};
        writePanel (*plain, initial);
        fast->adcHold = plain->adcHold = converterInput (random);
    }

    void runFrame()
    {
        runProgram (*fast);
        runOpByOp (*plain);
    }

    void finishFrame()
    {
        if (random() % 2 == 0)
            fast->clipFlag = plain->clipFlag = false;
    }

    std::unique_ptr<Engine> fast, plain;
    std::mt19937 random;
};

/** The state the rest of the frame overwrites before reading it, taken over from the
    reference: the plan may have dropped those writes, and nothing can tell. */
void takeOverwritten (const Engine& from, Engine& to, StateMask overwritten)
{
    const auto has = [overwritten] (int bit) { return (overwritten >> bit & 1) != 0; };

    if (has (stateBus))
        to.bus = from.bus;
    if (has (stateOperand))
        to.addressOperand = from.addressOperand;
    if (has (stateAddressSum))
        to.addressSum = from.addressSum;
    if (has (stateZeroFlag))
        to.zeroFlag = from.zeroFlag;
    if (has (stateCounter))
        to.counter = from.counter;

    const auto page = (std::size_t) ((from.page & 0x7F) << 4);  // the page in force, the same in both
    for (int n = 0; n < 16; ++n)
    {
        if (has (statePageWord0 + n))
            to.memoryPages[page + (std::size_t) n] = from.memoryPages[page + (std::size_t) n];
        if (has (stateLatch0 + n))
            to.outputLatches[(std::size_t) n] = from.outputLatches[(std::size_t) n];
    }
}

/** From the reference's state before the failing frame: runs ever longer beginnings of
    the frame's path and the micro-operations they came from, and shows the plan around
    the first operation after which the two differ in what the rest of the frame reads. */
std::string traceFrame (const ProgramCase& c, PlanRunner runner, int failingFrame)
{
    Differential replay (c, runner);
    for (int frame = 0; frame < failingFrame; ++frame)
    {
        replay.prepareFrame();
        replay.runFrame();
        replay.finishFrame();
    }
    replay.prepareFrame();

    const auto& start = *replay.plain;
    const auto& plan = *start.program.plan;
    const int before = start.modeLatch & 1;
    const int after = plan.latchesBeforeSwitch[(std::size_t) before] ? start.modeSource & 1 : before;
    const int path = before * 2 + after;
    const auto& planOps = plan.paths[(std::size_t) path];
    const auto ops = frameOps (start.program, before, after);
    auto byPlan = machineFor (c.proms);
    auto byOps = machineFor (c.proms);
    std::string text = "path " + std::to_string (before) + "->" + std::to_string (after) + "\n";

    const auto& sourceEnds = plan.sourceEnds[(std::size_t) path];
    const auto wholePath = "the frame's whole path:\n" + describePath (plan, path, 0, planOps.size() - 1);

    for (std::size_t length = 1; length < planOps.size(); ++length)
    {
        if (sourceEnds[length] == sourceEnds[length - 1] && length + 1 < planOps.size())
            continue;  // the next plan operation finishes the same micro-operation

        copyMachine (start, *byPlan);
        copyMachine (start, *byOps);
        auto beginning = std::vector<PlanOp> (planOps.begin(), planOps.begin() + (std::ptrdiff_t) length);
        beginning.push_back ({ planEnd, 0, 0, 0 });
        runPath (*byPlan, beginning.data(), runner);
        for (int i = 0; i < sourceEnds[length - 1]; ++i)
            executeOp (*byOps, ops[(std::size_t) i]);
        takeOverwritten (*byOps, *byPlan, plan.overwrittenAfter[(std::size_t) path][length - 1]);

        if (const auto member = firstDifference (*byPlan, *byOps, true); ! member.empty())
        {
            const auto at = length - 1;
            text += member + " differs after plan op " + std::to_string (at) + ":\n"
                    + describePath (plan, path, at < 4 ? 0 : at - 4, at + 4) + "which ran the micro-operations:\n";
            for (int i = std::max (0, (at == 0 ? 0 : sourceEnds[at - 1]) - 2); i < sourceEnds[at]; ++i)
                text += "  op " + std::to_string (i) + " " + describe (ops[(std::size_t) i]) + "\n";
            return text + wholePath;
        }
    }

    return text + "no operation differs on its own (the choice of path or the panel write may)\n" + wholePath;
}

void PrintTo (const ProgramCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr std::array runners { PlanRunner::native, PlanRunner::threaded };

std::string runnerName (PlanRunner runner)
{
    return runner == PlanRunner::native ? "native" : "threaded";
}

class FrameExecution : public ::testing::TestWithParam<std::tuple<ProgramCase, PlanRunner>>
{
};

TEST_P (FrameExecution, ThePlanMatchesTheReferenceInterpreterBitForBit)
{
    constexpr int frames = 3000;
    const auto& [programCase, runner] = GetParam();
    Differential machines (programCase, runner);
    ASSERT_NE (machines.fast->program.plan, nullptr) << "the compile attaches the plan the frames run from";

    if (runner == PlanRunner::native && machines.fast->program.plan->native == nullptr)
        GTEST_SKIP() << "this system gives no memory that may run code";

    for (int frame = 0; frame < frames; ++frame)
    {
        machines.prepareFrame();
        machines.runFrame();

        const auto difference = firstDifference (*machines.fast, *machines.plain, frame % 97 == 0 || frame == frames - 1);
        ASSERT_EQ (difference, "") << "frame " << frame << "\n" << traceFrame (programCase, runner, frame);

        machines.finishFrame();
    }
}

// The plan converts by its own rounding: it must give the reference's latch and
// clip flag at every rounding edge of the 12-bit range and beyond it.
TEST (FrameExecutionConverter, ThePlanRoundsAndClampsAsTheReference)
{
    std::vector<double> holds { 0.0, -0.0, 1.0e300, -1.0e300, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                                4096.0, -4096.0, 1.0e6, -1.0e6 };
    for (int n = -2060; n <= 2060; ++n)
        for (const double edge : { (n + 0.5) / 2048.0, n / 2048.0 })
            holds.insert (holds.end(), { edge, std::nextafter (edge, -1.0e9), std::nextafter (edge, 1.0e9) });

    auto byPlan = std::make_unique<Engine>();
    auto byOp = std::make_unique<Engine>();
    const std::array<PlanOp, 2> path { { { planConvert, 0, 0, 0 }, { planEnd, 0, 0, 0 } } };

    for (const auto runner : runners)
        for (const double hold : holds)
        {
            for (auto* e : { byPlan.get(), byOp.get() })
            {
                e->adcHold = hold;
                e->adcLatch = 1234;
                e->clipFlag = false;
            }

            if (! runPath (*byPlan, path.data(), runner))
                break;  // no native code on this system

            executeOp (*byOp, { 0, opConvert, 0, 0, 0 });
            ASSERT_EQ (byPlan->adcLatch, byOp->adcLatch) << runnerName (runner) << ", hold " << hold;
            ASSERT_EQ (byPlan->clipFlag, byOp->clipFlag) << runnerName (runner) << ", hold " << hold;
        }
}

// The slide turns at its limits: generated programs seldom put the counter exactly
// on one, so every edge is run here, from both directions, through both runners.
TEST (FrameExecutionLimits, ThePlanTurnsTheSlideAsTheReference)
{
    auto byPlan = std::make_unique<Engine>();
    auto byOp = std::make_unique<Engine>();
    const std::array<PlanOp, 2> path { { { planLimitCompare, 0, 0, 0 }, { planEnd, 0, 0, 0 } } };

    for (const auto runner : runners)
        for (const int bus : { 0x0000, 0x0001, 0x00FF, 0x7FFE, 0x7FFF, 0x8000, 0xC123, 0xFFFE, 0xFFFF })
        {
            const int limit = ((~bus) & 0xFFFF) >> 1;

            for (const int counter : { -limit - 1, -limit, -limit + 1, limit - 1, limit, limit + 1, 0, -32768, 32767 })
                for (const bool slideUp : { false, true })
                {
                    for (auto* e : { byPlan.get(), byOp.get() })
                    {
                        e->bus = (std::uint16_t) bus;
                        e->counter = (std::int16_t) counter;
                        e->slideUp = slideUp;
                    }

                    if (! runPath (*byPlan, path.data(), runner))
                        break;  // no native code on this system

                    executeOp (*byOp, { 0, opLimitCompare, 0, 0, 0 });
                    ASSERT_EQ (byPlan->slideUp, byOp->slideUp)
                        << runnerName (runner) << ", bus " << bus << ", counter " << counter << ", slide up " << slideUp;
                }
        }
}

#if defined(__x86_64__)
// Where native code can be made, plans carry it: a plan that silently lost it
// would still pass every comparison, threaded.
TEST (FrameExecutionNative, PlansCarryNativeCodeOnX86_64)
{
    for (const auto& set : { bench::referencePromSet(), bench::densePromSet() })
        EXPECT_NE (machineFor (set)->program.plan->native, nullptr);
}

// The code is written, then made read-and-execute: no memory of the process may
// be writable and executable at once while plans live.
TEST (FrameExecutionNative, NoMemoryIsWritableAndExecutable)
{
    const auto machine = machineFor (bench::referencePromSet());
    ASSERT_NE (machine->program.plan->native, nullptr);

    std::ifstream maps ("/proc/self/maps");
    ASSERT_TRUE (maps.is_open());
    int mappings = 0;

    for (std::string line; std::getline (maps, line); ++mappings)
    {
        std::istringstream fields (line);
        std::string range, permissions;
        fields >> range >> permissions;
        EXPECT_FALSE (permissions.find ('w') != std::string::npos && permissions.find ('x') != std::string::npos) << line;
    }

    EXPECT_GT (mappings, 0);
}
#endif

INSTANTIATE_TEST_SUITE_P (Programs, FrameExecution,
                          ::testing::Combine (::testing::ValuesIn (programCases()), ::testing::ValuesIn (runners)),
                          [] (const auto& info)
                          {
                              return std::get<0> (info.param).name + "_" + runnerName (std::get<1> (info.param));
                          });
} // namespace
} // namespace qvl
