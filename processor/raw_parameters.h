#pragma once

#include <juce_core/juce_core.h>

namespace qvl
{
/** Parameter ID of each entry of RawParameters, in the engine's order. */
juce::String rawParameterId (int rawIndex);
} // namespace qvl
