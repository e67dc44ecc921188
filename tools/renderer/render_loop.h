#pragma once

#include "tools/renderer/audio_files.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The block loop: input (then silence) through the processor into the output.

namespace qvl::render
{
struct RenderPlan
{
    juce::int64 inputLength = 0;   // samples of the input file
    juce::int64 outputLength = 0;  // input plus tail, in samples
    int skipped = 0;               // leading output samples dropped: the latency, or 0 to keep it
    bool bypass = false;
};

/** Samples per processBlock call. */
constexpr int blockSize = 512;

/** Runs the plan; the processor is prepared for the reader's rate and blockSize. */
juce::Result renderFile (juce::AudioProcessor& processor, juce::AudioFormatReader& reader,
                         OutputFile& output, const RenderPlan& plan);

/** "rendered 12.5 s of audio in 0.31 s: 40.3 times real time" */
juce::String realTimeReport (double audioSeconds, double elapsedSeconds);
} // namespace qvl::render
