/*
 * Turns plan operations into readable lines: each code picks a format string, and its {a}, {b} and
 * {c} fields are replaced by the operation's arguments. A whole plan prints as four paths, each
 * headed by its operation count and whether it latches before the switch. Each operation is tagged
 * with the range of source operations it stands for, taken from sourceEnds, which holds for each
 * operation one past the last source operation it covers.
 */
#include "engine/execution_plan.h"

#include <algorithm>
#include <array>
#include <string_view>

// Plan operations as text, for tests that show what ran. A joined operation
// lists its parts in the order it runs them.

namespace qvl
{
namespace
{
// {a}, {b} and {c} stand for the operation's arguments.
constexpr std::array<std::string_view, planCodeCount> formats {
    "END",
    "FRAME base+1",
    "CONVERT",
    "BUS counter",
    "BUS page[{a}]",
    "BUS reverb[{a}]",
    "OPD base",
    "OPD counter",
    "PAGE WRITE bus->page[{a}]",
    "ADDR CLEAR",
    "ADDR ADD",
    "ADDR ADD if auto slide",
    "ZERO TEST",
    "LIMIT COMPARE",
    "DRAM write",
    "DRAM read ->DAC1",
    "DRAM read ->DAC2",
    "LATCH bus->latch[{a}]",
    "DEMUX DAC1 ch{a}",
    "DEMUX DAC2 ch{a}",
    "COUNT load",
    "COUNT load if zero",
    "COUNT down",
    "COUNT slide step",
    "MODE LATCH",
    "BUS page[{a}], OPD counter, LATCH [{b}], DRAM read ->DAC1, COUNT load",
    "BUS page[{a}], OPD counter, LATCH [{b}], DRAM read ->DAC2, COUNT load",
    "BUS page[{a}], OPD counter, DRAM read ->DAC1, COUNT load",
    "BUS page[{a}], OPD counter, DRAM read ->DAC2, COUNT load",
    "BUS reverb[{a}], OPD counter, DRAM read ->DAC1, COUNT load",
    "BUS reverb[{a}], OPD counter, DRAM read ->DAC2, COUNT load",
    "OPD counter, DRAM read ->DAC1",
    "OPD counter, DRAM read ->DAC2",
    "BUS page[{a}], COUNT load",
    "BUS page[{a}], LATCH [{b}]",
    "BUS counter, PAGE WRITE bus->page[{a}]",
    "DEMUX DAC1 ch{a}, DEMUX DAC2 ch{b}",
    "DEMUX DAC1 ch0, DEMUX DAC2 ch0, ... DEMUX DAC1 ch7, DEMUX DAC2 ch7",
};
// The array's size is fixed by planCodeCount, so an entry left out would be an empty view; this
// check makes that fail at compile time instead.
static_assert (std::none_of (formats.begin(), formats.end(), [] (std::string_view f) { return f.empty(); }),
               "every plan code has its text");

// Widens to at least width with spaces and never cuts longer text.
std::string pad (std::string text, std::size_t width)
{
    text.resize (std::max (text.size(), width), ' ');
    return text;
}
} // namespace

std::string describe (const PlanOp& op)
{
    // Codes past the table print as a bare number instead of indexing past its end.
    if (op.code >= planCodeCount)
        return "PLAN " + std::to_string (op.code);

    const auto format = formats[op.code];
    const std::array<int, 3> arguments { op.a, op.b, op.c };
    std::string text;

    for (std::size_t i = 0; i < format.size(); ++i)
    {
        const auto close = format.find ('}', i);
        // A '{' with no '}' after it is copied as plain text.
        if (format[i] != '{' || close == std::string_view::npos)
        {
            text += format[i];
            continue;
        }

        const auto field = format.substr (i + 1, close - i - 1);
        // The field's last letter picks the argument: 'a' is 0, 'b' is 1, 'c' is 2, so "{b}"
        // prints op.b.
        text += std::to_string (arguments[(std::size_t) (field.back() - 'a')]);
        i = close;
    }

    return text;
}

std::string describePath (const ExecutionPlan& plan, int path, std::size_t first, std::size_t last)
{
    const auto& ops = plan.paths[(std::size_t) path];
    const auto& ends = plan.sourceEnds[(std::size_t) path];
    std::string text;

    for (auto i = first; i <= std::min (last, ops.size() - 1); ++i)
    {
        // An operation starts where the previous one ended; with ends {3, 5}, operation 1 shows
        // "ops 3-4". When two ends are equal, the min keeps begin no greater than the end shown.
        const int begin = std::min (i == 0 ? 0 : ends[i - 1], ends[i] - 1);
        // END stands for no source operations, so its source column stays blank.
        const auto sources = ops[i].code == planEnd ? std::string() : "ops " + std::to_string (begin) + "-" + std::to_string (ends[i] - 1);
        text += pad (std::to_string (i), 5) + pad (sources, 12) + describe (ops[i]) + "\n";
    }

    return text;
}

std::string describe (const ExecutionPlan& plan)
{
    std::string text;

    for (int path = 0; path < 4; ++path)
    {
        // The path number is before * 2 + after, so path 2 prints "1->0", and the latch flag is
        // read for the before mode. The count leaves out the closing END.
        text += "path " + std::to_string (path >> 1) + "->" + std::to_string (path & 1) + ": "
                + std::to_string (plan.paths[(std::size_t) path].size() - 1) + " ops"
                + (plan.latchesBeforeSwitch[(std::size_t) (path >> 1)] ? ", latches before the switch" : "") + "\n";
        text += describePath (plan, path, 0, plan.paths[(std::size_t) path].size() - 1);
    }

    return text;
}
} // namespace qvl
