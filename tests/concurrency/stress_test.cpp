#include "proms/prom_status.h"
#include "tests/processor/reference_set.h"
#include "tests/support/window_manager_atoms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

// The three threads of a host at once, for a bounded time: an audio thread
// calling processBlock with changing block sizes, an automation thread moving
// parameters, and the message thread (JUCE's own dispatch loop) loading good
// and bad PROM sets, saving and restoring state, recalling memories and opening
// and closing the editor. Run under ThreadSanitizer in CI.

namespace qvl
{
namespace
{
constexpr int largestBlock = 1024;
constexpr float outputBound = 64.0f;

std::chrono::seconds stressDuration()
{
    const char* text = std::getenv ("QVL_STRESS_SECONDS");
    return std::chrono::seconds (text != nullptr ? std::max (1, std::atoi (text)) : 5);
}

struct AudioLog
{
    int blocks = 0;
    int lockedOut = 0;  // silent: the engine lock was held (blockCounter did not move)
    int badSamples = 0;
};

void audioLoop (QuorvanelProcessor& processor, const std::atomic<bool>& stop, AudioLog& log)
{
    constexpr int sizes[] { 1, 17, 64, 256, 512, 1024, 96, 5 };
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    int phase = 0;

    while (! stop.load())
    {
        const int length = sizes[log.blocks % (int) std::size (sizes)];
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, length);
        for (int n = 0; n < length; ++n, ++phase)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, n, 0.25f * std::sin (0.013f * (float) phase));

        const int counted = processor.panelFeed().blockCounter.load();
        processor.processBlock (block, midi);
        ++log.blocks;
        log.lockedOut += processor.panelFeed().blockCounter.load() == counted ? 1 : 0;

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                if (const float x = block.getSample (c, n); ! std::isfinite (x) || std::abs (x) > outputBound)
                    ++log.badSamples;

        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
}

void automationLoop (QuorvanelProcessor& processor, const std::atomic<bool>& stop, std::atomic<int>& moves)
{
    juce::Random random (5);
    const auto& parameters = processor.getParameters();
    while (! stop.load())
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
        ++moves;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

/** Message-thread work, one step per timer tick, in a fixed cycle. */
class MessageScript : private juce::Timer
{
public:
    MessageScript (QuorvanelProcessor& p, std::chrono::seconds duration)
        : processor (p), deadline (std::chrono::steady_clock::now() + duration)
    {
        const auto& reference = test::referenceSet();
        for (int slot = 0; slot < socketCount; ++slot)
            if (! reference[(std::size_t) slot].empty())
                zipEntries.push_back ({ test::imageFileName (slot), reference[(std::size_t) slot] });
        goodZip = test::writeZip (files.file ("good.zip"), zipEntries);

        badFiles.add (files.write ("bad/IC72.bin", PromImage (255, 1)));
        badFiles.add (files.write ("bad/IC3.txt", test::bytesOf ("Address: 0 [1 0 1]\n")));
        badFiles.add (files.write ("bad/readme.bin", test::patternImage (slotIC74)));
        badFiles.add (files.write ("bad/broken.zip", test::bytesOf ("PK\x03\x04 not an archive")));
        savedState = save();
        startTimer (4);
    }

    int loads = 0, restores = 0, recalls = 0, editorsOpened = 0;

private:
    void timerCallback() override
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            stopTimer();
            closeEditor();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        juce::String report;
        switch (step++ % 10)
        {
            case 0: processor.loadPromFilesImpl ({ test::referenceFolder() }, report); ++loads; break;
            case 1: savedState = save(); break;
            case 2: openEditor(); break;
            case 3: processor.loadPromFilesImpl (badFiles, report); ++loads; break;
            case 4: recall(); break;
            case 5: restore (savedState); break;
            case 6: processor.loadPromFilesImpl ({ goodZip }, report); ++loads; break;
            case 7: restore (test::bytesOf ("VC2! not a state block")); break;
            case 8: closeEditor(); break;
            default: recall(); break;
        }
    }

    void openEditor()
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        ++editorsOpened;
    }

    /** As a host closes it: the processor hears first, then the editor goes. */
    void closeEditor()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void recall()
    {
        test::setRaw (processor, ids::delayMemory, (float) random.nextInt (memoryCount));
        processor.recallMemory();
        ++recalls;
    }

    void restore (const PromImage& block)
    {
        processor.setStateInformation (block.data(), (int) block.size());
        ++restores;
    }

    PromImage save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        return PromImage (bytes, bytes + block.getSize());
    }

    QuorvanelProcessor& processor;
    const std::chrono::steady_clock::time_point deadline;
    test::TempFolder files;
    std::vector<test::ZipEntrySpec> zipEntries;
    juce::File goodZip;
    juce::Array<juce::File> badFiles;
    PromImage savedState;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Random random { 9 };
    int step = 0;
};

juce::MemoryBlock stateOf (QuorvanelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The next blocks of a fresh engine on the reference set, from the given state. */
std::vector<float> freshOutput (QuorvanelProcessor& processor, const juce::MemoryBlock& state)
{
    juce::AudioBuffer<float> settle (2, 256);
    settle.clear();
    test::runInBlocks (processor, settle, 256);  // takes any request the message thread left pending

    processor.setStateInformation (state.getData(), (int) state.getSize());
    juce::String report;
    processor.loadPromFilesImpl ({ test::referenceFolder() }, report);

    auto buffer = test::impulse (4096, 100);
    test::runInBlocks (processor, buffer, 256);
    return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 4096);
}

class Concurrency : public test::PromSettingsSandbox
{
protected:
    test::TempFolder programFolder;
};

// One test only: JUCE's dispatch loop runs once per process.
TEST_F (Concurrency, AudioAutomationAndMessageThreadsTogether)
{
    test::internWindowManagerAtoms();
    QuorvanelProcessor processor (programFolder.file ("quorvanel"));
    processor.prepareToPlay (48000.0, largestBlock);

    std::atomic<bool> stop { false };
    std::atomic<int> moves { 0 };
    AudioLog audio;
    MessageScript script (processor, stressDuration());

    std::thread audioThread ([&] { audioLoop (processor, stop, audio); });
    std::thread automationThread ([&] { automationLoop (processor, stop, moves); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    stop = true;
    audioThread.join();
    automationThread.join();

    std::cout << audio.blocks << " audio blocks (" << audio.lockedOut << " locked out), " << moves << " parameter moves, "
              << script.loads << " PROM loads, " << script.restores << " restores, " << script.recalls << " recalls, "
              << script.editorsOpened << " editors opened\n";

    EXPECT_GE (audio.blocks, 200);
    EXPECT_GE (script.loads, 6);
    EXPECT_GE (script.editorsOpened, 2);
    EXPECT_LE (audio.lockedOut, script.loads) << "more silent blocks than engine swaps";
    EXPECT_EQ (audio.badSamples, 0);

    // The ends meet: status and settings file describe the images, the memory in
    // force holds the panel's times, a saved state restores to itself.
    EXPECT_EQ (processor.promStatusLine(), promStatusText (processor.images()));
    EXPECT_EQ (restoredImages (processor.getPromSettings()), processor.images());
    const auto state = stateOf (processor);
    EXPECT_EQ (processor.memoryBank()[(std::size_t) processor.memoryInForce()], recordFromParameters (processor.parameterTree()));
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (stateOf (processor), state);

    // The engine the audio thread runs is the one its images and state make.
    test::TempFolder otherProgram;
    QuorvanelProcessor fresh (otherProgram.file ("quorvanel"));
    fresh.prepareToPlay (48000.0, largestBlock);
    EXPECT_EQ (freshOutput (processor, state), freshOutput (fresh, state));
}
} // namespace
} // namespace qvl
