#include "proms/prom_image_parser.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qvl
{
namespace
{
constexpr long numberCeiling = 1000000;  // above every socket number and address; a long run of digits stops here
constexpr std::string_view addressMarker { "Address:" };
constexpr int bitsPerWord = 8;

bool isDigit (char32_t c) { return c >= U'0' && c <= U'9'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <typename Text>
long digitRun (const Text& text, std::size_t start)
{
    long value = 0;
    for (auto i = start; i < text.size() && isDigit (text[i]); ++i)
        value = std::min (value * 10 + (long) (text[i] - '0'), numberCeiling);
    return value;
}

//==============================================================================
// Socket recognition

// UTF-8 as RFC 3629 defines it: no overlong forms, surrogates or code points past
// U+10FFFF. JUCE's own check lets an overlong zero (C0 80, E0 80 80) through,
// and its decoding then ends the name there.
bool strictlyUtf8 (const unsigned char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const unsigned char lead = text[i];
        int continuations = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
        if (lead < 0x80)                { ++i; continue; }
        else if (lead >= 0xC2 && lead <= 0xDF) continuations = 1;
        else if (lead == 0xE0)          { continuations = 2; low = 0xA0; }
        else if (lead == 0xED)          { continuations = 2; high = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF) continuations = 2;
        else if (lead == 0xF0)          { continuations = 3; low = 0x90; }
        else if (lead == 0xF4)          { continuations = 3; high = 0x8F; }
        else if (lead >= 0xF1 && lead <= 0xF3) continuations = 3;
        else
            return false;

        if (size - i <= (std::size_t) continuations || text[i + 1] < low || text[i + 1] > high)
            return false;
        for (int k = 2; k <= continuations; ++k)
            if (text[i + (std::size_t) k] < 0x80 || text[i + (std::size_t) k] > 0xBF)
                return false;
        i += (std::size_t) continuations + 1;
    }
    return true;
}

bool readAsUtf8 (const juce::String& name)
{
    const auto* text = name.toRawUTF8();
    return strictlyUtf8 (reinterpret_cast<const unsigned char*> (text), std::strlen (text));
}

/** Letters and case as Unicode defines them, from the C library's C.UTF-8 tables,
    for names read as UTF-8; names read byte by byte know ASCII letters only. */
class NameRules
{
public:
    explicit NameRules (bool unicode)
        : locale (unicode ? unicodeLocale() : locale_t {})
    {
    }

    bool isLetter (char32_t c) const
    {
        if (locale != locale_t {})
            return iswalpha_l ((wint_t) c, locale) != 0;
        return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    }

    char32_t upper (char32_t c) const
    {
        if (locale != locale_t {})
            return (char32_t) towupper_l ((wint_t) c, locale);
        return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
    }

private:
    static locale_t unicodeLocale()
    {
        static const locale_t cUtf8 = newlocale (LC_CTYPE_MASK, "C.UTF-8", locale_t {});
        return cUtf8;
    }

    locale_t locale;
};

/** The part of a name after its last "/" or "\", upper-cased character by character. */
std::u32string upperShortName (const juce::String& name, const NameRules& rules)
{
    const auto start = juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\')) + 1;
    const auto shortName = name.substring (start);  // outlives the loop that walks its characters
    std::u32string result;
    for (auto p = shortName.getCharPointer(); ! p.isEmpty();)
        result.push_back (rules.upper ((char32_t) p.getAndAdvance()));
    return result;
}

/** The first "I" or "IC" that is followed by a digit and not preceded by a letter. */
std::optional<long> socketReference (const std::u32string& name, const NameRules& rules)
{
    for (std::size_t p = 0; p + 1 < name.size(); ++p)
    {
        if (name[p] != U'I' || (p > 0 && rules.isLetter (name[p - 1])))
            continue;

        const auto q = name[p + 1] == U'C' ? p + 2 : p + 1;
        if (q < name.size() && isDigit (name[q]))
            return digitRun (name, q);
    }
    return std::nullopt;
}

std::optional<long> socketNumber (const std::u32string& name, const NameRules& rules)
{
    if (auto reference = socketReference (name, rules))
        return reference;
    if (! name.empty() && isDigit (name[0]))
        return digitRun (name, 0);
    return std::nullopt;
}

/** The optional sockets have sizes of their own, so the length alone can place a file. */
std::optional<int> slotForLength (std::size_t length)
{
    for (int slot = requiredSocketCount; slot < socketCount; ++slot)
        if (promSockets[(std::size_t) slot].size == length)
            return slot;
    return std::nullopt;
}

std::optional<int> slotForFile (const juce::String& name, bool readAsUtf8, std::size_t length)
{
    const NameRules rules (readAsUtf8);
    if (auto number = socketNumber (upperShortName (name, rules), rules))
        if (auto slot = slotForSocket ((int) *number))
            return slot;
    return slotForLength (length);
}

//==============================================================================
// Text dumps

/** A decimal number as "%d" reads it: leading white space and a sign allowed. */
std::optional<long> readAddress (std::string_view text, std::size_t pos)
{
    while (pos < text.size() && isSpace (text[pos]))
        ++pos;

    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        ++pos;

    if (pos >= text.size() || ! isDigit (text[pos]))
        return std::nullopt;

    const auto magnitude = digitRun (text, pos);
    return negative ? -magnitude : magnitude;
}

/** Eight digit groups give bits 0..7; each group counts by the lowest bit of its first digit. */
std::optional<std::uint8_t> assembleWord (std::string_view groups)
{
    int word = 0;
    int count = 0;
    for (std::size_t i = 0; i < groups.size() && count < bitsPerWord; ++i)
    {
        if (! isDigit (groups[i]) || (i > 0 && isDigit (groups[i - 1])))
            continue;
        word |= ((groups[i] - '0') & 1) << count;
        ++count;
    }

    if (count < bitsPerWord)
        return std::nullopt;
    return (std::uint8_t) word;
}

struct DumpLine
{
    long address;
    std::size_t open, close;  // positions of "[" and "]"
};

/** The next complete marker, address and bracket pair at or after search. */
std::optional<DumpLine> nextDumpLine (std::string_view text, std::size_t search)
{
    const auto marker = text.find (addressMarker, search);
    if (marker == std::string_view::npos)
        return std::nullopt;

    const auto afterMarker = marker + addressMarker.size();
    const auto address = readAddress (text, afterMarker);
    const auto open = text.find ('[', afterMarker);
    if (! address || open == std::string_view::npos)
        return std::nullopt;

    const auto close = text.find (']', open);
    if (close == std::string_view::npos)
        return std::nullopt;
    return DumpLine { *address, open, close };
}

struct DumpScan
{
    std::vector<int> words;  // -1 where no line gave the address
    int lines = 0;
    bool malformed = false;
};

DumpScan scanDump (std::string_view text, std::size_t size)
{
    DumpScan scan { std::vector<int> (size, -1) };

    for (auto line = nextDumpLine (text, 0); line; line = nextDumpLine (text, line->close))
    {
        const auto word = assembleWord (text.substr (line->open + 1, line->close - line->open - 1));
        if (! word || line->address < 0 || line->address >= (long) size)
        {
            scan.malformed = true;
            break;
        }
        scan.words[(std::size_t) line->address] = *word;  // a later line replaces an earlier one
        ++scan.lines;
    }
    return scan;
}

std::optional<PromImage> decodeDump (std::string_view text, std::size_t size, juce::String& failure)
{
    const auto scan = scanDump (text, size);
    const auto unset = std::find (scan.words.begin(), scan.words.end(), -1);

    if (scan.malformed)
        failure = "malformed line in text dump";
    else if (scan.lines == 0)
        failure = "size " + juce::String ((juce::int64) text.size()) + " bytes, expected " + juce::String ((juce::int64) size);
    else if (unset != scan.words.end())
        failure = "text dump is missing address " + juce::String ((int) (unset - scan.words.begin()));
    else
        return PromImage (scan.words.begin(), scan.words.end());

    return std::nullopt;
}

std::optional<PromImage> decodeImage (std::string_view bytes, std::size_t size, juce::String& failure)
{
    if (bytes.size() == size)
        return PromImage (bytes.begin(), bytes.end());
    return decodeDump (bytes, size, failure);
}
} // namespace

juce::String walkableName (const juce::String& name)
{
    if (readAsUtf8 (name))
        return name;

    const auto* text = name.toRawUTF8();
    const auto size = std::strlen (text);
    juce::String bytewise;
    for (std::size_t i = 0; i < size; ++i)
        bytewise << juce::String::charToString ((juce::juce_wchar) (unsigned char) text[i]);
    return bytewise;
}

std::optional<ParsedPromImage> parsePromImage (const juce::String& anyName, const void* bytes,
                                               std::size_t length, juce::String& report)
{
    const auto name = walkableName (anyName);
    const auto slot = slotForFile (name, readAsUtf8 (anyName), length);
    if (! slot)
    {
        report << name << ": not one of " << acceptedSocketList << " (name the file after its socket)\n";
        return std::nullopt;
    }

    const auto& socket = promSockets[(std::size_t) *slot];
    juce::String failure;
    auto image = decodeImage (std::string_view (static_cast<const char*> (bytes), length), socket.size, failure);
    if (! image)
    {
        report << name << ": " << failure << "\n";
        return std::nullopt;
    }

    report << name << " -> " << socket.label << "\n";
    return ParsedPromImage { *slot, std::move (*image) };
}
} // namespace qvl
