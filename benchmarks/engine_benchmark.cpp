#include "benchmark_proms.h"

#include <benchmark/benchmark.h>

#include <memory>

// Frames per second of the machine alone, and of the rate converters alone.

namespace
{
qvl::RawParameters defaultParameters()
{
    qvl::RawParameters raw {};
    for (int tap = 0; tap < 8; ++tap)
    {
        raw[(size_t) (qvl::rawTapTime1 + tap)] = 125.0f * (float) (tap + 1);
        raw[(size_t) (qvl::rawTapLevel1 + tap)] = 5.0f;
    }
    raw[qvl::rawDelayMode] = 1.0f;
    raw[qvl::rawReverbMode] = 1.0f;
    raw[qvl::rawFeedback] = 5.0f;
    raw[qvl::rawHfResponse] = 10.0f;
    raw[qvl::rawLfResponse] = 10.0f;
    return raw;
}

void machineFrames (benchmark::State& state)
{
    auto engine = std::make_unique<qvl::Engine>();
    qvl::buildEngine (*engine, qvl::bench::densePromSet(), 48000.0, defaultParameters(), 0);
    const auto ops = (double) engine->program.ops[0].size();

    for (auto _ : state)
        qvl::runFrame (*engine);
    state.counters["ops per frame"] = ops;
    state.SetItemsProcessed (state.iterations());
    state.counters["real-time factor"] = benchmark::Counter ((double) state.iterations() / qvl::frameRate, benchmark::Counter::kIsRate);
}
BENCHMARK (machineFrames);

void converters (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    qvl::InputConverter input;
    qvl::OutputConverter output;
    qvl::designConverters (input, output, hostRate);
    float sink = 0.0f;
    float x = 0.0f;

    for (auto _ : state)
    {
        qvl::appendInput (input, x += 1e-3f);
        while (qvl::frameAvailable (input))
        {
            const double y = qvl::takeFrameInput (input);
            qvl::appendOutput (output, y, -y);
        }
        sink += qvl::takeOutput (output).first;
    }
    benchmark::DoNotOptimize (sink);
    state.counters["real-time factor"] = benchmark::Counter ((double) state.iterations() / hostRate, benchmark::Counter::kIsRate);
}
BENCHMARK (converters)->Arg (44100)->Arg (48000)->Arg (96000);
} // namespace

BENCHMARK_MAIN();
