/*
 * Runs impulses through the whole processor with a PROM set that holds only a tap-one delay line.
 * The tests check when the echo arrives, and that a second prepare at the same rate changes
 * nothing. They also check that a new rate keeps the delay memory and that an incomplete set
 * leaves only the direct path.
 */
#include "tests/processor/processor_fixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace qvl::test;

// One delay tap through the whole engine: tap 1 on the left, wet only, linear.
class EnginePath : public ::testing::Test
{
protected:
    void SetUp() override { prepare (processor); }

    static void prepare (QuorvanelProcessor& p)
    {
        setRaw (p, qvl::ids::compander, 1.0f);
        setRaw (p, qvl::ids::bypassLevel, -60.0f);
        setRaw (p, qvl::ids::tapTime (1), 25.0f);  // 1000 frames
        setRaw (p, qvl::ids::timeEdits, 1.0f);
        p.prepareToPlay (48000.0, 512);
        install (p, promSetWith (tapOneDelayLine()));
    }

    QuorvanelProcessor processor;
};

TEST_F (EnginePath, AnImpulseReturnsAfterTheTapDelayPlusLatency)
{
    auto buffer = impulse (2000);
    runInBlocks (processor, buffer, 512);

    // The conversion takes one frame and a word of n frames reads n + 1 back: 1002 frames.
    const double expected = processor.getLatencySamples() + 1002 * 48000.0 / 40000.0;
    EXPECT_NEAR (peakIndex (buffer, 0), expected, 1.0);
    EXPECT_GT (std::abs (buffer.getSample (0, peakIndex (buffer, 0))), 0.1f);
    EXPECT_LT (buffer.getMagnitude (1, 0, 2000), 1e-6f) << "tap 1 is routed left only";
}

TEST_F (EnginePath, ASecondPrepareAtTheSameRateKeepsEverythingRunning)
{
    QuorvanelProcessor undisturbed;
    prepare (undisturbed);

    auto reference = impulse (2000);
    runInBlocks (undisturbed, reference, 200);

    auto buffer = impulse (2000);
    // Both buffers alias the one impulse buffer, so the re-prepare falls between samples 599 and
    // 600. The output must still match the undisturbed run sample for sample.
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 600);
    juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), 2, 600, 1400);
    runInBlocks (processor, first, 200);
    processor.prepareToPlay (48000.0, 256);
    runInBlocks (processor, rest, 200);

    EXPECT_EQ (processor.getLatencySamples(), 70);
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (buffer.getSample (0, n), reference.getSample (0, n)) << n;
}

TEST_F (EnginePath, ANewRateRestartsTheConvertersButKeepsTheDelayMemory)
{
    auto start = impulse (600);
    runInBlocks (processor, start, 200);  // the impulse now sits in the delay memory

    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 138);
    auto after = impulse (4000);
    after.clear();
    runInBlocks (processor, after, 512);

    QuorvanelProcessor rebuilt;
    prepare (rebuilt);
    runInBlocks (rebuilt, start, 200);
    rebuilt.prepareToPlay (96000.0, 512);
    // Same history but a fresh engine, as a control: its silence shows that the sound in after
    // comes from the kept delay memory.
    rebuilt.rebuildEngine();  // a new engine starts with an empty delay memory
    auto silent = impulse (4000);
    silent.clear();
    runInBlocks (rebuilt, silent, 512);

    EXPECT_GT (after.getMagnitude (0, 0, 4000), 0.1f);
    EXPECT_LT (silent.getMagnitude (0, 0, 4000), 1e-6f);
}

TEST_F (EnginePath, IncompleteSetsPassOnlyTheDirectPath)
{
    auto images = promSetWith (tapOneDelayLine());
    // At 255 bytes the IC75 image makes the set incomplete. With bypass level at 0 dB, the impulse
    // comes through whole at the 70-sample latency and nothing follows it.
    images[qvl::slotIC75].resize (255);
    setRaw (processor, qvl::ids::bypassLevel, 0.0f);
    install (processor, images);

    auto buffer = impulse (2000);
    runInBlocks (processor, buffer, 512);
    EXPECT_EQ (peakIndex (buffer, 0), 70);
    EXPECT_EQ (buffer.getSample (0, 70), 1.0f);
    EXPECT_LT (buffer.getMagnitude (0, 71, 2000 - 71), 1e-6f);
}
} // namespace
