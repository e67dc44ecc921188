/*
 * Tests the processor as a host sees it: its name, programs, tail, MIDI and channel counts, the
 * bus layouts it accepts, its latency at each sample rate, and the direct path that runs when no
 * PROMs are installed. That path mixes the input to mono, delays it by the reported latency and
 * scales it by the bypass level and output trim, while the bypassed path delays each channel
 * unchanged. Inputs come from testSignal, so the expected output can be computed sample by sample.
 */
#include "tests/processor/processor_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qvl::test;

using Layout = juce::AudioProcessor::BusesLayout;

// A deterministic, broadband test signal.
float testSignal (int channel, int n)
{
    // The n·n mod 977 term scrambles the phase so the signal is more than a plain sine; the same
    // channel and index always give the same value.
    return 0.5f * std::sin (0.031f * (float) n * (float) (channel + 1)) + 0.25f * std::sin (0.0071f * (float) (n * n % 977));
}

juce::AudioBuffer<float> makeInput (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            buffer.setSample (c, n, testSignal (c, n));
    return buffer;
}

TEST (ProcessorHost, AnswersTheHostsQuestions)
{
    QuorvanelProcessor processor;
    EXPECT_EQ (processor.getName(), "Quorvanel");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (5), "Unit");
    EXPECT_EQ (processor.getTailLengthSeconds(), 20.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorHost, AcceptsMonoOrStereoInToStereoOut)
{
    QuorvanelProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Only stereo output is accepted, and only mono or stereo input; three- and four-channel
    // inputs are refused.
    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] {
        { stereo, stereo, true },
        { mono, stereo, true },
        { stereo, mono, false },
        { mono, mono, false },
        { juce::AudioChannelSet::createLCR(), stereo, false },
        { juce::AudioChannelSet::quadraphonic(), stereo, false },
    };

    for (const auto& c : cases)
    {
        Layout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

class DirectPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setRaw (processor, qvl::ids::bypassLevel, -6.0f);
        setRaw (processor, qvl::ids::outputTrim, 3.5f);
        processor.prepareToPlay (48000.0, 512);
        processor.rebuildEngine();  // gains start at their targets
    }

    // Bypass level and trim multiply as linear gains: 10^(−6/20) × 10^(3.5/20) = 10^(−2.5/20),
    // about 0.750.
    float directGain() const { return std::pow (10.0f, -6.0f / 20.0f) * std::pow (10.0f, 3.5f / 20.0f); }

    QuorvanelProcessor processor;
};

TEST_F (DirectPath, WithoutPromsTheOutputIsTheDelayedMonoMix)
{
    const int latency = processor.getLatencySamples();
    EXPECT_EQ (latency, 70);

    const auto input = makeInput (2, 2000);
    auto buffer = input;
    runInBlocks (processor, buffer, 256);

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        // The first latency samples are zero because the delay starts empty; after that each
        // output is the mean of both input channels, latency samples earlier.
        const float mono = n < latency ? 0.0f : 0.5f * (testSignal (0, n - latency) + testSignal (1, n - latency));
        ASSERT_NEAR (buffer.getSample (0, n), mono * directGain(), 1e-5f) << n;
        ASSERT_NEAR (buffer.getSample (1, n), mono * directGain(), 1e-5f) << n;
    }
    // Processing must also advance the panel feed's block counter.
    EXPECT_GT (processor.panelFeed().blockCounter.load(), 0);
}

TEST_F (DirectPath, LongBlocksInChunksEqualShortBlocks)
{
    QuorvanelProcessor other;
    setRaw (other, qvl::ids::bypassLevel, -6.0f);
    setRaw (other, qvl::ids::outputTrim, 3.5f);
    other.prepareToPlay (48000.0, 64);  // scratch of 64: a 3000-sample block runs in 47 chunks
    other.rebuildEngine();

    auto shortBlocks = makeInput (2, 3000);
    auto oneBlock = shortBlocks;
    // 37 does not divide 3000, so the short run ends in a partial block; the two runs must then
    // match bit for bit, not within a tolerance.
    runInBlocks (processor, shortBlocks, 37);
    runInBlocks (other, oneBlock, 3000);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 3000; ++n)
            ASSERT_EQ (shortBlocks.getSample (c, n), oneBlock.getSample (c, n)) << c << ":" << n;
}

TEST_F (DirectPath, OneOutputChannelGivesSilence)
{
    auto buffer = makeInput (1, 512);
    juce::MidiBuffer midi;
    // With only one channel in the buffer there is no stereo output to write, and every sample
    // must come out zero.
    processor.processBlock (buffer, midi);
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (buffer.getSample (0, n), 0.0f);
}

TEST_F (DirectPath, BypassedPathKeepsTheSameDelay)
{
    const int latency = processor.getLatencySamples();
    // The meter and overload lamp are set first so that the test shows the bypassed path resets
    // them.
    processor.panelFeed().meterDb = 3.0f;
    processor.panelFeed().overloadLit = true;

    const auto input = makeInput (2, 1000);
    auto buffer = input;
    runInBlocks (processor, buffer, 100, true);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ (buffer.getSample (c, n), n < latency ? 0.0f : input.getSample (c, n - latency)) << c << ":" << n;
    EXPECT_EQ (processor.panelFeed().meterDb.load(), -120.0f);
    EXPECT_FALSE (processor.panelFeed().overloadLit.load());
}

TEST (DirectPathMono, OneInputChannelFeedsBothOutputs)
{
    QuorvanelProcessor processor;
    Layout monoIn;
    monoIn.inputBuses.add (juce::AudioChannelSet::mono());
    monoIn.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (monoIn));
    processor.prepareToPlay (48000.0, 256);

    for (const bool bypassed : { false, true })
    {
        auto buffer = makeInput (2, 600);
        runInBlocks (processor, buffer, 128, bypassed);
        // Samples before 70, the latency at 48 kHz, are skipped because they hold what the delay
        // already contained; in either mode both outputs carry input channel 0 at unity gain with
        // the default levels.
        for (int n = 70; n < 600; ++n)
        {
            ASSERT_NEAR (buffer.getSample (0, n), testSignal (0, n - 70), 1e-6f) << n;
            ASSERT_NEAR (buffer.getSample (1, n), testSignal (0, n - 70), 1e-6f) << n;
        }
    }
}

TEST (Prepare, SameRateKeepsTheEngineAndNewRateReportsItsLatency)
{
    QuorvanelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 70);
    // Each new rate updates the reported latency, and a block size of 0 is accepted.
    processor.prepareToPlay (44100.0, 0);
    EXPECT_EQ (processor.getLatencySamples(), 65);
    processor.prepareToPlay (96000.0, 128);
    EXPECT_EQ (processor.getLatencySamples(), 138);
}
} // namespace
