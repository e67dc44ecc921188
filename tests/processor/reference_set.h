#pragma once

// The reference PROM set as the build assembles it, and measurements of the
// processor's impulse responses for the tests that run it.

#include "proms/prom_load_pass.h"
#include "tests/processor/processor_fixtures.h"
#include "tests/processor/prom_test_files.h"

#include <cmath>

namespace qvl::test
{
constexpr double hostRate = 48000.0;
constexpr double frameMs = 0.025;  // one machine frame

inline juce::File referenceFolder()
{
    return juce::File (QVL_REFERENCE_PROMS_DIR);
}

/** The assembled set, read once through the program's own load pass. */
inline const PromSet& referenceSet()
{
    static const PromSet set = []
    {
        juce::String report;
        PromLoadPass pass (report);
        pass.loadPromEntry (referenceFolder(), 0);
        return withStagedImages ({}, pass.staged());
    }();
    return set;
}

/** A reverb program's tap delays in ms, read from the IC3/IC4 pair. */
inline std::array<double, 8> reverbTapsMs (const PromSet& images, int program)
{
    std::array<double, 8> taps {};
    for (std::size_t step = 0; step < 8; ++step)
    {
        const auto address = (std::size_t) program * 8 + step;
        const auto word = (images[slotIC3][address] << 8) | images[slotIC4][address];
        taps[step] = (double) (~word & 0xFFFF) / 40.0;
    }
    return taps;
}

struct Pulse
{
    double position;  // energy centroid, host samples
    double area;      // sum of the samples: the pulse's gain times the input's area
    double peak;
};

/** The pulse within radius samples of a guessed position. */
inline Pulse pulseNear (const juce::AudioBuffer<float>& buffer, int channel, double guess, int radius = 72)
{
    const int from = std::max (0, (int) std::lround (guess) - radius);
    const int to = std::min (buffer.getNumSamples() - 1, (int) std::lround (guess) + radius);
    double energy = 0.0, moment = 0.0, area = 0.0, peak = 0.0;

    for (int n = from; n <= to; ++n)
    {
        const double x = buffer.getSample (channel, n);
        energy += x * x;
        moment += n * x * x;
        area += x;
        peak = std::max (peak, std::abs (x));
    }
    return { energy > 0.0 ? moment / energy : -1.0, area, peak };
}

/** Magnitude of the hz component of the samples within radius of centre. */
inline double componentNear (const juce::AudioBuffer<float>& buffer, int channel, double centre, double hz, int radius = 72)
{
    double re = 0.0, im = 0.0;
    for (int n = std::max (0, (int) centre - radius); n <= std::min (buffer.getNumSamples() - 1, (int) centre + radius); ++n)
    {
        const double phase = 2.0 * 3.141592653589793 * hz * n / hostRate;
        re += buffer.getSample (channel, n) * std::cos (phase);
        im -= buffer.getSample (channel, n) * std::sin (phase);
    }
    return std::sqrt (re * re + im * im);
}

inline double energyOf (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    double energy = 0.0;
    for (int n = std::max (0, from); n < std::min (to, buffer.getNumSamples()); ++n)
        energy += (double) buffer.getSample (channel, n) * buffer.getSample (channel, n);
    return energy;
}

/** The machine running the reference set: wet only, linear (compander off),
    times jump, every mode and tap silent until a test turns it on. */
class ReferenceMachine : public PromSettingsSandbox
{
protected:
    void SetUp() override
    {
        setRaw (processor, ids::compander, 1.0f);
        setRaw (processor, ids::bypassLevel, -60.0f);
        setRaw (processor, ids::timeEdits, 1.0f);
        setRaw (processor, ids::delayMode, 0.0f);
        for (int tap = 1; tap <= 8; ++tap)
            setRaw (processor, ids::tapLevel (tap), 0.0f);
        processor.prepareToPlay (hostRate, 512);
    }

    /** A fresh engine on the reference set, with the parameters as they are now. */
    void start() { install (processor, referenceSet()); }

    /** The response to an impulse of the given amplitude on both inputs at impulseAt.
        The converters reach full accuracy once they have seen a kernel's width of input. */
    juce::AudioBuffer<float> respond (int length, float amplitude = 0.5f)
    {
        auto buffer = impulse (length, impulseAt);
        buffer.applyGain (amplitude);
        runInBlocks (processor, buffer, 512);
        return buffer;
    }

    /** Runs silent input through the processor. */
    void runSilence (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        runInBlocks (processor, buffer, 512);
    }

    /** Host sample at which the impulse returns after a machine delay of ms plus the one frame every tap adds. */
    double arrival (double ms) const
    {
        return impulseAt + processor.getLatencySamples() + (ms + frameMs) * hostRate / 1000.0;
    }

    static constexpr int impulseAt = 100;

    float param (const juce::String& id) { return raw (processor, id); }

    QuorvanelProcessor processor;
};
} // namespace qvl::test
