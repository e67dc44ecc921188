#include "allocation_counter.h"
#include "processor_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qvl::test;

// The audio thread never allocates: every rate and block size, parameters
// moving between blocks, both one-shot requests, a block larger than prepared.
TEST (RealTime, ProcessBlockNeverAllocates)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 1, 64, 512, 4096 })
        {
            QuorvanelProcessor processor;
            setRaw (processor, qvl::ids::feedback, 9.0f);
            processor.prepareToPlay (rate, blockSize);
            install (processor, promSetWith (tapOneDelayLine()));

            juce::AudioBuffer<float> buffer (2, 2 * blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            juce::Random random (7);
            std::size_t allocations = 0;

            for (int block = 0; block < 40; ++block)
            {
                const int length = block == 39 ? 2 * blockSize : (block == 20 ? 0 : blockSize);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < length; ++n)
                        view.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);

                setRaw (processor, qvl::ids::tapTime (1), 1.0f + (float) block);
                setRaw (processor, qvl::ids::hfResponse, (float) (block % 10));
                processor.stateRestored = block % 7 == 0;
                processor.recallRequested = block % 5 == 0;

                {
                    const AllocationCounter counter;
                    processor.processBlock (view, midi);
                    allocations += counter.count();
                }

                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < length; ++n)
                        ASSERT_TRUE (std::isfinite (view.getSample (c, n)) && std::abs (view.getSample (c, n)) < 8.0f)
                            << view.getSample (c, n) << " at " << rate << " Hz, blocks of " << blockSize << ", block " << block << ", sample " << n;
            }
            EXPECT_EQ (allocations, 0u) << rate << " Hz, blocks of " << blockSize;
        }
}

TEST (RealTime, TheCounterSeesAllocations)
{
    static void* volatile escape;
    const AllocationCounter counter;
    std::vector<float> v (10);
    escape = v.data();
    auto s = std::make_unique<std::string> (100, 'x');
    escape = s.get();
    EXPECT_EQ (counter.count(), 3u);
}
} // namespace
