/*
 * Times QuorvanelProcessor::processBlock with Google Benchmark for each pair of host rate and key
 * setting, and reports a real-time factor counter. Each run builds a fresh processor, presses its
 * keys, prepares it and installs either the reference PROM set or an empty one. Only processBlock
 * is timed: the timer is paused while noise fills each block.
 */
#include "benchmarks/benchmark_proms.h"
#include "params/parameter_ids.h"
#include "processor/processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

// Real-time factor of processBlock: seconds of audio processed per second of CPU,
// blocks of 512 samples of noise, the reference PROM set, compander on, feedback 5.

namespace
{
// The values index keyNames and are the benchmark's second argument.
enum Keys : int { delay = 0, echo, delayAndReverb, directOnly };

const char* const keyNames[] { "DELAY", "ECHO", "DELAY+REVERB", "direct path only" };

void setRaw (QuorvanelProcessor& processor, const juce::String& id, float raw)
{
    auto* p = processor.parameterTree().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (raw));
}

void pressKeys (QuorvanelProcessor& processor, Keys keys)
{
    // delayAndReverb presses both DELAY and REVERB. directOnly presses no mode key and also
    // differs by its empty PROM set.
    setRaw (processor, qvl::ids::delayMode, keys == delay || keys == delayAndReverb ? 1.0f : 0.0f);
    setRaw (processor, qvl::ids::echoMode, keys == echo ? 1.0f : 0.0f);
    setRaw (processor, qvl::ids::reverbMode, keys == delayAndReverb ? 1.0f : 0.0f);
    setRaw (processor, qvl::ids::compander, 0.0f);  // "On"
    setRaw (processor, qvl::ids::feedback, 5.0f);
}

void processBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto keys = (Keys) state.range (1);
    constexpr int blockSize = 512;
    QuorvanelProcessor processor;
    pressKeys (processor, keys);
    processor.prepareToPlay (rate, blockSize);
    processor.installPromSet (keys == directOnly ? qvl::PromSet {} : qvl::bench::referencePromSet());

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (auto _ : state)
    {
        // The buffer is refilled each iteration because processBlock overwrites it; pausing keeps
        // noise generation out of the measured time.
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (c, n, noise (random));
        state.ResumeTiming();
        processor.processBlock (buffer, midi);
    }
    state.SetLabel (keyNames[keys]);
    // Audio seconds per measured second: 1000 iterations at 48000 Hz are 512000 samples, or 10.67
    // s, which kIsRate divides by the run's time.
    state.counters["real-time factor"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (processBlock)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { delay, echo, delayAndReverb, directOnly } })
    ->ArgNames ({ "rate", "keys" })
    ->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
