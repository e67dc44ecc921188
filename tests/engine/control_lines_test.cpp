#include "engine/control_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

// docs/prom-format.md lists the control-line map for readers; it must say what
// the engine's table says: the same bits of the same chips, at the same levels.

namespace qvl
{
namespace
{
struct DocumentedRow
{
    std::set<int> bits;
    Active active;
    std::string text;
};

Active documentedLevel (const std::string& text)
{
    const std::pair<const char*, Active> levels[] {
        { "(falling edge", Active::falling }, { "(rising edge", Active::rising }, { "(low", Active::low }, { "(high", Active::high },
    };
    for (const auto& [marker, active] : levels)
        if (text.find (marker) != std::string::npos)
            return active;
    return Active::data;
}

std::set<int> bitsOf (const std::string& text)
{
    std::set<int> bits;
    std::smatch range;
    if (std::regex_match (text, range, std::regex (R"((\d)-(\d))")))
    {
        for (int bit = std::stoi (range[1]); bit <= std::stoi (range[2]); ++bit)
            bits.insert (bit);
        return bits;
    }
    const std::regex digit (R"(\d)");
    for (std::sregex_iterator it (text.begin(), text.end(), digit), end; it != end; ++it)
        bits.insert (std::stoi (it->str()));
    return bits;
}

/** The rows "| IC7x | bits | operation |" of the page's control bit table, by chip. */
std::multimap<int, DocumentedRow> documentedControlBits()
{
    std::ifstream page (QVL_SOURCE_DIR "/docs/prom-format.md");
    const std::regex row (R"(^\| IC7([2-6]) \| ([0-9, -]+) \| (.*) \|\s*$)");
    std::multimap<int, DocumentedRow> rows;

    for (std::string line; std::getline (page, line);)
        if (std::smatch m; std::regex_match (line, m, row))
            rows.insert ({ std::stoi (m[1]) - 2, { bitsOf (m[2]), documentedLevel (m[3]), line } });

    return rows;
}
} // namespace

TEST (ControlLines, TheFormatPageDocumentsEveryLineAtItsLevel)
{
    const auto rows = documentedControlBits();
    ASSERT_GE (rows.size(), 20u) << "the control bit table of docs/prom-format.md was not found";

    for (const auto& entry : controlLines)
    {
        std::set<int> field;
        for (int bit = entry.bit; bit < entry.bit + entry.width; ++bit)
            field.insert (bit);

        const auto [first, last] = rows.equal_range (entry.chip);
        int matching = 0;
        for (auto it = first; it != last; ++it)
            if (std::includes (it->second.bits.begin(), it->second.bits.end(), field.begin(), field.end()))
            {
                ++matching;
                EXPECT_EQ ((int) it->second.active, (int) entry.active) << it->second.text;
            }
        EXPECT_EQ (matching, 1) << "IC7" << entry.chip + 2 << " bit " << entry.bit << ": one row of the page must hold it";
    }

    for (const auto& [chip, documented] : rows)
        for (const int bit : documented.bits)
            EXPECT_EQ ((unusedControlBits()[(std::size_t) chip] >> bit) & 1, 0)
                << documented.text << ": bit " << bit << " drives no line of the engine's table";
}

// The images of an unprogrammed step: every line at rest, so that a step no
// one programmed does nothing but a bus transfer without a driver.
TEST (ControlLines, RestingWordHoldsEveryLineAtRest)
{
    const ControlWord resting { restingControlWord() };
    for (const auto& entry : controlLines)
    {
        if (entry.active == Active::data)
            EXPECT_EQ (resting.field (entry.line), 0) << (int) entry.line;
        else
            EXPECT_NE (resting.level (entry.line), activeLevel (entry.line)) << (int) entry.line;
    }
}
} // namespace qvl
