#pragma once

// One PROM image file, from disk or from an archive: which socket it belongs to
// and the image it holds.

#include "engine/prom_sockets.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace qvl
{
struct ParsedPromImage
{
    int slot;
    PromImage image;  // exactly the socket's size
};

/** The name as text that is safe to walk character by character. JUCE takes
    any bytes as UTF-8 (ZIP entry names written in a code page too) and walks a
    malformed sequence past the end of the text; a name that is not UTF-8 is read
    one character per byte instead. */
juce::String walkableName (const juce::String& name);

/** Recognises the socket of a file from its name (or, failing that, its length),
    decodes the bytes as a raw image or an "Address:" text dump, and appends one
    line for the user to report. Reads nothing but its arguments. */
std::optional<ParsedPromImage> parsePromImage (const juce::String& name, const void* bytes,
                                               std::size_t length, juce::String& report);
} // namespace qvl
