/*
 * Turns parameter values into the texts hosts and the panel show, and typed text back into a
 * number. Every text function ignores the maximum length and builds its text from the small
 * formatting helpers in the unnamed namespace.
 */
#include "params/value_texts.h"

#include <cmath>

namespace qvl
{
namespace
{
    juce::String fixed (float x, int decimals)
    {
        return juce::String ((double) x, decimals);
    }

    juce::String plusSign (float x)
    {
        return x > 0.0f ? "+" : "";
    }

    // Three decimals below 100, two from there on (the display has five digits).
    juce::String adaptiveMs (float ms)
    {
        return fixed (ms, ms < 100.0f ? 3 : 2) + " ms";
    }
} // namespace

juce::String timeText (float ms, int)     { return adaptiveMs (ms); }
juce::String gainText (float position, int) { return fixed (position, 1); }
juce::String slideText (float ms, int)    { return plusSign (ms) + adaptiveMs (ms); }
// Rounds to the nearest whole number, halves away from zero: 2.5 reads "3".
juce::String rateText (float rate, int)   { return juce::String ((long long) std::llround (rate)); }
juce::String memoryText (int memory, int) { return juce::String (memory).paddedLeft ('0', 2); }
juce::String trimDbText (float db, int)   { return plusSign (db) + fixed (db, 1) + " dB"; }

float numberFromText (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

juce::String levelDbText (float db, int maximumLength)
{
    // At -60 dB or below the level reads "off"; above it, it reads like a trim, so 6.0 gives "+6.0
    // dB".
    return db <= -60.0f ? juce::String ("off") : trimDbText (db, maximumLength);
}
} // namespace qvl
