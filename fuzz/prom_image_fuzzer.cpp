#include "fuzz/fuzz_support.h"
#include "proms/prom_image_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// One PROM image file. The input is its name up to the first line feed (when
// one comes within 256 bytes; otherwise the name is empty), then its bytes. The
// name may be any bytes, as names from disks and archives are.

namespace
{
using namespace qvl;

int lineCount (const juce::String& text)
{
    return text.retainCharacters ("\n").length();
}

bool sameResult (const std::optional<ParsedPromImage>& a, const std::optional<ParsedPromImage>& b)
{
    return a.has_value() == b.has_value() && (! a || (a->slot == b->slot && a->image == b->image));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::tolerateInvalidUtf8 (fuzz::initialise());
    std::atexit (fuzz::shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const auto* searchEnd = text + std::min<std::size_t> (size, 256);
    const auto* newline = std::find (text, searchEnd, '\n');
    const bool named = newline != searchEnd;
    const auto name = named ? fuzz::nameFromBytes (text, (std::size_t) (newline - text)) : juce::String();
    const auto* bytes = named ? newline + 1 : text;
    const auto length = size - (std::size_t) (bytes - text);

    const juce::String earlier = "earlier line\n";
    auto report = earlier;
    const auto parsed = parsePromImage (name, bytes, length, report);

    fuzz::require (report.startsWith (earlier) && report.endsWithChar ('\n') && lineCount (report) == 2,
                   "the parser appends exactly one line to the report");
    fuzz::require (juce::CharPointer_UTF8::isValidString (report.toRawUTF8(), (int) report.getNumBytesAsUTF8()),
                   "the report is UTF-8 text");

    if (parsed)
    {
        fuzz::require (parsed->slot >= 0 && parsed->slot < socketCount, "an accepted image names a socket");
        const auto& socket = promSockets[(std::size_t) parsed->slot];
        fuzz::require (parsed->image.size() == socket.size, "an accepted image has its socket's exact size");
        fuzz::require (report.endsWith (juce::String (" -> ") + socket.label + "\n"), "the report names the socket");

        // The accepted image, written raw under its socket's name, reads back the same.
        juce::String rawReport;
        const auto raw = parsePromImage ("IC" + juce::String (socket.number) + ".bin",
                                         parsed->image.data(), parsed->image.size(), rawReport);
        fuzz::require (sameResult (raw, parsed), "a raw image of the socket's size round-trips");
    }

    // It reads nothing but its arguments.
    auto secondReport = earlier;
    const auto second = parsePromImage (name, bytes, length, secondReport);
    fuzz::require (sameResult (second, parsed) && secondReport == report, "the same input gives the same answer");
    return 0;
}
