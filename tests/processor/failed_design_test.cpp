#include "engine/engine.h"
#include "tests/processor/allocation_counter.h"
#include "tests/processor/reference_set.h"

#include <gtest/gtest.h>

#include <vector>

// A host may call prepareToPlay again after one that threw (an allocation
// failed) and keep processing: the engine must still be whole.

namespace
{
using namespace qvl;

bool tablesWhole (const PhaseWeights& weights)
{
    const auto rows = (std::size_t) weights.phases;
    return weights.first.size() == rows && weights.count.size() == rows
           && weights.values.size() == rows * (std::size_t) weights.width;
}

TEST (FailedDesign, EveryFailedAllocationLeavesTheEngineWhole)
{
    std::vector<float> silence (4096, 0.0f), left (silence.size()), right (silence.size());
    bool designed = false;

    for (std::size_t nth = 1; ! designed; ++nth)
    {
        SCOPED_TRACE (nth);
        Engine engine;
        buildEngine (engine, test::referenceSet(), 48000.0, {}, 0);
        const auto before = engine.latency;

        {
            test::AllocationFailure failure (nth);
            try
            {
                design (engine, 44100.0);
            }
            catch (const std::bad_alloc&)
            {
            }
            designed = ! failure.struck();
        }

        EXPECT_TRUE (tablesWhole (engine.input.perPhase));
        EXPECT_TRUE (tablesWhole (engine.output.perPhase));
        EXPECT_EQ (engine.directRing.size(), (std::size_t) engine.latency + 1);
        EXPECT_EQ (engine.latency, designed ? 65 : before);  // the new design whole, or the old one
        processSamples (engine, silence.data(), left.data(), right.data(), (int) silence.size());
        ASSERT_LT (nth, 1000u);
    }
}
} // namespace
