#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// --set NAME=VALUE: finds a parameter by ID or name and sets it through the
// parameter's own text reading, after checking that the text is one of its
// values.

namespace qvl::render
{
/** Sets one parameter from "NAME=VALUE", or fails naming what is wrong. */
juce::Result applySetting (juce::AudioProcessor& processor, const juce::String& assignment);

/** One line per parameter: name, ID and the values it takes. */
juce::String parameterTable (juce::AudioProcessor& processor);
} // namespace qvl::render
