#include "engine/engine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qvl
{
namespace
{
constexpr int overloadHoldFrames = 6000;  // 0.15 s

float delayDirect (Engine& engine, float x)
{
    auto& ring = engine.directRing;
    ring[(std::size_t) engine.directIndex] = x;
    engine.directIndex = engine.directIndex + 1 == (int) ring.size() ? 0 : engine.directIndex + 1;
    return ring[(std::size_t) engine.directIndex];
}

// The panel does not change while samples are processed, so a stage at rest when a
// call begins stays at rest to its end: its check is made once, not every frame.
// The page's time words too, unless the program writes some (the compile knows).
struct RestingStages
{
    bool hostGains = false;
    bool frameGains = false;
    bool filters = false;
    bool pageTimes = false;
};

RestingStages restingStages (Engine& engine)
{
    return { hostGainsResting (engine), frameGainsResting (engine), filtersResting (engine),
             panelWritten (engine) && ! engine.program.writesTimeWords };
}

void runFrame (Engine& engine, const RestingStages& resting, const ReverbWords& reverb)
{
    const double y = takeFrameInput (engine.input);

    if (! resting.frameGains)
        stepFrameGains (engine);

    if (! resting.filters)
        redesignFiltersIfMoved (engine);

    if (! resting.pageTimes)
        writePanelTimes (engine, false);  // the switches were latched when the call began

    const double v = converterInputStage (engine, y);
    runProgram (engine, reverb);  // converts adcHold, which still holds the previous frame's v
    engine.adcHold = v;

    if (engine.clipFlag)
    {
        engine.overloadHold = overloadHoldFrames;
        engine.clipFlag = false;
    }

    const auto [left, right] = outputStage (engine);
    feedbackChain (engine, left, right);
    updateMeters (engine);
    appendOutput (engine.output, left * engine.wetGain, right * engine.wetGain);
}
} // namespace

// Designed aside and taken whole: a design that fails (an allocation, say)
// leaves the engine as it was, never with converter tables half made.
void design (Engine& engine, double hostRate)
{
    InputConverter input;
    OutputConverter output;
    const int latency = designConverters (input, output, hostRate);
    std::vector<float> directRing ((std::size_t) latency + 1, 0.0f);

    engine.input = std::move (input);
    engine.output = std::move (output);
    engine.latency = latency;
    engine.directRing = std::move (directRing);
    engine.directIndex = 0;
    designAnalogue (engine, hostRate);
}

void runFrame (Engine& engine)
{
    latchPanelSwitches (engine);
    runFrame (engine, RestingStages {}, reverbWords (engine));
}

// A run's inputs are appended, then the frames they complete run, then its outputs
// are taken: the sums then read ring words written well before, where taking them
// sample by sample made the processor wait on the stores just made.
void processSamples (Engine& engine, const float* mono, float* left, float* right, int numSamples)
{
    const double trim = std::pow (10.0, engine.panel.outputTrimDb / 20.0);
    const auto resting = restingStages (engine);
    latchPanelSwitches (engine);
    const auto reverb = reverbWords (engine);  // the switches, the reverb program with them, hold for the call
    std::array<double, hostSamplesPerRun> direct;

    for (int start = 0; start < numSamples; start += hostSamplesPerRun)
    {
        const int length = std::min (hostSamplesPerRun, numSamples - start);

        for (int i = 0; i < length; ++i)
        {
            const float x = mono[start + i];
            if (! resting.hostGains)
                stepHostGains (engine);

            direct[(std::size_t) i] = delayDirect (engine, x) * engine.bypassGain;
            appendInput (engine.input, (float) (x * engine.inputGain));
        }

        if (engine.machineValid)
            while (frameAvailable (engine.input))
                runFrame (engine, resting, reverb);

        for (int i = 0; i < length; ++i)
        {
            const auto [wetLeft, wetRight] = takeOutput (engine.output);
            const double d = direct[(std::size_t) i];
            left[start + i] = (float) ((wetLeft + d) * trim);
            right[start + i] = (float) ((d + wetRight) * trim);
        }
    }
}

void applyRestoredState (Engine& engine)
{
    refreshSmoothed (engine);
    writePanel (engine, true);
}
} // namespace qvl
