/*
 * Runs the processor's audio-thread side. processBlock reads the parameters, applies pending
 * one-shot requests, renders the block through the engine in chunks no longer than the scratch
 * buffer and publishes display values to the panel feed. A bypassed block goes through a ring that
 * delays it by the engine's latency. prepareToPlay and rebuildEngine redesign or replace the
 * engine under engineLock, which processBlock only tries to take.
 */
#include "processor/processor.h"

#include <cmath>

// The audio thread's side of the processor: it never waits and never allocates.

qvl::RawParameters QuorvanelProcessor::readRawParameters() const
{
    qvl::RawParameters raw {};
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const float value = parameterHandles[i]->load (std::memory_order_relaxed);
        // A NaN or infinite value falls back to the parameter's default, so the engine never
        // receives one.
        raw[i] = std::isfinite (value) ? value : rawDefaults[i];
    }
    return raw;
}

void QuorvanelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // While prepareToPlay or rebuildEngine holds the lock, the block is output as silence instead
    // of waiting.
    const juce::SpinLock::ScopedTryLockType lock (engineLock);
    if (! lock.isLocked())
    {
        buffer.clear();
        return;
    }

    // The engine writes two output channels, so a buffer with fewer gets silence.
    if (engine == nullptr || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    qvl::syncParams (*engine, readRawParameters(), latchedMemory.load());

    // exchange clears each flag as it reads it, so a restore or recall is applied once, after
    // syncParams has given the engine the new values.
    if (stateRestored.exchange (false))
        qvl::applyRestoredState (*engine);

    if (recallRequested.exchange (false))
        qvl::writePanel (*engine, true);

    renderChunks (buffer);
    publishEngineValues();
}

// The mono input of a chunk is built in scratch before its samples run, so the
// output may overwrite the input channels in place.
void QuorvanelProcessor::renderChunks (juce::AudioBuffer<float>& buffer)
{
    const int inputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    // Chunks are at most the scratch length, which prepareToPlay sets to the host's largest block:
    // with 1024 samples of scratch, a 2500-sample block runs as 1024, 1024 and 452.
    const int chunkLength = juce::jmax (1, scratch.getNumSamples());
    auto* mono = scratch.getWritePointer (0);

    for (int start = 0; start < buffer.getNumSamples(); start += chunkLength)
    {
        const int length = juce::jmin (chunkLength, buffer.getNumSamples() - start);

        if (inputs == 0)
        {
            juce::FloatVectorOperations::clear (mono, length);
        }
        else
        {
            juce::FloatVectorOperations::copy (mono, buffer.getReadPointer (0, start), length);
            for (int channel = 1; channel < inputs; ++channel)
                juce::FloatVectorOperations::add (mono, buffer.getReadPointer (channel, start), length);
            // The inputs are averaged: with two inputs each mono sample is (L + R) / 2.
            juce::FloatVectorOperations::multiply (mono, 1.0f / (float) inputs, length);
        }

        qvl::processSamples (*engine, mono, buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), length);
    }
}

void QuorvanelProcessor::publishEngineValues()
{
    feed.blockCounter.fetch_add (1);
    for (size_t i = 0; i < feed.displayWords.size(); ++i)
        feed.displayWords[i].store ((std::uint16_t) engine->outputLatches[i]);
    feed.meterDb.store (engine->meterLevelDb);
    feed.overloadLit.store (engine->overloadIndicator);
    feed.liveSlide.store (engine->slideExport);
}

void QuorvanelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (bypassRing.getNumChannels() < 2)
        return;

    const int inputs = getTotalNumInputChannels();
    const int channels = buffer.getNumChannels();
    const int ringLength = bypassRing.getNumSamples();
    auto* ringLeft = bypassRing.getWritePointer (0);
    auto* ringRight = bypassRing.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const int write = bypassWritePos;
        // The ring holds latency + 1 samples and each step reads the slot after the one just
        // written, which was written latency samples earlier. With latency 0 the ring has one slot
        // and the sample comes straight back.
        const int next = (write + 1) % ringLength;
        const float left = inputs > 0 && channels > 0 ? buffer.getSample (0, i) : 0.0f;

        if (channels >= 1)
        {
            ringLeft[write] = left;
            buffer.setSample (0, i, ringLeft[next]);
        }

        if (channels >= 2)
        {
            // A mono input feeds both ring channels; no input gives silence.
            ringRight[write] = inputs >= 2 ? buffer.getSample (1, i) : (inputs == 1 ? left : 0.0f);
            buffer.setSample (1, i, ringRight[next]);
        }

        bypassWritePos = next;
    }

    feed.meterDb.store (-120.0f);
    feed.overloadLit.store (false);
}

void QuorvanelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    scratch.setSize (1, juce::jmax (1, maximumExpectedSamplesPerBlock), false, false, true);

    // The engine is redesigned only when the rate changes by more than 1e-6 or there is no engine;
    // a second prepare at the same rate only resets the scratch buffer and the bypass ring.
    if (std::abs (sampleRate - currentSampleRate) > 1e-6 || engine == nullptr)
    {
        const juce::SpinLock::ScopedLockType lock (engineLock);
        if (engine != nullptr)
        {
            qvl::design (*engine, sampleRate);
            latency = engine->latency;
        }
        currentSampleRate = sampleRate;  // only once designed: a failed design is tried again
    }

    // The ring's length follows the latency of the engine in force and is emptied on every
    // prepare, so no old audio leaks out of bypass.
    if (bypassRing.getNumChannels() != 2 || bypassRing.getNumSamples() != latency + 1)
        bypassRing.setSize (2, latency + 1);
    bypassRing.clear();
    bypassWritePos = 0;

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    announceParametersToLv2Host();
}

void QuorvanelProcessor::rebuildEngine()
{
    // The new engine is built outside the lock from the current parameters and memory in force.
    // Only the pointer swap holds the lock, and the old engine, now in fresh, is freed after the
    // lock is released.
    auto fresh = std::make_unique<qvl::Engine>();
    qvl::buildEngine (*fresh, promImages, currentSampleRate, readRawParameters(), latchedMemory.load());
    latency = fresh->latency;

    {
        const juce::SpinLock::ScopedLockType lock (engineLock);
        engine.swap (fresh);
    }

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}
