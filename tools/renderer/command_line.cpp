/*
 * Parses the renderer's arguments into RenderOptions and supplies its help text. Each argument is
 * a positional file name, a flag, or an option whose value is written inline after "=" or given as
 * the next argument, and "--" ends option parsing. Relative paths are resolved against
 * workingFolder as they are read. The first bad argument stops parsing with a failed Result. After
 * the loop, help or version skip the check for exactly two file names. parseNumber is public, and
 * takeValue uses it to check --tail.
 */
#include "tools/renderer/command_line.h"

#include <cstdlib>

namespace qvl::render
{
namespace
{
// The part of an argument before any "=" must be one of these names.
const juce::StringArray optionsWithValue { "--proms", "--set", "--state", "--tail" };

juce::Result takeValue (RenderOptions& options, const juce::String& option, const juce::String& value, const juce::File& workingFolder)
{
    // --proms and --set accumulate in command-line order, while --state may be given only once.
    if (option == "--proms")
        options.promPaths.add (workingFolder.getChildFile (value));
    else if (option == "--set")
        options.settings.add (value);
    else if (option == "--state")
    {
        // A default-constructed File marks --state as unset, so a second occurrence fails here.
        if (options.stateFile != juce::File())
            return juce::Result::fail ("--state given more than once");
        options.stateFile = workingFolder.getChildFile (value);
    }
    else
    {
        const auto seconds = parseNumber (value);
        // For example "2.5" sets 2.5 seconds, while "-1", "abc" or anything above
        // longestTailSeconds fail.
        if (! seconds || *seconds < 0.0 || *seconds > longestTailSeconds)
            return juce::Result::fail ("--tail takes seconds from 0 to " + juce::String (longestTailSeconds, 0) + ", not \"" + value + "\"");
        options.tailSeconds = *seconds;
    }
    return juce::Result::ok();
}

bool takeFlag (RenderOptions& options, const juce::String& argument)
{
    if (argument == "--bypass")
        options.bypass = true;
    else if (argument == "--keep-latency")
        options.keepLatency = true;
    else if (argument == "--help" || argument == "-h")
        options.help = true;
    else if (argument == "--version")
        options.version = true;
    else
        return false;
    return true;
}
} // namespace

juce::Result parseCommandLine (const juce::StringArray& arguments, const juce::File& workingFolder, RenderOptions& options)
{
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone "-" and every argument after "--" are file names, so "-- -take.wav" passes a name
        // that starts with a dash.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            positional.add (argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        // Flags match only the whole argument, so "--bypass=1" falls through and fails as an
        // unknown option.
        if (takeFlag (options, argument))
            continue;

        // "--set NAME=VALUE" or "--set=NAME=VALUE"
        const auto option = argument.upToFirstOccurrenceOf ("=", false, false);
        if (! optionsWithValue.contains (option))
            return juce::Result::fail ("unknown option " + argument + " (see --help)");

        juce::String value;
        // Any "=" makes the value inline: "--set=gain=3" gives option "--set" and value "gain=3".
        // Otherwise the next argument is taken even if it starts with "-".
        if (argument.containsChar ('='))
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return juce::Result::fail (option + " needs a value (see --help)");

        if (const auto result = takeValue (options, option, value, workingFolder); result.failed())
            return result;
    }

    // An earlier bad argument has already failed, so "--help" succeeds only if everything before
    // it parsed.
    if (options.help || options.version)
        return juce::Result::ok();
    // One name gives "file name", while zero or three give "file names".
    if (positional.size() != 2)
        return juce::Result::fail ("expected INPUT and OUTPUT, got " + juce::String (positional.size()) + " file name"
                                   + (positional.size() == 1 ? "" : "s") + " (see --help)");

    options.input = workingFolder.getChildFile (positional[0]);
    options.output = workingFolder.getChildFile (positional[1]);
    return juce::Result::ok();
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // This strips every leading sign character, so the length difference counts them: "+-3"
    // removes two and is rejected.
    const auto digits = trimmed.trimCharactersAtStart ("+-");
    // The text needs at least one digit, only digits and dots after the sign, and at most one dot:
    // "-.5" and "5." pass, while "1e3", "." and "1.2.3" fail.
    if (trimmed.length() - digits.length() > 1 || ! digits.containsAnyOf ("0123456789")
        || ! digits.containsOnly ("0123456789.") || digits.indexOfChar ('.') != digits.lastIndexOfChar ('.'))
        return std::nullopt;

    // strtod reads the trimmed text with its sign, e.g. " -.5 " gives -0.5.
    return std::strtod (trimmed.toRawUTF8(), nullptr);
}

juce::String usageText()
{
    return R"(usage: quorvanel-render [options] INPUT OUTPUT

Runs an audio file through the Quorvanel processor, the one the program and the
plug-ins use, at the file's own sample rate, and writes the result.

  INPUT   a WAV or AIFF file, mono or stereo, any sample rate
  OUTPUT  a file ending in .wav, .aif or .aiff: stereo, at the input's sample
          rate and bit depth (32-bit input gives a 32-bit float WAV, or a
          24-bit AIFF). It is written to a hidden file in the same folder and
          renamed when complete, replacing any file of that name except the
          input, which is never written.

Options
  --proms PATH       a PROM image file, a folder or a ZIP archive; repeatable,
                     a later image replaces an earlier one for the same socket.
                     Without --proms the set is the program's own: the one kept
                     in ~/.config/Quorvanel/Quorvanel.settings, else a
                     "Quorvanel*" PROM folder or ZIP archive next to this
                     program. The settings file is read, never written.
  --state FILE       a state saved by the program (Options > Save current
                     state...), applied before any --set
  --set NAME=VALUE   sets a parameter: NAME is its ID or its name, VALUE a text
                     as the parameter shows it (the unit may be left out);
                     repeatable, applied in order. A number outside the range
                     or a value that is not one of the choices is an error.
  --tail SECONDS     silence appended to the input, 0 to 3600 (default 0)
  --bypass           renders the host's bypass path: the input, unprocessed
  --keep-latency     keeps the processor's latency in the output
  --help             this text and the list of parameters
  --version          the version

Latency: the processor delays everything it outputs by a few samples (70 at
48 kHz, 65 at 44.1 kHz), the time its rate converters need. By default the
renderer removes that delay, as a host with delay compensation does: the output
lines up with the input sample for sample and is as long as the input plus the
tail. With --keep-latency the output is exactly the stream the plug-in sends to
its host, delay included, and has the same length.

A progress bar is drawn on stderr when it is a terminal; the real-time factor
is printed at the end. Exit status: 0 after a complete render, 1 when the files,
PROMs, state or parameter values cannot be used, 2 for a bad command line.
)";
}
} // namespace qvl::render
