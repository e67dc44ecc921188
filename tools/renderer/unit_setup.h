#pragma once

#include "processor/processor.h"
#include "tools/renderer/command_line.h"

// Puts the processor into the state the command line asks for: PROM set,
// saved state, parameter settings, then the file's sample rate.

namespace qvl::render
{
/** Makes the images of the given paths the whole PROM set; fails on a path that gives none. */
juce::Result loadPromPaths (QuorvanelProcessor& processor, const juce::Array<juce::File>& paths);

/** Applies a state file as the program's "Load a saved state..." does. */
juce::Result applyStateFile (QuorvanelProcessor& processor, const juce::File& stateFile);

/** PROMs, state and settings in that order; then prepares for the rate and
    builds the engine from the final settings, so that nothing glides into place. */
juce::Result setUpProcessor (QuorvanelProcessor& processor, const RenderOptions& options, double sampleRate, int blockSize);
} // namespace qvl::render
