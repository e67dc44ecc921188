#include "fuzz/fuzz_support.h"
#include "proms/prom_load_pass.h"
#include "proms/prom_status.h"

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>

// A load pass over a ZIP archive made of the input, with the reference set
// loaded before it. Whatever the archive holds, a slot changes only to an image
// of its socket's exact size that the report names, the status matches the
// images, every entry it accepts holds the data its stored CRC-32 and size
// describe, and the engine built from them runs finite and bounded.

namespace
{
using namespace qvl;

struct Setup
{
    juce::File archive;
    PromSet reference;
    QuorvanelProcessor* processor = nullptr;
};

Setup* setup = nullptr;

/** Whether an entry of that short name holds data whose CRC-32 (zlib's) and
    length match what the archive's directory stores for it. */
bool someEntryMatchesItsChecksum (const juce::File& archive, const juce::String& shortName)
{
    int error = 0;
    zip_t* zip = zip_open (archive.getFullPathName().toRawUTF8(), ZIP_RDONLY, &error);
    if (zip == nullptr)
        return false;

    bool found = false;
    for (zip_int64_t index = 0; index < zip_get_num_entries (zip, 0) && ! found; ++index)
    {
        zip_stat_t entry;
        if (zip_stat_index (zip, (zip_uint64_t) index, ZIP_FL_ENC_RAW, &entry) != 0
            || ! walkableName (juce::String::fromUTF8 (entry.name, (int) std::strlen (entry.name))).endsWith (shortName))
            continue;

        std::vector<unsigned char> data ((std::size_t) entry.size + 1);
        zip_file_t* file = zip_fopen_index (zip, (zip_uint64_t) index, 0);
        if (file == nullptr)
            continue;
        zip_int64_t total = 0, count = 0;
        while ((std::size_t) total < data.size() && (count = zip_fread (file, data.data() + total, data.size() - (std::size_t) total)) > 0)
            total += count;
        zip_fclose (file);
        found = (zip_uint64_t) total == entry.size
                && crc32 (0, data.data(), (uInt) total) == entry.crc;
    }
    zip_discard (zip);
    return found;
}

PromSet loadReferenceSet()
{
    juce::String report;
    PromLoadPass pass (report);
    pass.loadPromEntry (juce::File (QVL_REFERENCE_PROMS_DIR), 0);
    return withStagedImages ({}, pass.staged());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::tolerateInvalidUtf8 (fuzz::initialise());
    static Setup instance;
    instance.archive = fuzz::home().getChildFile ("set.zip");
    instance.reference = loadReferenceSet();
    fuzz::require (requiredImagesPresent (instance.reference), "the reference set is complete");
    instance.processor = &fuzz::makeProcessor();
    setup = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = *setup->processor;
    processor.installPromSet (setup->reference);

    setup->archive.deleteFile();
    fuzz::require (setup->archive.create().wasOk() && setup->archive.appendData (data, size), "the archive is written");

    juce::String report;
    processor.loadPromFilesImpl ({ setup->archive }, report);

    for (int slot = 0; slot < socketCount; ++slot)
    {
        const auto& image = processor.images()[(std::size_t) slot];
        if (image == setup->reference[(std::size_t) slot])
            continue;
        const auto& socket = promSockets[(std::size_t) slot];
        fuzz::require (image.size() == socket.size, "a changed slot holds an image of its socket's exact size");
        fuzz::require (report.contains (juce::String (" -> ") + socket.label + "\n"), "a changed slot is named in the report");
    }

    juce::StringArray lines;
    lines.addLines (report);
    for (const auto& line : lines)
        if (line.startsWith ("set.zip:") && line.contains (" -> "))
            fuzz::require (someEntryMatchesItsChecksum (setup->archive, line.fromFirstOccurrenceOf (":", false, false)
                                                                            .upToFirstOccurrenceOf (" -> ", false, false)),
                           "an accepted entry's data matches its stored CRC-32 and size");

    fuzz::require (processor.promStatusLine() == promStatusText (processor.images()), "the status describes the images");
    fuzz::require (fuzz::finiteAndBounded (fuzz::processTone (processor, 64)), "the new engine's output is finite and bounded");
    return 0;
}
