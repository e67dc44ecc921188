/*
 * Builds the panel's one-line PROM status. If a required socket is empty, the line names the empty
 * sockets. Otherwise it gives a fingerprint of the required images, a count of images present and,
 * when the control PROMs do not compile or fail the sequence check, a warning. The fingerprint is
 * a 32-bit FNV-1a hash of each image's bytes, with the per-image hashes folded in slot order by a
 * second FNV-1a pass.
 */
#include "proms/prom_status.h"

#include "engine/engine.h"

namespace qvl
{
namespace
{
constexpr std::uint32_t fnvOffsetBasis = 0x811c9dc5;
constexpr std::uint32_t fnvPrime = 16777619;

std::uint32_t fnvStep (std::uint32_t hash, std::uint32_t value)
{
    // One FNV-1a step, xor then multiply. In promSetHash the value folded in is a whole 32-bit
    // image hash rather than a byte.
    return (hash ^ value) * fnvPrime;  // unsigned arithmetic wraps modulo 2^32
}

std::uint32_t imageHash (const PromImage& image)
{
    auto hash = fnvOffsetBasis;
    for (auto byte : image)
        hash = fnvStep (hash, byte);
    return hash;
}

bool controlSequencePlausible (const PromSet& images)
{
    ControlProgram program;
    // Only the first five images of the set are compiled, and checkSequence runs only when
    // compiling succeeds.
    return compileControlProms (program, std::span<const PromImage, 5> (images.data(), 5))
           && checkSequence (program);
}
} // namespace

std::uint32_t promSetHash (const PromSet& images)
{
    auto hash = fnvOffsetBasis;
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        hash = fnvStep (hash, imageHash (images[(std::size_t) slot]));
    return hash;
}

int presentImageCount (const PromSet& images)
{
    int count = 0;
    for (int slot = 0; slot < socketCount; ++slot)
        if (imagePresent (images, slot))
            ++count;
    return count;
}

juce::String missingRequiredLabels (const PromSet& images)
{
    juce::StringArray labels;
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        if (! imagePresent (images, slot))
            labels.add (promSockets[(std::size_t) slot].label);
    return labels.joinIntoString (", ");
}

juce::String promStatusText (const PromSet& images)
{
    if (! requiredImagesPresent (images))
        return "missing PROM: " + missingRequiredLabels (images) + "  (direct path only)";

    // The hash is widened to int64 so it prints as unsigned hex, then padded to eight digits: a
    // hash of 0xab12cd prints as 00ab12cd.
    return "PROMs loaded  set " + juce::String::toHexString ((juce::int64) promSetHash (images)).paddedLeft ('0', 8)
           + "  (" + juce::String (presentImageCount (images)) + " of " + juce::String (socketCount) + " images)"
           + (controlSequencePlausible (images) ? "" : "  control PROMs: unexpected sequence");
}
} // namespace qvl
