#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The renderer's command line: quorvanel-render [options] INPUT OUTPUT.

namespace qvl::render
{
struct RenderOptions
{
    juce::File input;
    juce::File output;
    juce::Array<juce::File> promPaths;  // empty: the program's start-up restore and search
    juce::StringArray settings;         // "NAME=VALUE", applied in order after the state
    juce::File stateFile;               // none when it is juce::File()
    double tailSeconds = 0.0;
    bool bypass = false;
    bool keepLatency = false;
    bool help = false;
    bool version = false;
};

/** Longest tail accepted, in seconds. */
constexpr double longestTailSeconds = 3600.0;

/** Reads the arguments after the program name; relative paths are taken from workingFolder. */
juce::Result parseCommandLine (const juce::StringArray& arguments, const juce::File& workingFolder, RenderOptions& options);

/** The --help text without the parameter table. */
juce::String usageText();

/** A plain decimal number ("250", "-6.5", "+3", ".5"), nothing else; std::nullopt otherwise. */
std::optional<double> parseNumber (const juce::String& text);
} // namespace qvl::render
