/*
 * Tests parsePromImage, which takes a file name and its bytes, chooses the PROM socket the file
 * belongs to, and returns the image for that socket or nothing, appending one report line either
 * way. The socket comes from the first valid IC reference in the part of the name after its last
 * slash, and otherwise from the image length. Text holding "Address: n [bits]" lines is read as a
 * dump in which each line sets one word. The helpers build raw images, dumps of IC81's 32 words
 * and the expected report lines.
 */
#include "proms/prom_image_parser.h"
#include "tests/processor/prom_test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace qvl
{
namespace
{
using test::bytesOf;
using test::patternImage;

// Slot expected for a name and length that the parser refuses.
constexpr int noSlot = -1;
// Tail of the refusal line; the parser writes the file name followed by this text.
const juce::String notOneOf = ": not one of IC3 IC4 IC72-IC76 IC77 IC81 IC101 (name the file after its socket)\n";

struct Parse
{
    // Empty when the parser refuses the file; the report still gets its line.
    std::optional<ParsedPromImage> result;
    juce::String report;
};

Parse parse (const juce::String& name, const PromImage& bytes)
{
    Parse p;
    // The report starts empty here, so after the call it holds only the parser's own line.
    p.result = parsePromImage (name, bytes.data(), bytes.size(), p.report);
    return p;
}

// One dump line: the eight bits of word, bit 0 first, as the dump tools write them.
std::string dumpLine (long address, int word)
{
    std::string line = "Address: " + std::to_string (address) + "  Data: [";
    for (int bit = 0; bit < 8; ++bit)
        line += std::string (bit > 0 ? ", " : "") + ((word >> bit) & 1 ? "1" : "0");
    return line + "]\n";
}

/** A dump of IC81 (32 words) with word k = 3k + 1, for the given addresses. */
std::string ic81Dump (int first = 0, int last = 31)
{
    // A heading line without a marker comes first, and the parser must pass over it.
    std::string text = "IC81 read 2024\n";
    for (int address = first; address <= last; ++address)
        text += dumpLine (address, (3 * address + 1) & 0xFF);
    return text;
}

PromImage ic81Words()
{
    // The same words as ic81Dump, as raw bytes, for comparison with a parsed dump.
    PromImage image (32);
    for (int k = 0; k < 32; ++k)
        image[(std::size_t) k] = (std::uint8_t) (3 * k + 1);
    return image;
}

TEST (PromParserSocket, NameThenLengthChoosesTheSocket)
{
    struct Case { const char* name; std::size_t length; int slot; };
    const Case cases[] {
        { "IC72.bin", 256, slotIC72 },
        { "ic72.rom", 256, slotIC72 },
        { "72.txt", 256, slotIC72 },
        { "prom_IC72", 256, slotIC72 },
        { "I72", 256, slotIC72 },
        { "3.bin", 256, slotIC3 },
        { "3_IC74.txt", 256, slotIC74 },       // a reference beats the leading number
        { "I3C72", 256, slotIC3 },             // the first valid reference wins
        { "PIC72_ic73.bin", 256, slotIC73 },   // "PIC" is no reference, "_ic73" is
        { "sets/v2/IC76.bin", 256, slotIC76 },
        { "C:\\dumps\\ic4.bin", 256, slotIC4 },
        { "ic101-rate.bin", 4096, slotIC101 },
        { "PROMIC72", 256, noSlot },           // a letter before the I: no reference, and 256 is no optional size
        { "MIC72", 256, noSlot },
        { "MIC72", 32, slotIC81 },
        { "IC5.bin", 256, noSlot },            // socket 5 does not exist, so the length decides
        { "IC5.bin", 4096, slotIC101 },
        { "IC5_IC72.bin", 256, noSlot },       // IC5 is the first reference even though it names no socket
        { "display.bin", 8192, slotIC77 },
        { "display.bin", 8000, noSlot },
        { "I", 32, slotIC81 },
        { "IC", 256, noSlot },
        { "IC99999999999999999999999.bin", 32, slotIC81 },
        { "IC72/notes", 32, slotIC81 },        // only the part after the last slash counts
    };

    for (const auto& c : cases)
    {
        // Any image serves for a name the parser refuses, so the IC72 pattern is used; the parser
        // sees the length set below.
        const int sizeSlot = c.slot == noSlot ? slotIC72 : c.slot;
        auto bytes = patternImage (sizeSlot);
        // Padding with 0x55 or truncating gives the wanted length; "MIC72" at 32 bytes, for
        // example, is taken by length as IC81.
        bytes.resize (c.length, 0x55);
        const auto p = parse (c.name, bytes);

        if (c.slot == noSlot)
        {
            EXPECT_FALSE (p.result.has_value()) << c.name;
            EXPECT_EQ (p.report, c.name + notOneOf) << c.name;
            continue;
        }

        ASSERT_TRUE (p.result.has_value()) << c.name << ": " << p.report;
        EXPECT_EQ (p.result->slot, c.slot) << c.name;
        EXPECT_EQ (p.result->image, bytes) << c.name;
        EXPECT_EQ (p.report, test::successLine (c.name, c.slot)) << c.name;
    }
}

// Letters and case are Unicode's for names in UTF-8; a name in another encoding
// is read one character per byte, where only ASCII letters count.
TEST (PromParserSocket, UnicodeLettersAndCaseCountInUtf8Names)
{
    struct Case { const char* what; juce::String name; int slot; };
    const Case cases[] {
        { "an accented letter before the I", juce::String::fromUTF8 ("\xC3\x89IC72.bin"), noSlot },
        { "a Greek letter before the I", juce::String::fromUTF8 ("\xCE\xB2ic72.bin"), noSlot },
        { "a dotless i, whose upper case is I", juce::String::fromUTF8 ("\xC4\xB1" "c72.bin"), slotIC72 },
        { "a sign that is no letter", juce::String::fromUTF8 ("\xE2\x84\x96IC74.bin"), slotIC74 },
        { "Latin-1 bytes, not UTF-8", juce::String (juce::CharPointer_UTF8 ("\xC9IC73.bin")), slotIC73 },
        // Copied byte for byte, as names from disks and archives are: JUCE's
        // decoding would stop at the overlong zero.
        { "an overlong zero, not UTF-8", juce::String::fromUTF8 ("\xE0\x80\x80IC73.bin", 11), slotIC73 },
        { "an encoded surrogate, not UTF-8", juce::String::fromUTF8 ("\xED\xA0\x80IC73.bin", 11), slotIC73 },
    };

    for (const auto& c : cases)
    {
        // Every name gets the 256-byte IC72 pattern, and 256 bytes chooses no socket by length, so
        // a name without a usable reference is refused.
        const auto p = parse (c.name, patternImage (slotIC72));
        EXPECT_EQ (p.result.has_value() ? p.result->slot : noSlot, c.slot) << c.what << ": " << p.report;
        // Whatever the encoding of the name, the report must hold exactly one line break, so that
        // the line is not cut short.
        EXPECT_EQ (p.report.retainCharacters ("\n"), "\n") << c.what << ": the report line reads to its end";
    }
}

TEST (PromParserRaw, WrongLengthWithoutMarkersGivesTheSizeLine)
{
    struct Case { const char* name; std::size_t length; const char* line; };
    const Case cases[] {
        { "IC72.bin", 300, "IC72.bin: size 300 bytes, expected 256\n" },
        { "IC3.bin", 255, "IC3.bin: size 255 bytes, expected 256\n" },
        { "IC77.bin", 4096, "IC77.bin: size 4096 bytes, expected 8192\n" },
        { "ic4.rom", 0, "ic4.rom: size 0 bytes, expected 256\n" },
    };

    for (const auto& c : cases)
    {
        // Without Address markers the bytes are a raw image, so only the length is checked against
        // the socket's size.
        const auto p = parse (c.name, PromImage (c.length, 0x31));
        EXPECT_FALSE (p.result.has_value()) << c.name;
        EXPECT_EQ (p.report, c.line);
    }
}

TEST (PromParserRaw, ReportAppendsToWhatIsThere)
{
    juce::String report ("earlier line\n");
    const auto image = patternImage (slotIC3);
    ASSERT_TRUE (parsePromImage ("IC3.bin", image.data(), image.size(), report).has_value());
    // The parser adds its line after the text already there and keeps the earlier line.
    EXPECT_EQ (report, "earlier line\nIC3.bin -> IC3 reverb (high)\n");
}

TEST (PromParserDump, CompleteDumpGivesTheImage)
{
    const auto p = parse ("ic81.txt", bytesOf (ic81Dump()));
    ASSERT_TRUE (p.result.has_value()) << p.report;
    EXPECT_EQ (p.result->slot, slotIC81);
    // The heading line is skipped, and each address from 0 to 31 supplies its word.
    EXPECT_EQ (p.result->image, ic81Words());
    EXPECT_EQ (p.report, "ic81.txt -> IC81 BCD->binary\n");
}

// Each case edits a complete IC81 dump; the word at the given address must come out as expected.
TEST (PromParserDump, GroupsGiveBitsLeastSignificantFirst)
{
    struct Case { const char* name; std::string extra; int address; int word; };
    // Bit order gives 13 = 1 + 4 + 8, a lone bit 7 gives 128, and the bits across line breaks give
    // 1 + 2 + 128 = 131. After two markers the bits go to address 7, the first, as 3. An
    // unreadable address stops reading, so address 2 keeps its dump word 3 × 2 + 1 = 7, and
    // without a bracket or a closing one address 5 keeps 16.
    const Case cases[] {
        { "bit order", "Address: 4 [1,0,1,1,0,0,0,0]", 4, 13 },
        { "first digit of a group", "Address: 4 [10 01 3 2 11 0 0 0]", 4, 0b00010101 },
        { "groups after the eighth", "Address: 4 [1 0 1 1 0 0 0 0 1 1 1 1]", 4, 13 },
        { "any separators", "Address: 4 [x1y0-1/1.0;0 0_0!]", 4, 13 },
        { "later line replaces", "Address: 4 [1 1 1 1 1 1 1 1]\nAddress: 4 [0 1 0 0 0 0 0 0]", 4, 2 },
        { "sign and white space", "Address:\t +9 [0 0 0 0 0 0 0 1]", 9, 128 },
        { "across line breaks", "Address:\n  6\nbits\n[1\n1,\n0 0\n0\n0 0 1\n]", 6, 131 },
        { "bracket after another marker", "Address: 7 Address: 8 [1 1 0 0 0 0 0 0]", 7, 3 },
        { "unreadable address ends the dump", "Address: ? [1 1 1 1 1 1 1 1]\nAddress: 2 [1 1 1 1 1 1 1 1]", 2, 7 },
        { "marker without a bracket", "Address: 5", 5, 16 },
        { "bracket never closed", "Address: 5 [1 1 1 1 1 1 1 1", 5, 16 },
    };

    for (const auto& c : cases)
    {
        // Each extra text follows a full dump, so all 32 addresses are present and only the edited
        // one should differ.
        const auto p = parse ("IC81.txt", bytesOf (ic81Dump() + c.extra));
        ASSERT_TRUE (p.result.has_value()) << c.name << ": " << p.report;
        auto expected = ic81Words();
        expected[(std::size_t) c.address] = (std::uint8_t) c.word;
        EXPECT_EQ (p.result->image, expected) << c.name;
    }
}

juce::String sizeLine (const std::string& text)
{
    // When no marker can be used the text is taken as a raw image, so the refusal gives its byte
    // count against IC81's 32.
    return "IC81.txt: size " + juce::String ((int) text.size()) + " bytes, expected 32\n";
}

TEST (PromParserDump, FailuresGiveTheirLines)
{
    const juce::String malformed = "IC81.txt: malformed line in text dump\n";
    const std::string noMarkers (40, '1');
    // An unreadable first address leaves the whole text unread as a dump, unlike one that comes
    // after valid lines, so the size line appears; a lower-case "address:" is no marker either.
    const std::string firstAddressUnreadable = "Address: -x [0 0 0 0 0 0 0 0]\n" + ic81Dump();
    const std::string markerInLowerCase = "address: 0 [0 0 0 0 0 0 0 0]";

    struct Case { const char* name; std::string text; juce::String line; };
    const Case cases[] {
        { "last address missing", ic81Dump (0, 30), "IC81.txt: text dump is missing address 31\n" },
        { "lowest missing address", ic81Dump (0, 6) + ic81Dump (9, 31), "IC81.txt: text dump is missing address 7\n" },
        { "address at the size", ic81Dump() + dumpLine (32, 1), malformed },
        { "negative address", dumpLine (-1, 1) + ic81Dump(), malformed },
        { "huge address", ic81Dump() + "Address: 99999999999999999999 [0 0 0 0 0 0 0 0]", malformed },
        { "seven groups", ic81Dump() + "Address: 3 [1 0 1 1 0 0 0]", malformed },
        { "no markers", noMarkers, sizeLine (noMarkers) },
        { "first address unreadable", firstAddressUnreadable, sizeLine (firstAddressUnreadable) },
        { "marker in lower case", markerInLowerCase, sizeLine (markerInLowerCase) },
    };

    for (const auto& c : cases)
    {
        const auto p = parse ("IC81.txt", bytesOf (c.text));
        EXPECT_FALSE (p.result.has_value()) << c.name;
        EXPECT_EQ (p.report, c.line) << c.name;
    }
}
} // namespace
} // namespace qvl
