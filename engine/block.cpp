#include "engine/engine.h"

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
    const double y = takeFrameInput (engine.input);
    stepFrameGains (engine);
    redesignFiltersIfMoved (engine);
    writePanel (engine, false);

    const double v = converterInputStage (engine, y);
    runProgram (engine);  // converts adcHold, which still holds the previous frame's v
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

void processSamples (Engine& engine, const float* mono, float* left, float* right, int numSamples)
{
    const double trim = std::pow (10.0, engine.panel.outputTrimDb / 20.0);

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = mono[i];
        stepHostGains (engine);
        const float d = delayDirect (engine, x);
        appendInput (engine.input, (float) (x * engine.inputGain));

        if (engine.machineValid)
            while (frameAvailable (engine.input))
                runFrame (engine);

        const auto [wetLeft, wetRight] = takeOutput (engine.output);
        const double direct = d * engine.bypassGain;
        left[i] = (float) ((wetLeft + direct) * trim);
        right[i] = (float) ((direct + wetRight) * trim);
    }
}

void applyRestoredState (Engine& engine)
{
    refreshSmoothed (engine);
    writePanel (engine, true);
}
} // namespace qvl
