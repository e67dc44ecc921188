/*
 * Works out a window scale for Linux desktops: a whole-number GDK_SCALE wins, otherwise the
 * Xft.dpi resource is divided by 96, and the result is never below 1.
 */
#include "panel/screen_scale.h"

namespace qvl::panel
{
namespace
{
constexpr double standardDpi = 96.0;

// The resource database is lines of "name:<tabs or spaces>value".
double xftDpi (const juce::String& xResources)
{
    for (const auto& line : juce::StringArray::fromLines (xResources))
        if (line.upToFirstOccurrenceOf (":", false, false).trim() == "Xft.dpi")
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
    return 0.0;
}
} // namespace

double screenScale (const char* gdkScale, const juce::String& xResources)
{
    if (gdkScale != nullptr)
    {
        const auto text = juce::String (gdkScale).trim();
        // Text such as "2.5" or "-1" fails this check and falls through to Xft.dpi; 144 dpi gives
        // 1.5.
        if (text.containsOnly ("0123456789") && text.getIntValue() >= 1)
            return text.getIntValue();
    }
    return juce::jmax (1.0, xftDpi (xResources) / standardDpi);
}
} // namespace qvl::panel
