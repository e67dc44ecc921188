/*
 * Checks checkSequence and buildEngine against the well-formed control images from test_proms.
 * Each fault test copies those images, applies one Fault mutation, compiles them and checks what
 * checkSequence says about the result. In the conflict cases, each fault also states whether the
 * program should still pass. The engine tests first check the values a new Engine starts from.
 * They then build it from incomplete and complete PROM sets and inspect the stored set, compiled
 * program, memory page and panel state that buildEngine leaves behind.
 */
#include "engine/time_words.h"
#include "tests/engine/test_proms.h"

#include <gtest/gtest.h>

#include <functional>

namespace qvl
{
namespace
{
using test::ControlImages;

// A labelled mutation of the control images; the name only appears in failure messages.
struct Fault
{
    const char* name;
    std::function<void (ControlImages&)> apply;
};

RawParameters someParameters()
{
    // Value-initialised, so each parameter not set below is zero; tap 1 at 100 and echo at 250
    // give the time words checked on the memory page.
    RawParameters raw {};
    raw[rawTapTime1] = 100.0f;
    raw[rawEchoTime] = 250.0f;
    raw[rawEchoMode] = 1.0f;
    raw[rawReverbMemory] = 25.0f;
    raw[rawTapLevel1] = 5.0f;
    return raw;
}
} // namespace

TEST (ConstructionCheck, WellFormedProgramPasses)
{
    const auto program = test::wellFormedControlImages().compile();
    EXPECT_TRUE (checkSequence (program)) << describe (program);
}

TEST (ConstructionCheck, EachShapeFaultFailsInEitherHalf)
{
    const std::vector<Fault> faults {
        { "9 reads to DAC1", [] (ControlImages& c) { c.dram (1, 18, test::dac1); } },
        { "7 reads to DAC2", [] (ControlImages& c) { c.dram (1, 27, test::noDac); } },
        { "write routed to DAC1 counts as a DAC1 access", [] (ControlImages& c) { c.dram (1, 5, test::dac1, true); } },
        { "two writes", [] (ControlImages& c) { c.dram (1, 6, test::noDac, true); } },
        { "no write", [] (ControlImages& c) { c.setActive (ControlLine::ramAccess, 1, 5, false); } },
        { "15 windows", [] (ControlImages& c) { c.setLevel (ControlLine::window2, 1, 64, true); } },
        { "17 windows", [] (ControlImages& c) { c.window (1, 70, test::dac1, 0); } },
    };

    for (const auto& fault : faults)
        for (int half = 0; half < 2; ++half)
        {
            // Fresh images for each fault and half, because apply changes them in place.
            auto images = test::wellFormedControlImages();
            if (half == 0)
            {
                // Move the fault into half 0 by swapping the halves of every image.
                fault.apply (images);
                // Half 1 sits in entries 128 to 255 of each 256-byte image, so rotating by 128
                // swaps the halves: a fault the lambda puts at half 1 step 18 lands at half 0 step
                // 18.
                for (auto& image : images.images)
                    std::rotate (image.begin(), image.begin() + 128, image.end());
            }
            else
            {
                fault.apply (images);
            }
            EXPECT_FALSE (checkSequence (images.compile())) << fault.name << " in half " << half;
        }
}

TEST (ConstructionCheck, EmptyHalfOrEmptyProgramFails)
{
    EXPECT_FALSE (checkSequence (ControlProgram {}));

    for (std::size_t half = 0; half < 2; ++half)
    {
        auto program = test::wellFormedControlImages().compile();
        // Clearing one half's op list leaves the other half intact, so the failure comes from the
        // empty half alone.
        program.ops[half].clear();
        EXPECT_FALSE (checkSequence (program)) << "half " << half;
    }
}

TEST (ConstructionCheck, ConflictMattersOnlyWhereTheBusValueIsTaken)
{
    // Each case adds exactly one bus conflict, and the bool is the expected checkSequence result.
    // The program still passes with the conflict at a delay RAM read, a plain step or a count
    // down. It fails when a page write, limit compare or counter load takes the conflicting value.
    const std::vector<std::pair<Fault, bool>> cases {
        { { "conflict at a delay RAM read", [] (ControlImages& c) { c.pageToBus (0, 12, 1); c.counterToBus (0, 12); } }, true },
        { { "operand conflict at a plain step", [] (ControlImages& c) { c.baseToOperand (1, 90); c.counterToOperand (1, 90); } }, true },
        { { "conflict with a count down", [] (ControlImages& c) { c.reverbToBus (1, 91, 0); c.counterToBus (1, 91); c.countCode (1, 91, countDown); } }, true },
        { { "conflict at a page write", [] (ControlImages& c) { c.pageToBus (0, 80, 1); c.counterToBus (0, 80); c.pageWrite (0, 80, 13); } }, false },
        { { "operand conflict at a page write", [] (ControlImages& c) { c.baseToOperand (1, 80); c.counterToOperand (1, 80); c.pageWrite (1, 80, 13); } }, false },
        { { "conflict at a limit compare", [] (ControlImages& c) { c.pageToBus (1, 81, 9); c.reverbToBus (1, 81, 9); c.limitCompare (1, 81); } }, false },
        { { "conflict at a counter load", [] (ControlImages& c) { c.pageToBus (0, 82, 9); c.counterToBus (0, 82); c.counterLoad (0, 82); } }, false },
    };

    for (const auto& [fault, passes] : cases)
    {
        auto images = test::wellFormedControlImages();
        fault.apply (images);
        const auto program = images.compile();
        // ASSERT ends the test if a mutation did not give exactly one conflict, since the expected
        // result assumes that count.
        ASSERT_EQ (program.busConflicts, 1) << fault.name;
        EXPECT_EQ (checkSequence (program), passes) << fault.name << "\n" << describe (program);
    }
}

TEST (ConstructionEngine, StartsFromConstructionValues)
{
    auto engine = std::make_unique<Engine>();
    EXPECT_EQ (engine->compressor.limit, 2.0);
    EXPECT_TRUE (engine->slideUp);
    EXPECT_EQ (engine->meterLevelDb, -120.0f);
    EXPECT_EQ (engine->input.kernel.points, 8192);
    EXPECT_EQ (engine->output.kernel.points, 8192);
    EXPECT_FALSE (engine->machineValid);
    // -1 is also what a refused compile leaves in latchStep, as the compiler tests expect.
    EXPECT_EQ (engine->program.latchStep, -1);
}

TEST (ConstructionEngine, IncompleteRequiredSetLeavesTheMachineInvalid)
{
    // Two sets derived from a complete one, with IC75 one byte short or IC4 emptied, are tested
    // alongside an empty set.
    auto shortIc75 = test::promSetWith (test::wellFormedControlImages());
    shortIc75[slotIC75].resize (255);
    auto noReverb = test::promSetWith (test::wellFormedControlImages());
    noReverb[slotIC4].clear();

    for (const auto& [name, set] : { std::pair { "no PROMs", PromSet {} }, std::pair { "IC75 of 255 bytes", shortIc75 },
                                     std::pair { "no IC4", noReverb } })
    {
        auto engine = std::make_unique<Engine>();
        buildEngine (*engine, set, 48000.0, someParameters(), 10);

        EXPECT_FALSE (engine->machineValid) << name;
        EXPECT_TRUE (engine->program.ops[0].empty() && engine->program.ops[1].empty()) << name;
        // Even an invalid build stores the set, reports positive latency and writes tap 1's time
        // word; with 16 words per page, index 0x10 * 16 is word 0 of page 0x10.
        EXPECT_EQ (engine->proms, set) << name;
        EXPECT_GT (engine->latency, 0) << name;
        EXPECT_EQ ((std::uint16_t) engine->memoryPages[0x10 * 16], timeWord (100.0)) << name << ": page still written";
    }
}

TEST (ConstructionEngine, CompleteSetBuildsARunnableMachine)
{
    auto images = test::promSetWith (test::wellFormedControlImages());
    images[slotIC81].assign (32, 0x01);     // every BCD number maps to program 2 or 3
    images[slotIC77].assign (100, 0xAB);    // optional, wrong size: copied as it is

    auto engine = std::make_unique<Engine>();
    // Page 0x42 is pre-filled with 0x55 so the checks below can tell apart written words (0, 11),
    // a word cleared by the reset (14) and an untouched word (13).
    for (int n = 0; n < 16; ++n)
        engine->memoryPages[(std::size_t) (0x42 * 16 + n)] = 0x55;
    // Set to 1 beforehand so that finding it at 0 afterwards shows buildEngine latched it.
    engine->modeLatch = 1;

    buildEngine (*engine, images, 44100.0, someParameters(), 42);

    EXPECT_TRUE (engine->machineValid);
    EXPECT_EQ (engine->proms, images);
    // describe text serves as the equality test for compiled programs.
    EXPECT_EQ (describe (engine->program), describe (test::wellFormedControlImages().compile()));
    EXPECT_EQ (engine->page, 0x42);
    EXPECT_EQ ((std::uint16_t) engine->memoryPages[0x42 * 16 + 0], timeWord (100.0)) << "written without gliding";
    EXPECT_EQ ((std::uint16_t) engine->memoryPages[0x42 * 16 + 11], timeWord (250.0));
    EXPECT_EQ (engine->memoryPages[0x42 * 16 + 14], 0) << "working words cleared by the reset";
    EXPECT_EQ (engine->memoryPages[0x42 * 16 + 13], 0x55);
    EXPECT_EQ (engine->reverbProgram, 3) << "reverb 25 through IC81";
    EXPECT_EQ (engine->modeSource, 1);
    EXPECT_EQ (engine->modeLatch, 0) << "latched from the mode source before the panel was written";
    EXPECT_DOUBLE_EQ (engine->tapGain[0], 0.25) << "gains at their targets";
}
} // namespace qvl
