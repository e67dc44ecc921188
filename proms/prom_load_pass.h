#pragma once

// One load pass over what the user chose: files, folders and ZIP archives.
// Accepted images are staged; nothing outside the pass changes until the
// caller commits the staging table.

#include "proms/prom_image_parser.h"

#include <zip.h>

#include <array>
#include <optional>

namespace qvl
{
struct StagedImage
{
    PromImage image;
    juce::String name;  // the file or archive entry it came from
};

using StagingTable = std::array<std::optional<StagedImage>, socketCount>;

class PromLoadPass
{
public:
    /** Lines for the user are appended to report. */
    explicit PromLoadPass (juce::String& report);

    /** Reads one file, folder or archive; depth is 0 for what the user chose. */
    void loadPromEntry (const juce::File& file, int depth);

    const StagingTable& staged() const noexcept { return staging; }

private:
    void loadFolder (const juce::File& folder, int depth);
    void loadImageFile (const juce::File& file, int depth);
    void loadArchive (const juce::File& archive);
    void loadArchiveEntry (zip_t& zip, zip_uint64_t index, const juce::String& archiveName);
    void stage (ParsedPromImage parsed, const juce::String& name);

    juce::String& report;
    StagingTable staging;
};

/** The set after a commit: every staged slot replaced, the others kept. */
PromSet withStagedImages (const PromSet& images, const StagingTable& staging);
} // namespace qvl
