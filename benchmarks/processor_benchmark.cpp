#include "benchmark_proms.h"
#include "parameter_ids.h"
#include "processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

// Real-time factor of processBlock: seconds of audio processed per second of CPU.

namespace
{
void setRaw (QuorvanelProcessor& processor, const juce::String& id, float raw)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (raw));
}

void processBlock (benchmark::State& state, bool withProms)
{
    const double rate = (double) state.range (0);
    constexpr int blockSize = 512;
    QuorvanelProcessor processor;
    setRaw (processor, qvl::ids::reverbMode, 1.0f);
    setRaw (processor, qvl::ids::feedback, 5.0f);
    processor.prepareToPlay (rate, blockSize);
    if (withProms)
    {
        processor.promImages = qvl::bench::densePromSet();
        processor.rebuildEngine();
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (c, n, noise (random));
        state.ResumeTiming();
        processor.processBlock (buffer, midi);
    }
    state.counters["real-time factor"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

void processBlockMachine (benchmark::State& state) { processBlock (state, true); }
void processBlockDirectOnly (benchmark::State& state) { processBlock (state, false); }

BENCHMARK (processBlockMachine)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (processBlockDirectOnly)->Arg (48000)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
