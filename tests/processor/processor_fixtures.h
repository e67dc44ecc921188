/*
 * Helpers shared by the processor tests: they set and read parameters in their own units through
 * the processor's parameter tree, take a state block as a host would, install PROM images and
 * drive processBlock in chunks over one buffer. The helpers keep no state of their own; each acts
 * directly on the processor passed in.
 */
#pragma once

#include "params/parameter_ids.h"
#include "processor/processor.h"
#include "tests/engine/test_proms.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qvl::test
{
inline void setRaw (QuorvanelProcessor& processor, const juce::String& id, float raw)
{
    auto* p = processor.parameterTree().getParameter (id);
    // The raw value is first converted to the normalised 0 to 1 range, and setValueNotifyingHost
    // makes listeners and hosts see the change as they would see automation.
    p->setValueNotifyingHost (p->convertTo0to1 (raw));
}

inline float raw (QuorvanelProcessor& processor, const juce::String& id)
{
    // Reads the atomic value the processor itself reads, in the parameter's own units rather than
    // normalised.
    return processor.parameterTree().getRawParameterValue (id)->load();
}

/** The processor's state block, as a host saves it. */
inline juce::MemoryBlock save (QuorvanelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Loads a PROM set straight into the processor and builds its engine. */
inline void install (QuorvanelProcessor& processor, const PromSet& images)
{
    processor.installPromSet (images);
}

/** Runs a buffer through processBlock (or the bypassed path) in blocks of the given size. */
inline void runInBlocks (QuorvanelProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize, bool bypassed = false)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        // This buffer refers to the caller's channel data from start on without copying, so
        // processing writes straight into the caller's buffer; 1000 samples in blocks of 512 run
        // as 512 and then 488.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
}

inline juce::AudioBuffer<float> impulse (int length, int at = 0)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    // Both channels get the same unit sample at index at, which must lie inside the buffer; every
    // other sample is zero.
    buffer.setSample (0, at, 1.0f);
    buffer.setSample (1, at, 1.0f);
    return buffer;
}

inline int peakIndex (const juce::AudioBuffer<float>& buffer, int channel)
{
    int best = 0;
    // The strict comparison keeps the earliest index when peaks tie, and an all-zero buffer gives
    // 0.
    for (int n = 1; n < buffer.getNumSamples(); ++n)
        if (std::abs (buffer.getSample (channel, n)) > std::abs (buffer.getSample (channel, best)))
            best = n;
    return best;
}
} // namespace qvl::test
