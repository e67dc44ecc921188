#pragma once

#include <juce_core/juce_core.h>

// Value texts of the float and int parameters. The maximum length a host asks
// for is ignored: the whole text is always returned.
namespace qvl
{
juce::String timeText (float ms, int maximumLength);
juce::String gainText (float position, int maximumLength);
juce::String slideText (float ms, int maximumLength);
juce::String rateText (float rate, int maximumLength);
juce::String memoryText (int memory, int maximumLength);
juce::String levelDbText (float db, int maximumLength);
juce::String trimDbText (float db, int maximumLength);

/** Text typed for a float parameter: its leading number, as the framework reads
    it; text whose number is not a number ("nan") reads as text without one, 0. */
float numberFromText (const juce::String& text);
} // namespace qvl
