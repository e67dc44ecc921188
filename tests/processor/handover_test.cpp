#include "tests/processor/processor_fixtures.h"
#include "tests/processor/prom_test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qvl
{
namespace
{
constexpr float inputLevel = 0.25f;  // constant on both inputs; the direct path carries it unchanged
constexpr int blockSize = 512;

/** What the audio thread saw. With the footswitch down the output is the direct
    path alone: a fresh engine starts with at most `latency` zeros, then the input. */
struct AudioLog
{
    int blocks = 0;
    int silentBlocks = 0;      // all zero: the block found the engine lock held
    int restartedBlocks = 0;   // a zero lead-in: the first block of a new engine
    int wrongBlocks = 0;       // anything else
};

void processOneBlock (QuorvanelProcessor& processor, juce::AudioBuffer<float>& buffer, int latency, AudioLog& log)
{
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), inputLevel, blockSize);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    ++log.blocks;

    int leadIn = 0;
    while (leadIn < blockSize && buffer.getSample (0, leadIn) == 0.0f && buffer.getSample (1, leadIn) == 0.0f)
        ++leadIn;

    bool rest = true;
    for (int n = leadIn; n < blockSize; ++n)
        rest = rest && buffer.getSample (0, n) == inputLevel && buffer.getSample (1, n) == inputLevel;

    if (leadIn == blockSize)
        ++log.silentBlocks;
    else if (! rest || leadIn > latency)
        ++log.wrongBlocks;
    else if (leadIn > 0)
        ++log.restartedBlocks;
}

class Handover : public test::PromSettingsSandbox
{
protected:
    Handover()
    {
        test::setRaw (processor, ids::bypass, 1.0f);  // footswitch: the machine runs but only the direct path is heard
        processor.prepareToPlay (48000.0, blockSize);
        processor.rebuildEngine();

        AudioLog warmUp;  // the new engine's first block has its zero lead-in
        juce::AudioBuffer<float> buffer (2, blockSize);
        processOneBlock (processor, buffer, processor.getLatencySamples(), warmUp);

        for (int slot = 0; slot < requiredSocketCount; ++slot)
        {
            setA.add (files.writeImage ("a", slot, 0));
            setB.add (files.writeImage ("b", slot, 1));
        }
        partial.add (files.writeImage ("partial", slotIC3, 2));
    }

    /** Alternates an incomplete set, set A, a partial replacement and set B. */
    void loadNext (int index)
    {
        const juce::Array<juce::File>* sets[] { &partial, &setA, &partial, &setB };
        juce::String report;
        processor.loadPromFilesImpl (*sets[index % 4], report);
    }

    test::TempFolder files;
    test::TempFolder programFolder;
    QuorvanelProcessor processor { programFolder.file ("quorvanel") };
    juce::Array<juce::File> setA, setB, partial;
};

TEST_F (Handover, LoadsWhileAudioRunsSilenceAtMostOneBlockEach)
{
    const int latency = processor.getLatencySamples();
    std::atomic<bool> stop { false };
    std::atomic<int> blocksSoFar { 0 };
    AudioLog log;

    // Like a device, blocks come with a pause between them, far longer than an engine swap.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        while (! stop.load())
        {
            processOneBlock (processor, buffer, latency, log);
            blocksSoFar.store (log.blocks);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    while (blocksSoFar.load() < 3)
        std::this_thread::yield();

    const int blocksBefore = blocksSoFar.load();
    int loads = 0;
    while ((loads < 24 || blocksSoFar.load() - blocksBefore < 150) && loads < 500)
        loadNext (loads++);

    stop = true;
    audio.join();

    EXPECT_GE (log.blocks - blocksBefore, 150);
    EXPECT_EQ (log.wrongBlocks, 0);
    EXPECT_LE (log.silentBlocks, loads);
    EXPECT_LE (log.restartedBlocks, loads);
    EXPECT_GT (log.restartedBlocks, 0);  // the audio really went through new engines
    EXPECT_TRUE (processor.promStatusLine().startsWith ("PROMs loaded")) << processor.promStatusLine();
}

TEST_F (Handover, LoadCompletesWithTheAudioStopped)
{
    AudioLog log;
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::thread ([&] { processOneBlock (processor, buffer, processor.getLatencySamples(), log); }).join();

    juce::String report;
    processor.loadPromFilesImpl (setA, report);
    EXPECT_TRUE (processor.promStatusLine().startsWith ("PROMs loaded")) << processor.promStatusLine();

    // The next block runs the new engine: it starts again from an empty direct path.
    processOneBlock (processor, buffer, processor.getLatencySamples(), log);
    EXPECT_EQ (log.silentBlocks, 0);
    EXPECT_EQ (log.wrongBlocks, 0);
    EXPECT_EQ (log.restartedBlocks, 1);
}

TEST_F (Handover, LoadCompletesBeforeTheAudioEverStarts)
{
    QuorvanelProcessor unprepared (programFolder.file ("quorvanel"));
    juce::String report;
    unprepared.loadPromFilesImpl (setB, report);
    EXPECT_TRUE (unprepared.promStatusLine().startsWith ("PROMs loaded")) << unprepared.promStatusLine();
}
} // namespace
} // namespace qvl
