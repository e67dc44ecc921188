/*
 * Reads the source line by line into a MicroprogramSource, appending each problem to the error
 * list and going on, so one run reports every error. parseMicroprogram strips comments, splits
 * each line into tokens and passes them to SourceParser, which dispatches on the first token. Each
 * step line gets a fresh StepParser that records its fields, rejects repeats, and at finish
 * settles the shared operand nibble and the window channel. Reverb and table lines fill their own
 * parts of the source.
 */
#include "tools/prom_assembler/prom_assembler.h"

#include <charconv>
#include <set>
#include <sstream>

// Source lines, after removing comments (";" or "#" to the end of the line):
//   h0|h1|h01 <step> <field> ...      one step of half 0, half 1 or both
//   reverb <program> <t0> ... <t7>    eight tap delays in ms, in step order
//   table IC81 decimal | table IC77 digits | table IC101 digits

namespace qvl
{
namespace
{
// Upper bound for tap times; milliseconds() rejects anything above it.
constexpr double longestTimeMs = 1638.375;  // 65535 frames

std::vector<std::string> tokensOf (const std::string& line)
{
    // Without a comment sign, find_first_of gives npos and substr keeps the whole line; >> splits
    // on any whitespace, including a trailing carriage return.
    const auto end = line.find_first_of (";#");
    std::istringstream in (line.substr (0, end));
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back (token);
    return tokens;
}

// Accepts only plain decimal digits within 0..max: "07" gives 7, while "", "-1", "+3", "3x" and
// values above max give nullopt.
std::optional<int> wholeNumber (const std::string& text, int max)
{
    int value = -1;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0 || value > max)
        return std::nullopt;
    return value;
}

// Same rule for a decimal time in ms: "125.5" passes, "-2" and "1700" fail.
std::optional<double> milliseconds (const std::string& text)
{
    double value = -1.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0.0 || value > longestTimeMs)
        return std::nullopt;
    return value;
}

/** Parses the fields of one step line into StepFields. */
class StepParser
{
public:
    StepParser (int lineNumber, std::vector<SourceError>& errorList) : errors (errorList)
    {
        fields.line = lineNumber;
    }

    void field (const std::string& token)
    {
        // Splits at the first '='; a token without one has an empty value.
        const auto equals = token.find ('=');
        const auto name = token.substr (0, equals);
        const auto value = equals == std::string::npos ? std::string() : token.substr (equals + 1);
        // Windows are keyed per DAC, so window=dac1:3 and window=dac2:3 may share a step, while
        // two window=dac1 fields count as a repeat.
        const auto key = name == "window" ? name + value.substr (0, value.find (':')) : name;

        // The key is recorded before the name is recognised, so a repeated unknown field gets
        // "given twice" the second time.
        if (! seen.insert (key).second)
            return fail ("field '" + name + "' given twice");

        // Tried in this order; the first one that knows the name handles it and returns true.
        if (! (flag (name, value) || dataField (name, value) || controlField (name, value)))
            fail ("unknown field '" + token + "'");
    }

    StepFields finish()
    {
        resolveNibble();
        // Run after resolveNibble. Because the encoder writes one channel for both windows, dac1:3
        // with dac2:3 passes and dac1:3 with dac2:4 fails.
        if (fields.window[0] >= 0 && fields.window[1] >= 0 && fields.window[0] != fields.window[1])
            fail ("both windows of one step share the channel lines: dac1:" + std::to_string (fields.window[0])
                  + " and dac2:" + std::to_string (fields.window[1]) + " differ");
        // Returned even after errors, with fields that failed left at their defaults.
        return fields;
    }

private:
    void fail (const std::string& message) { errors.push_back ({ fields.line, message }); }

    void claimNibble (int value, const std::string& by) { claims.push_back ({ value, by }); }

    // Fields without a value.
    bool flag (const std::string& name, const std::string& value)
    {
        bool* target = name == "convert" ? &fields.convert
                     : name == "clear" ? &fields.addressClear
                     : name == "zero" ? &fields.zeroTest
                     : name == "limit" ? &fields.limitCompare
                     : name == "modelatch" ? &fields.modeLatch : nullptr;
        if (target == nullptr)
            return false;
        // A value such as convert=1 is reported, yet the flag is still set.
        if (! value.empty())
            fail ("field '" + name + "' takes no value");
        *target = true;
        return true;
    }

    // Fields that move data: bus, operand register, page, latch and delay RAM.
    bool dataField (const std::string& name, const std::string& value)
    {
        // A bad store= or latch= value leaves -1, which the encoder treats as no write.
        if (name == "bus")
            busField (value);
        else if (name == "opd")
            operandField (value);
        else if (name == "store")
            fields.pageWrite = indexField (name, value, 15);
        else if (name == "latch")
            fields.latchWrite = indexField (name, value, 15);
        else if (name == "ram")
            ramField (value);
        else
            return false;
        return true;
    }

    // Fields that steer the counter, the address adder and the demultiplexer.
    bool controlField (const std::string& name, const std::string& value)
    {
        if (name == "load")
            countField (value.empty() ? CountKind::load : value == "ifzero" ? CountKind::loadIfZero : CountKind::none, name, value);
        else if (name == "count")
            countField (value == "down" ? CountKind::down : value == "slide" ? CountKind::slide
                        : value == "hold" ? CountKind::hold : CountKind::none, name, value);
        else if (name == "add")
            addField (value);
        else if (name == "window")
            windowField (value);
        else
            return false;
        return true;
    }

    int indexField (const std::string& name, const std::string& value, int max)
    {
        // A bad value returns -1 and claims no nibble; a good one claims it under the token's
        // text, which appears in conflict messages.
        const auto index = wholeNumber (value, max);
        if (! index)
        {
            fail (name + "= needs a number from 0 to " + std::to_string (max) + ", not '" + value + "'");
            return -1;
        }
        claimNibble (*index, name + "=" + value);
        return *index;
    }

    void busField (const std::string& value)
    {
        const auto colon = value.find (':');
        const auto source = value.substr (0, colon);
        const auto index = colon == std::string::npos ? std::string() : value.substr (colon + 1);

        // counter takes no index, so bus=counter:1 falls to the error. Page words run 0..15 and
        // reverb steps 0..7, and the word is also claimed as the operand nibble.
        if (source == "counter" && colon == std::string::npos)
            fields.bus = BusSource::counter;
        else if (source == "page" || source == "reverb")
        {
            const int max = source == "page" ? 15 : 7;
            const auto word = wholeNumber (index, max);
            if (! word)
                return fail ("bus=" + source + ": needs a word from 0 to " + std::to_string (max));
            fields.bus = source == "page" ? BusSource::page : BusSource::reverb;
            fields.busWord = *word;
            claimNibble (*word, "bus=" + value);
        }
        else
            fail ("bus= takes page:<word>, reverb:<step> or counter, not '" + value + "'");
    }

    void operandField (const std::string& value)
    {
        if (value == "base")
            fields.operand = OperandSource::base;
        else if (value == "counter")
            fields.operand = OperandSource::counter;
        else
            fail ("opd= takes base or counter, not '" + value + "'");
    }

    void ramField (const std::string& value)
    {
        const auto colon = value.find (':');
        const auto kind = value.substr (0, colon);
        // No colon means no DAC: ram=read gives ramDac 0, ram=write:dac2 gives 2, and :none may be
        // written out.
        const auto dac = colon == std::string::npos ? std::string ("none") : value.substr (colon + 1);
        const int dacNumber = dac == "dac1" ? 1 : dac == "dac2" ? 2 : dac == "none" ? 0 : -1;

        if ((kind != "read" && kind != "write") || dacNumber < 0)
            return fail ("ram= takes read or write, optionally with :dac1, :dac2 or :none, not '" + value + "'");
        fields.ram = kind == "read" ? RamAccess::read : RamAccess::write;
        fields.ramDac = dacNumber;
    }

    void countField (CountKind kind, const std::string& name, const std::string& value)
    {
        if (kind == CountKind::none)
            return fail (name == "load" ? "load takes no value or =ifzero, not '" + value + "'"
                                        : "count= takes down, slide or hold, not '" + value + "'");
        // load and count write the same member. Since a repeated name is stopped earlier, this
        // fires only when the other one already set it, as in "load count=down".
        if (fields.count != CountKind::none)
            return fail ("load and count cannot share a step: the load line overrides the count code");
        fields.count = kind;
    }

    void addField (const std::string& value)
    {
        if (value.empty())
            fields.add = AddKind::always;
        else if (value == "auto")
            fields.add = AddKind::autoSlide;
        else
            fail ("add takes no value or =auto, not '" + value + "'");
    }

    void windowField (const std::string& value)
    {
        const auto colon = value.find (':');
        const auto dac = value.substr (0, colon);
        // A missing colon gives an empty text, which wholeNumber rejects.
        const auto channel = wholeNumber (colon == std::string::npos ? std::string() : value.substr (colon + 1), 7);

        if ((dac != "dac1" && dac != "dac2") || ! channel.has_value())
            return fail ("window= takes dac1:<channel> or dac2:<channel> with a channel from 0 to 7, not '" + value + "'");
        fields.window[dac == "dac1" ? 0 : 1] = channel.value();
    }

    // Bus word, page write, latch write and the add gate share IC75's operand nibble.
    void resolveNibble()
    {
        // Every claim must match the first; each differing one gets its own error naming both
        // tokens, as with bus=page:9 store=3.
        for (const auto& [value, by] : claims)
            if (value != claims.front().first)
                fail ("the operand nibble is shared: " + claims.front().second + " and " + by + " need different values");

        const bool claimed = ! claims.empty();
        // With no claims the nibble is 4 for add=auto, which needs bit 2, and 0 otherwise.
        const int nibble = claimed ? claims.front().first : (fields.add == AddKind::autoSlide ? 4 : 0);
        const bool gated = (nibble & 4) != 0;

        // Bit 2 set, a nibble from 4 to 7 or 12 to 15, gates the add by auto slide. bus=page:6 add
        // fails here, bus=page:6 add=auto passes, and store=3 add=auto fails the next check.
        if (fields.add == AddKind::always && gated)
            fail ("add at operand nibble " + std::to_string (nibble) + " is gated by auto slide (bit 2): write add=auto or move the add");
        if (fields.add == AddKind::autoSlide && ! gated)
            fail ("add=auto needs operand nibble bit 2, but the step's nibble is " + std::to_string (nibble));

        fields.nibble = nibble;
    }

    StepFields fields;
    std::vector<SourceError>& errors;
    // Keys of the fields already given on this line.
    std::set<std::string> seen;
    // Nibble values in field order, each with the token that claimed it.
    std::vector<std::pair<int, std::string>> claims;
};

class SourceParser
{
public:
    explicit SourceParser (std::vector<SourceError>& errorList) : errors (errorList) {}

    void line (int number, const std::vector<std::string>& tokens)
    {
        // parseMicroprogram calls this only with non-empty tokens, so front() exists.
        const auto& head = tokens.front();

        if (head == "h0" || head == "h1" || head == "h01")
            stepLine (number, head, tokens);
        else if (head == "reverb")
            reverbLine (number, tokens);
        else if (head == "table")
            tableLine (number, tokens);
        else
            errors.push_back ({ number, "a line starts with h0, h1, h01, reverb or table, not '" + head + "'" });
    }

    MicroprogramSource source;

private:
    void stepLine (int number, const std::string& head, const std::vector<std::string>& tokens)
    {
        // Only a bad or missing step number drops the line; fields with errors are still parsed
        // and placed.
        const auto step = tokens.size() > 1 ? wholeNumber (tokens[1], stepsPerHalf - 1) : std::nullopt;
        if (! step)
            return errors.push_back ({ number, "a step line needs a step number from 0 to 127 after " + head });

        StepParser parser (number, errors);
        for (std::size_t t = 2; t < tokens.size(); ++t)
            parser.field (tokens[t]);
        const auto fields = parser.finish();

        // h01 places the same fields, with the same line number, in both halves.
        if (head != "h1")
            place (0, *step, fields);
        if (head != "h0")
            place (1, *step, fields);
    }

    void place (int half, int step, const StepFields& fields)
    {
        auto& slot = source.halves[(std::size_t) half][(std::size_t) step];
        // The first line to give a slot keeps it, and the later line is reported.
        if (slot)
            return errors.push_back ({ fields.line, "half " + std::to_string (half) + " step " + std::to_string (step)
                                                        + " is already given on line " + std::to_string (slot->line) });
        slot = fields;
    }

    void reverbLine (int number, const std::vector<std::string>& tokens)
    {
        const auto program = tokens.size() > 1 ? wholeNumber (tokens[1], reverbProgramCount - 1) : std::nullopt;
        if (! program)
            return errors.push_back ({ number, "reverb needs a program number from 0 to 31" });
        // Exactly ten tokens: the keyword, the program number and eight times.
        if (tokens.size() != 2 + reverbTapsPerProgram)
            return errors.push_back ({ number, "reverb " + std::to_string (*program) + " needs exactly 8 tap times in ms" });

        ReverbProgram taps {};
        for (std::size_t k = 0; k < taps.size(); ++k)
        {
            const auto ms = milliseconds (tokens[k + 2]);
            // The first bad time drops the whole program line.
            if (! ms)
                return errors.push_back ({ number, "tap time '" + tokens[k + 2] + "' is not a time from 0 to 1638.375 ms" });
            taps[k] = *ms;
        }

        auto& slot = source.reverb[(std::size_t) *program];
        // A repeated program keeps the first line's taps; reverbLines holds that line's number for
        // this message.
        if (slot)
            return errors.push_back ({ number, "reverb " + std::to_string (*program) + " is already given on line "
                                                   + std::to_string (source.reverbLines[(std::size_t) *program]) });
        slot = taps;
        source.reverbLines[(std::size_t) *program] = number;
    }

    void tableLine (int number, const std::vector<std::string>& tokens)
    {
        // Any token count other than three becomes an empty definition and so the error; a
        // repeated table line just sets its flag again.
        const auto definition = tokens.size() == 3 ? tokens[1] + " " + tokens[2] : std::string();

        if (definition == "IC81 decimal")
            source.bcdTable = true;
        else if (definition == "IC77 digits")
            source.displayTable = true;
        else if (definition == "IC101 digits")
            source.rateTable = true;
        else
            errors.push_back ({ number, "table takes 'IC81 decimal', 'IC77 digits' or 'IC101 digits'" });
    }

    std::vector<SourceError>& errors;
};
} // namespace

MicroprogramSource parseMicroprogram (const std::string& text, std::vector<SourceError>& errors)
{
    SourceParser parser (errors);
    std::istringstream in (text);
    // Counts every line, blank or comment-only too, so messages give line numbers as an editor
    // shows them, starting at 1.
    int number = 0;

    for (std::string line; std::getline (in, line);)
    {
        ++number;
        const auto tokens = tokensOf (line);
        if (! tokens.empty())
            parser.line (number, tokens);
    }

    return parser.source;
}
} // namespace qvl
