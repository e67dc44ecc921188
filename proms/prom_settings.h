#pragma once

// The processor's own settings file, which keeps the last accepted image of
// every socket, and the places searched for a PROM set at start-up.

#include "proms/prom_load_pass.h"

#include <juce_data_structures/juce_data_structures.h>

namespace qvl
{
/** On Linux: ~/.config/Quorvanel/Quorvanel.settings, XML, saved 3 s after a change. */
juce::PropertiesFile::Options promSettingsOptions();

/** Lower-case hexadecimal, two digits per byte, no separators. */
juce::String promImageToHex (const PromImage& image);
PromImage promImageFromHex (const juce::String& text);

/** Sets "promIC" n and "promIC" n "Name" for every staged slot. */
void storeStagedImages (juce::PropertiesFile& settings, const StagingTable& staging);

/** Writes pending changes; a failure carries the reason for the user. */
juce::Result savePromSettings (juce::PropertiesFile& settings);

/** Images kept in the settings; a value of the wrong length leaves its slot empty. */
PromSet restoredImages (juce::PropertiesFile& settings);

/** The file at the end of a chain of symbolic links (the file itself when it is none). */
juce::File endOfLinks (juce::File file);

/** The program's own folder and, when the program sits inside a ".vst3" bundle,
    the bundle folder and the folder holding it. */
juce::Array<juce::File> promSearchFolders (const juce::File& programFile);

/** "Quorvanel*" entries of the search folders that can hold a set: folders with
    "PROM" in their name and ZIP archives, in listing order. */
juce::Array<juce::File> promSearchCandidates (const juce::File& programFile);
} // namespace qvl
