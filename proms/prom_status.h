#pragma once

// The one-line status of a PROM set shown on the panel and kept in saved states.

#include "engine/prom_sockets.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qvl
{
/** FNV-1a fingerprint of the seven required images: each image hashed on its
    own, then the seven hashes folded together in slot order. */
std::uint32_t promSetHash (const PromSet& images);

/** Present images: the seven required ones plus each optional one of the right size. */
int presentImageCount (const PromSet& images);

/** Labels of the required sockets without an image, in slot order, joined by ", ". */
juce::String missingRequiredLabels (const PromSet& images);

juce::String promStatusText (const PromSet& images);
} // namespace qvl
