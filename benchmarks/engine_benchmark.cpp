#include "benchmarks/benchmark_proms.h"
#include "engine/execution_plan.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

// Frames per second of the machine alone (no host audio), and of the rate
// converters alone.

namespace
{
enum Mode : int { delay = 0, echo, reverb };

const char* const modeNames[] { "DELAY", "ECHO", "REVERB" };

/** The program's defaults with one mode key down, compander on and feedback at 5. */
qvl::RawParameters parametersFor (Mode mode)
{
    constexpr float tapLevels[8] { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };
    qvl::RawParameters raw {};
    for (int tap = 0; tap < 8; ++tap)
    {
        raw[(size_t) (qvl::rawTapTime1 + tap)] = 125.0f * (float) (tap + 1);
        raw[(size_t) (qvl::rawTapLevel1 + tap)] = tapLevels[tap];
        raw[(size_t) (qvl::rawTapOutput1 + tap)] = tap % 2 == 0 ? 0.0f : 2.0f;
    }
    raw[qvl::rawEchoTime] = 300.0f;
    raw[qvl::rawAutoLimit] = 20.0f;
    raw[qvl::rawAutoRate] = 1900.0f;
    raw[qvl::rawReverbMemory] = 7.0f;
    raw[qvl::rawDelayMode] = mode == delay ? 1.0f : 0.0f;
    raw[qvl::rawEchoMode] = mode == echo ? 1.0f : 0.0f;
    raw[qvl::rawReverbMode] = mode == reverb ? 1.0f : 0.0f;
    raw[qvl::rawFeedback] = 5.0f;
    raw[qvl::rawHfResponse] = 10.0f;
    raw[qvl::rawLfResponse] = 10.0f;
    return raw;
}

void runFrames (benchmark::State& state, const qvl::PromSet& proms, Mode mode, void (*frame) (qvl::Engine&),
                qvl::PlanRunner runner = qvl::PlanRunner::native)
{
    auto engine = std::make_unique<qvl::Engine>();
    qvl::buildEngine (*engine, proms, 48000.0, parametersFor (mode), 0);

    if (runner == qvl::PlanRunner::threaded)
        engine->program.plan = qvl::withoutNativeCode (*engine->program.plan);

    for (auto _ : state)
        frame (*engine);

    const bool native = engine->program.plan->native != nullptr;
    state.SetLabel (std::string (modeNames[mode]) + (native ? ", native" : ", threaded"));
    state.counters["ops per frame"] = (double) engine->program.ops[(size_t) engine->modeLatch].size();
    state.counters["plan ops per frame"] = (double) engine->program.plan->paths[(size_t) engine->modeLatch * 3].size() - 1.0;
    state.counters["frames"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["real-time factor"] = benchmark::Counter ((double) state.iterations() / qvl::frameRate, benchmark::Counter::kIsRate);
}

// The program and the frame's analogue stages.
void machineFrames (benchmark::State& state)
{
    runFrames (state, qvl::bench::referencePromSet(), (Mode) state.range (0), qvl::runFrame);
}
BENCHMARK (machineFrames)->Arg (delay)->Arg (echo)->Arg (reverb);

// The program alone, from native code (runner 0) or threaded (1).
void programFrames (benchmark::State& state)
{
    runFrames (state, qvl::bench::referencePromSet(), (Mode) state.range (0), qvl::runProgram, (qvl::PlanRunner) state.range (1));
}
BENCHMARK (programFrames)->ArgsProduct ({ { delay, echo, reverb }, { 0, 1 } })->ArgNames ({ "mode", "runner" });

// Control lines toggling at random: far more operations than a real sequence.
void denseProgramFrames (benchmark::State& state)
{
    runFrames (state, qvl::bench::densePromSet(), delay, qvl::runProgram, (qvl::PlanRunner) state.range (0));
}
BENCHMARK (denseProgramFrames)->Arg (0)->Arg (1)->ArgName ("runner");

// Both converters, by the fastest sum path or by each one this processor runs.
void converters (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    qvl::InputConverter input;
    qvl::OutputConverter output;
    qvl::designConverters (input, output, hostRate);

    if (state.range (1) >= 0)
    {
        const auto& path = qvl::phaseSumPaths()[(size_t) state.range (1)];
        if (! path.available())
        {
            state.SkipWithError ("not run by this processor");
            return;
        }
        input.perPhase.path = output.perPhase.path = &path;
    }
    float sink = 0.0f;
    float x = 0.0f;

    // In runs of host samples, as processSamples takes them; an iteration is one run.
    for (auto _ : state)
    {
        for (int i = 0; i < qvl::hostSamplesPerRun; ++i)
            qvl::appendInput (input, x += 1e-3f);
        while (qvl::frameAvailable (input))
        {
            const double y = qvl::takeFrameInput (input);
            qvl::appendOutput (output, y, -y);
        }
        for (int i = 0; i < qvl::hostSamplesPerRun; ++i)
            sink += qvl::takeOutput (output).first;
    }
    benchmark::DoNotOptimize (sink);
    const double samples = (double) state.iterations() * qvl::hostSamplesPerRun;
    state.counters["ns per host sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["real-time factor"] = benchmark::Counter (samples / hostRate, benchmark::Counter::kIsRate);
    state.SetLabel (input.perPhase.path != nullptr ? input.perPhase.path->name : "looked up");
}
BENCHMARK (converters)->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { -1 } })->ArgNames ({ "rate", "path" });
BENCHMARK (converters)->ArgsProduct ({ { 48000 }, benchmark::CreateDenseRange (0, (int) qvl::phaseSumPaths().size() - 1, 1) })->ArgNames ({ "rate", "path" });

// The processor runs its blocks with denormals flushed to zero; so do these.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);  // FTZ and DAZ
#endif
}
} // namespace

int main (int argc, char** argv)
{
    flushDenormals();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
