/*
 * Measures how much faster than real time QuorvanelProcessor runs, next to LV2 reverbs and across
 * instance counts, then prints the heap used by one instance. Each contender wraps a block()
 * callable that returns the thread CPU seconds spent inside processing. runRounds warms every
 * contender up, then interleaves them for a fixed number of rounds, and printTable and printRatios
 * report the per-round and median factors. ProcessorRun and PeerRun objects own the noise and the
 * instances, and they must outlive the Contender lambdas that hold raw pointers to them.
 */
#include "benchmarks/benchmark_proms.h"
#include "benchmarks/peers/lv2_host.h"
#include "params/parameter_ids.h"
#include "processor/processor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <memory>
#include <random>

// processBlock against two reverbs from Debian through the LV2 host of lv2_host.h,
// in one run: every contender processes the same noise in blocks of 512, the
// contenders take turns round by round, and only the CPU time of this thread
// inside the processing call counts. Run by benchmarks/peers/run_peer_benchmark.sh.

namespace
{
// Also handed to prepareToPlay and to the LV2 instance, so every contender processes blocks of
// equal length.
constexpr int blockSize = 512;
constexpr int rounds = 3;
constexpr double secondsPerRun = 20.0;  // of audio, per contender and round
// Spent by each contender before the rounds; its result is discarded.
constexpr double warmUpSeconds = 2.0;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** Two seconds of noise at half scale, read block after block in a loop. */
class NoisePool
{
public:
    // Rounded down to whole blocks so that next() never returns a block running past the end. At
    // 48000 Hz, 96000 samples make 187 blocks, which is 95744 samples.
    explicit NoisePool (double rate) : samples ((std::size_t) (2.0 * rate) / blockSize * blockSize)
    {
        // Fixed seed: every pool, and so every contender, reads the same noise sequence.
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        // One mono pool feeds both channels.
        for (auto& channel : samples)
            channel = noise (random);
    }

    const float* next()
    {
        const float* block = samples.data() + position;
        // Wraps back to the start after the last whole block.
        position = (position + blockSize) % samples.size();
        return block;
    }

private:
    std::vector<float> samples;
    std::size_t position = 0;
};

enum class Keys { delayAndReverb, delay };

void setRaw (QuorvanelProcessor& processor, const juce::String& id, float raw)
{
    auto* p = processor.parameterTree().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (raw));
}

/** The processor with the reference PROM set, compander on, feedback 5, as the processor benchmark sets it. */
std::unique_ptr<QuorvanelProcessor> makeProcessor (double rate, Keys keys)
{
    auto processor = std::make_unique<QuorvanelProcessor> (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                                                           QuorvanelProcessor::PromSettingsAccess::readOnly);
    setRaw (*processor, qvl::ids::delayMode, 1.0f);
    setRaw (*processor, qvl::ids::echoMode, 0.0f);
    setRaw (*processor, qvl::ids::reverbMode, keys == Keys::delayAndReverb ? 1.0f : 0.0f);
    setRaw (*processor, qvl::ids::compander, 0.0f);  // "On"
    setRaw (*processor, qvl::ids::feedback, 5.0f);
    processor->prepareToPlay (rate, blockSize);
    processor->installPromSet (qvl::bench::referencePromSet());
    return processor;
}

/** One or more processors, each given the next block of noise in turn. */
class ProcessorRun
{
public:
    // All processors share one noise pool and one buffer, so with several instances each one gets
    // a different block of the same noise.
    ProcessorRun (double rate, Keys keys, int instances) : noise (rate), buffer (2, blockSize)
    {
        for (int i = 0; i < instances; ++i)
            processors.push_back (makeProcessor (rate, keys));
    }

    // Refills the buffer for each processor because processBlock works in place. Only the
    // processBlock calls are timed, and their times are summed over all instances.
    double block()
    {
        double seconds = 0.0;
        for (auto& processor : processors)
        {
            const float* input = noise.next();
            buffer.copyFrom (0, 0, input, blockSize);
            buffer.copyFrom (1, 0, input, blockSize);
            const double start = threadSeconds();
            processor->processBlock (buffer, midi);
            seconds += threadSeconds() - start;
        }
        return seconds;
    }

private:
    NoisePool noise;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<std::unique_ptr<QuorvanelProcessor>> processors;
};

class PeerRun
{
public:
    // Throws if the plug-in cannot be instantiated or is not stereo.
    PeerRun (const qvl::peers::Lv2World& world, const LilvPlugin* plugin, double rate)
        : noise (rate), instance (world, plugin, rate, blockSize) {}

    double block()
    {
        // Both channels get the same mono block; the instance's run() does the timing itself.
        const float* input = noise.next();
        std::copy (input, input + blockSize, instance.input (0));
        std::copy (input, input + blockSize, instance.input (1));
        return instance.run();
    }

private:
    NoisePool noise;
    qvl::peers::Lv2Instance instance;
};

struct Contender
{
    std::string name;
    std::function<double()> block;  // CPU seconds inside the processing call(s) of one block
    // The number of processors one block() call runs; runFor splits the audio among them.
    int instances = 1;
    std::vector<double> factors {};  // real-time factor per round, per instance
};

// Sorts a copy and takes the upper middle element for an even count; with three rounds that is the
// second smallest.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Real-time factor of one instance; with several, each gets its share of the seconds.
double runFor (Contender& contender, double rate, double seconds)
{
    // Each call processes one block per instance, so the audio is divided among the instances.
    // E.g. 20 s at 48000 Hz over 8 instances gives 20/8*48000/512 = 234.375, so 234 calls, and at
    // least one call is made even when the share is under a block.
    const int blocks = std::max (1, (int) (seconds / contender.instances * rate / blockSize));
    double cpu = 0.0;
    for (int b = 0; b < blocks; ++b)
        cpu += contender.block();
    // All instances' audio seconds over their summed CPU seconds gives the factor of one instance.
    // E.g. 234 calls of 512 samples at 48000 Hz times 8 instances is 19.968 s of audio.
    return blocks * blockSize / rate * contender.instances / cpu;
}

void runRounds (std::vector<Contender>& contenders, double rate)
{
    for (auto& contender : contenders)
        runFor (contender, rate, warmUpSeconds);

    // Contenders alternate within each round, so drift in machine load is spread over all of them
    // instead of falling on one.
    for (int round = 0; round < rounds; ++round)
        for (auto& contender : contenders)
            contender.factors.push_back (runFor (contender, rate, secondsPerRun));
}

void printTable (const std::vector<Contender>& contenders, double rate)
{
    std::printf ("\n%.0f Hz, blocks of %d, %.0f s of audio per run and contender, %d interleaved rounds; CPU time of one thread inside the processing call\n",
                 rate, blockSize, secondsPerRun, rounds);
    // Exactly three round columns are printed, matching rounds, so factors must hold at least
    // three entries.
    std::printf ("%-30s %10s %10s %10s %12s %14s\n", "", "round 1", "round 2", "round 3", "median x RT", "ns per sample");
    for (const auto& c : contenders)
    {
        const double m = median (c.factors);
        // The ns column derives from the median factor; at 48000 Hz a factor of 100 gives
        // 1e9/(100*48000), about 208.3 ns.
        std::printf ("%-30s %10.1f %10.1f %10.1f %12.1f %14.1f\n", c.name.c_str(), c.factors[0], c.factors[1], c.factors[2], m, 1e9 / (m * rate));
    }
}

// The ratio of median factors for each contender from firstPeer on; it is above 1 when ours runs
// faster.
void printRatios (const std::vector<Contender>& contenders, std::size_t ours, std::size_t firstPeer)
{
    for (std::size_t p = firstPeer; p < contenders.size(); ++p)
        std::printf ("speed of %s / %s: %.2f\n", contenders[ours].name.c_str(), contenders[p].name.c_str(),
                     median (contenders[ours].factors) / median (contenders[p].factors));
}

struct Peer
{
    const char* name;
    const char* uri;
};

constexpr Peer peers[] {
    { "Calf Reverb", "http://calf.sourceforge.net/plugins/Reverb" },
    { "Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb" },
};

// Our two contenders are pushed first, at indices 0 and 1, so the peers start at 2 as printRatios
// expects. A peer that is not installed is left out and gets no ratio.
void comparePeers (const qvl::peers::Lv2World& world, double rate)
{
    // These owners stay alive until the rounds end, because the lambdas capture raw pointers into
    // them.
    std::vector<std::unique_ptr<ProcessorRun>> ours;
    std::vector<std::unique_ptr<PeerRun>> theirs;
    std::vector<Contender> contenders;

    for (const auto keys : { Keys::delayAndReverb, Keys::delay })
    {
        ours.push_back (std::make_unique<ProcessorRun> (rate, keys, 1));
        contenders.push_back ({ keys == Keys::delay ? "Quorvanel DELAY" : "Quorvanel DELAY+REVERB", [run = ours.back().get()] { return run->block(); } });
    }

    for (const auto& peer : peers)
    {
        const LilvPlugin* plugin = world.find (peer.uri);
        if (plugin == nullptr)
        {
            std::printf ("%s (%s) is not installed: left out\n", peer.name, peer.uri);
            continue;
        }
        theirs.push_back (std::make_unique<PeerRun> (world, plugin, rate));
        contenders.push_back ({ peer.name, [run = theirs.back().get()] { return run->block(); } });
    }

    runRounds (contenders, rate);
    printTable (contenders, rate);
    printRatios (contenders, 0, 2);
    printRatios (contenders, 1, 2);
}

// N instances one after another in one thread should cost N times one.
void compareInstanceCounts (double rate)
{
    std::vector<std::unique_ptr<ProcessorRun>> runs;
    std::vector<Contender> contenders;

    // Per-instance factors that match across 1, 8 and 64 processors show that cost grows linearly
    // with the instance count.
    for (const int n : { 1, 8, 64 })
    {
        runs.push_back (std::make_unique<ProcessorRun> (rate, Keys::delayAndReverb, n));
        contenders.push_back ({ "DELAY+REVERB, per instance of " + std::to_string (n), [run = runs.back().get()] { return run->block(); }, n });
    }

    runRounds (contenders, rate);
    printTable (contenders, rate);
}

// glibc's count of bytes currently in allocated chunks.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void printMemory (double rate)
{
    // Each figure is a heap difference around one construction. The engine built first stays
    // alive, so the processor's figure covers only the processor and its own engine. The engine
    // figure includes its record allocated by make_unique.
    const auto before = heapInUse();
    auto engine = std::make_unique<qvl::Engine>();
    qvl::buildEngine (*engine, qvl::bench::referencePromSet(), rate, {}, 0);
    const auto withEngine = heapInUse();
    auto processor = makeProcessor (rate, Keys::delayAndReverb);
    const auto withProcessor = heapInUse();

    std::printf ("\nmemory of one instance at %.0f Hz: engine %.0f KiB (the record alone %.0f KiB), processor with its engine %.0f KiB\n",
                 rate, (double) (withEngine - before) / 1024.0, (double) sizeof (qvl::Engine) / 1024.0,
                 (double) (withProcessor - withEngine) / 1024.0);
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE initialised for the whole run, since every processor is created while it is in
    // scope.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<double> rates;
    // Each argument is taken as a sample rate; atof yields 0 for text that is not a number.
    for (int i = 1; i < argc; ++i)
        rates.push_back (std::atof (argv[i]));
    if (rates.empty())
        rates = { 48000.0, 96000.0 };

    const qvl::peers::Lv2World world;
    for (const double rate : rates)
        comparePeers (world, rate);

    // The instance-count and memory comparisons use only the first rate.
    compareInstanceCounts (rates.front());
    printMemory (rates.front());
    return 0;
}
