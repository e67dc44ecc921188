#include "params/parameter_ids.h"
#include "tests/processor/allocation_counter.h"
#include "tests/processor/reference_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <thread>

#include <pthread.h>
#include <ucontext.h>
#include <xmmintrin.h>

namespace
{
using namespace qvl::test;

constexpr float outputBound = 64.0f;  // 36 dB above full scale: only a runaway gets there
constexpr unsigned defaultMxcsr = 0x1F80;  // all exceptions masked, round to nearest, no flushing
constexpr unsigned flushBits = 0x8040;     // FTZ (bit 15) and DAZ (bit 6)
constexpr unsigned exceptionFlags = 0x3F;  // sticky status bits, set by any arithmetic

unsigned floatingPointMode() { return _mm_getcsr() & ~exceptionFlags; }

bool isSubnormal (float x) { return x != 0.0f && std::abs (x) < std::numeric_limits<float>::min(); }

/** What the host does from other threads while audio runs: it automates every
    parameter with random values, raises both one-shot requests (a memory recall
    and a state restore) and swaps in new engines with rebuildEngine. */
class Disturbance
{
public:
    explicit Disturbance (QuorvanelProcessor& p) : processor (p), savedState (stateOf (p)), thread ([this] { run(); }) {}

    ~Disturbance()
    {
        stop = true;
        thread.join();
    }

    int rebuilds() const { return rebuildCount.load(); }

private:
    void run()
    {
        juce::Random random (11);
        const auto& parameters = processor.getParameters();

        for (int round = 0; ! stop.load(); ++round)
        {
            for (int i = 0; i < 6; ++i)
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            if (round % 3 == 0)
                processor.recallMemory();
            if (round % 5 == 0)
                processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

            if (round % 4 == 0)
            {
                processor.rebuildEngine();
                ++rebuildCount;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    }

    static juce::MemoryBlock stateOf (QuorvanelProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    QuorvanelProcessor& processor;
    const juce::MemoryBlock savedState;
    std::atomic<bool> stop { false };
    std::atomic<int> rebuildCount { 0 };
    std::thread thread;
};

struct BlockLog
{
    std::size_t operatorNew = 0, operatorDelete = 0, cAllocator = 0;
    int blocks = 0, badSamples = 0, subnormals = 0;
    juce::String firstBad;
};

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, int block)
{
    // Every eighth block ends in a quiet tail, where decaying filters would go subnormal.
    const float level = block % 8 == 7 ? 1.0e-30f : 1.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, level * (random.nextFloat() * 2.0f - 1.0f));
}

void processAndCheck (QuorvanelProcessor& processor, juce::AudioBuffer<float>& view, BlockLog& log)
{
    juce::MidiBuffer midi;
    {
        const AllocationCounter counter;
        processor.processBlock (view, midi);
        log.operatorNew += counter.count();
        log.operatorDelete += counter.releases();
        log.cAllocator += counter.cAllocatorCalls();
    }
    ++log.blocks;

    for (int c = 0; c < view.getNumChannels(); ++c)
        for (int n = 0; n < view.getNumSamples(); ++n)
        {
            const float x = view.getSample (c, n);
            log.subnormals += isSubnormal (x) ? 1 : 0;
            if (! std::isfinite (x) || std::abs (x) > outputBound)
                if (log.badSamples++ == 0)
                    log.firstBad << x << " in block " << log.blocks << ", channel " << c << ", sample " << n;
        }
}

// The audio thread never allocates or frees, flushes subnormals and stays finite
// and bounded: at every rate and block size, with the reference set running,
// while another thread automates parameters, raises the one-shot requests and
// swaps engines. Every run also has an empty block and one twice as long as prepared.
TEST (RealTime, ProcessBlockNeitherAllocatesNorFreesWhileTheHostMovesEverything)
{
    ASSERT_TRUE (qvl::requiredImagesPresent (referenceSet()));

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 1, 64, 512, 4096 })
        {
            QuorvanelProcessor processor;
            processor.prepareToPlay (rate, blockSize);
            install (processor, referenceSet());

            juce::AudioBuffer<float> buffer (2, 2 * blockSize + 3);
            juce::Random random (7);
            BlockLog log;
            // At least this many blocks and three engine swaps, the other thread given
            // its turn after every block as a device's pauses would.
            const int blocks = std::max (48, 16384 / blockSize);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            int rebuilds = 0;
            {
                const Disturbance disturbance (processor);
                for (int block = 0; (block < blocks || disturbance.rebuilds() < 3) && std::chrono::steady_clock::now() < deadline; ++block)
                {
                    const int length = block == 20 ? 0 : (block == 30 ? 2 * blockSize + 3 : blockSize);
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);
                    fillNoise (view, random, block);
                    processAndCheck (processor, view, log);
                    std::this_thread::yield();
                }
                rebuilds = disturbance.rebuilds();
            }

            const auto where = juce::String (rate) + " Hz, blocks of " + juce::String (blockSize);
            EXPECT_GE (rebuilds, 3) << where;
            EXPECT_EQ (log.operatorNew, 0u) << where;
            EXPECT_EQ (log.operatorDelete, 0u) << where;
            EXPECT_EQ (log.cAllocator, 0u) << where;
            EXPECT_EQ (log.badSamples, 0) << where << ": first " << log.firstBad;
            EXPECT_EQ (log.subnormals, 0) << where;
        }
}

//==============================================================================
// The floating-point mode inside the call, read from the audio thread's own
// saved context: a signal interrupts it while it runs processBlock, and the
// handler reads the interrupted MXCSR.
std::atomic<bool> insideCall { false };
std::atomic<int> samplesFlushed { 0 };
std::atomic<int> samplesNotFlushed { 0 };

void sampleMxcsr (int, siginfo_t*, void* context)
{
    if (! insideCall.load (std::memory_order_relaxed))
        return;
    const auto mxcsr = static_cast<ucontext_t*> (context)->uc_mcontext.fpregs->mxcsr;
    ((mxcsr & flushBits) == flushBits ? samplesFlushed : samplesNotFlushed).fetch_add (1, std::memory_order_relaxed);
}

TEST (RealTime, FlushesSubnormalsForTheWholeCallAndRestoresTheMode)
{
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_sigaction = sampleMxcsr;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset (&action.sa_mask);
    ASSERT_EQ (sigaction (SIGUSR2, &action, &previous), 0);

    QuorvanelProcessor processor;
    processor.prepareToPlay (48000.0, 4096);
    install (processor, referenceSet());
    _mm_setcsr (defaultMxcsr);

    const auto audioThread = pthread_self();
    std::atomic<bool> done { false };
    std::thread prober ([&] {
        while (! done.load())
        {
            pthread_kill (audioThread, SIGUSR2);
            std::this_thread::sleep_for (std::chrono::microseconds (150));
        }
    });

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::Random random (3);
    juce::MidiBuffer midi;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    int restoredAfterCall = 0, calls = 0;

    while (samplesFlushed + samplesNotFlushed < 400 && std::chrono::steady_clock::now() < deadline)
    {
        fillNoise (buffer, random, calls);
        insideCall = true;
        processor.processBlock (buffer, midi);
        insideCall = false;
        restoredAfterCall += floatingPointMode() == defaultMxcsr ? 1 : 0;
        ++calls;
    }

    done = true;
    prober.join();
    sigaction (SIGUSR2, &previous, nullptr);

    // The few instructions between raising insideCall and the mode switch may take a sample.
    EXPECT_GE (samplesFlushed + samplesNotFlushed, 100);
    EXPECT_LE (samplesNotFlushed * 100, samplesFlushed + samplesNotFlushed) << samplesNotFlushed << " samples without flushing";
    EXPECT_EQ (restoredAfterCall, calls);

    // The early exit (a one-channel buffer) restores the mode too.
    juce::AudioBuffer<float> mono (1, 64);
    processor.processBlock (mono, midi);
    EXPECT_EQ (floatingPointMode(), defaultMxcsr);
}

// A subnormal input passes the direct path unchanged unless the call flushes it:
// the engine run directly in the default mode shows the subnormals, processBlock does not.
TEST (RealTime, SubnormalInputLeavesNoSubnormalOutput)
{
    _mm_setcsr (defaultMxcsr);
    QuorvanelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const float tiny = 1.0e-39f;
    ASSERT_TRUE (isSubnormal (tiny));

    qvl::RawParameters raw {};
    for (int i = 0; i < qvl::rawParamCount; ++i)
        raw[(std::size_t) i] = processor.parameterTree().getRawParameterValue (qvl::ids::forKey (i))->load();
    auto engine = std::make_unique<qvl::Engine>();
    qvl::buildEngine (*engine, {}, 48000.0, raw, 0);

    std::vector<float> input (512, tiny), left (512), right (512);
    int unflushed = 0;
    for (int block = 0; block < 4; ++block)
    {
        qvl::processSamples (*engine, input.data(), left.data(), right.data(), 512);
        unflushed += (int) std::count_if (left.begin(), left.end(), isSubnormal);
    }
    ASSERT_GT (unflushed, 0) << "the direct path no longer carries a subnormal input";

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int flushedCallSubnormals = 0;
    for (int block = 0; block < 4; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), tiny, 512);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            flushedCallSubnormals += (int) std::count_if (buffer.getReadPointer (c), buffer.getReadPointer (c) + 512, isSubnormal);
    }
    EXPECT_EQ (flushedCallSubnormals, 0);
}

/** Makes the compiler keep an allocation it could otherwise leave out. */
void keep (const void* pointer)
{
    asm volatile ("" : : "g" (pointer) : "memory");
}

TEST (RealTime, TheCounterSeesEveryKindOfHeapCall)
{
    const AllocationCounter counter;
    {
        std::vector<float> v (10);
        keep (v.data());
        auto s = std::make_unique<std::string> (100, 'x');
        keep (s.get());
    }
    EXPECT_EQ (counter.count(), 3u);  // the vector, the string and its text
    EXPECT_EQ (counter.releases(), 3u);

    const auto before = counter.cAllocatorCalls();
    void* p = std::malloc (64);
    keep (p);
    p = std::realloc (p, 4096);
    keep (p);
    std::free (p);
    EXPECT_GE (counter.cAllocatorCalls() - before, 3u);
}
} // namespace
