#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace qvl::test
{
/** A new, empty folder in the system temp folder, named from prefix and made
    in one step (mkdtemp): test processes that ctest runs side by side never
    pick the same one, as a look for a free name followed by a create can. */
inline juce::File makeUniqueTempFolder (const juce::String& prefix)
{
    auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (path.data()) == nullptr)
        throw std::runtime_error ("cannot make a temporary folder " + path);
    return juce::File (path);
}
} // namespace qvl::test
