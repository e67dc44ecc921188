/*
 * Parameter ID strings taken from the engine's parameter table: one named constant for each fixed
 * parameter, plus functions that return the per-tap IDs. forKey builds each constant once, during
 * static initialisation.
 */
#pragma once

#include "engine/parameter_table.h"

#include <juce_core/juce_core.h>

// Parameter IDs as the framework's strings, read from the parameter table.
// Tap IDs are looked up by the tap number 1..8.
namespace qvl::ids
{
/** The ID of a raw index or keyDelayMemory. */
inline juce::String forKey (int key)
{
    const auto id = parameterSpec (key).id;
    // id is a string_view, so its length bounds the copy.
    return juce::String (id.data(), id.size());
}

inline const juce::String echoTime = forKey (rawEchoTime);
inline const juce::String slidePosition = forKey (rawSlidePosition);
inline const juce::String autoSlide = forKey (rawAutoSlide);
inline const juce::String autoLimit = forKey (rawAutoLimit);
inline const juce::String autoRate = forKey (rawAutoRate);
inline const juce::String delayMode = forKey (rawDelayMode);
inline const juce::String reverbMode = forKey (rawReverbMode);
inline const juce::String echoMode = forKey (rawEchoMode);
inline const juce::String reverbMemory = forKey (rawReverbMemory);
inline const juce::String delayMemory = forKey (keyDelayMemory);
inline const juce::String inputLevel = forKey (rawInputLevel);
inline const juce::String feedback = forKey (rawFeedback);
inline const juce::String hfResponse = forKey (rawHfResponse);
inline const juce::String lfResponse = forKey (rawLfResponse);
inline const juce::String bypassLevel = forKey (rawBypassLevel);
inline const juce::String bypass = forKey (rawFootswitch);
inline const juce::String compander = forKey (rawCompander);
inline const juce::String timeEdits = forKey (rawTimeEdits);
inline const juce::String outputTrim = forKey (rawOutputTrim);

// Tap numbers map onto consecutive table entries, e.g. tap 3 gives rawTapTime1 + 2.
inline juce::String tapTime (int tap)   { return forKey (rawTapTime1 + tap - 1); }
inline juce::String tapLevel (int tap)  { return forKey (rawTapLevel1 + tap - 1); }
inline juce::String tapOutput (int tap) { return forKey (rawTapOutput1 + tap - 1); }
} // namespace qvl::ids
