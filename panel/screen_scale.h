#pragma once

#include <juce_core/juce_core.h>

namespace qvl::panel
{
/** How much larger than usual a screen wants its windows: GDK_SCALE when it
    is a whole number of 1 or more, otherwise the Xft.dpi X resource over 96,
    otherwise 1. Never below 1. */
double screenScale (const char* gdkScale, const juce::String& xResources);
} // namespace qvl::panel
