#include "proms/prom_load_pass.h"

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace qvl
{
namespace
{
constexpr int deepestOpenedFolder = 2;              // a chosen folder is depth 0, so files down to depth 3 are read
constexpr juce::int64 largestFileOnDisk = 8388608;  // 8 MiB
constexpr juce::int64 largestImageFile = 65536;     // bytes, for a file or an archive entry

/** Pipes, devices and sockets can block or never end; only regular files are read. */
bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}

/** The file's bytes, read no further than one byte beyond the limit; nothing when unreadable. */
std::optional<juce::MemoryBlock> readLimited (const juce::File& file)
{
    if (! isRegularFile (file))
        return std::nullopt;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return std::nullopt;

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) largestImageFile + 1);
    if (in.getStatus().failed())
        return std::nullopt;
    return data;
}

struct ArchiveCloser
{
    void operator() (zip_t* zip) const { zip_discard (zip); }
};

struct EntryCloser
{
    void operator() (zip_file_t* file) const { zip_fclose (file); }
};

/** An archive entry's data, read to its end so that libzip checks it against the
    CRC-32 and size its directory stores; nothing when the check fails, the data
    cannot be read, or it inflates to more than the stored size. */
std::optional<juce::MemoryBlock> readVerifiedEntry (zip_t& zip, zip_uint64_t index, zip_uint64_t storedSize)
{
    const std::unique_ptr<zip_file_t, EntryCloser> file (zip_fopen_index (&zip, index, 0));
    if (file == nullptr)
        return std::nullopt;

    juce::MemoryBlock data ((size_t) storedSize + 1);
    zip_uint64_t total = 0;
    for (;;)
    {
        const auto count = zip_fread (file.get(), static_cast<char*> (data.getData()) + total, storedSize + 1 - total);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += (zip_uint64_t) count;
        if (total > storedSize)
            return std::nullopt;
    }

    if (total != storedSize)
        return std::nullopt;
    data.setSize ((size_t) total);
    return data;
}

/** Archive entries worth reading end in .bin, .txt or .rom, or have no extension at all. */
bool looksLikeImageName (const juce::String& shortName)
{
    return ! shortName.containsChar ('.')
           || shortName.endsWithIgnoreCase (".bin")
           || shortName.endsWithIgnoreCase (".txt")
           || shortName.endsWithIgnoreCase (".rom");
}
} // namespace

PromLoadPass::PromLoadPass (juce::String& reportToFill)
    : report (reportToFill)
{
}

void PromLoadPass::loadPromEntry (const juce::File& file, int depth)
{
    if (file.isDirectory())
    {
        loadFolder (file, depth);
        return;
    }

    if (file.getSize() > largestFileOnDisk)
        return;

    if (file.hasFileExtension ("zip"))
        loadArchive (file);
    else
        loadImageFile (file, depth);
}

// The depth limit also ends folder loops made with symbolic links.
void PromLoadPass::loadFolder (const juce::File& folder, int depth)
{
    if (depth > deepestOpenedFolder)
        return;

    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        loadPromEntry (entry, depth + 1);
}

void PromLoadPass::loadImageFile (const juce::File& file, int depth)
{
    if (file.getSize() > largestImageFile)
        return;

    const auto data = readLimited (file);
    if (! data)
    {
        report << file.getFileName() << ": cannot read\n";
        return;
    }

    if ((juce::int64) data->getSize() > largestImageFile)
        return;

    juce::String line;
    auto parsed = parsePromImage (file.getFileName(), data->getData(), data->getSize(), line);
    if (depth == 0 || parsed)
        report << line;
    if (parsed)
        stage (std::move (*parsed), file.getFileName());
}

void PromLoadPass::loadArchive (const juce::File& archive)
{
    if (! isRegularFile (archive))
        return;

    // ZIP_CHECKCONS: every local header must agree with the directory, or the
    // archive is not read at all.
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> zip (zip_open (archive.getFullPathName().toRawUTF8(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (zip == nullptr)
        return;

    const auto entries = zip_get_num_entries (zip.get(), 0);
    for (zip_int64_t index = 0; index < entries; ++index)
        loadArchiveEntry (*zip, (zip_uint64_t) index, archive.getFileName());
}

// Entry names are used as names only: nothing is ever opened or written under them.
void PromLoadPass::loadArchiveEntry (zip_t& zip, zip_uint64_t index, const juce::String& archiveName)
{
    zip_stat_t entry;
    zip_stat_init (&entry);
    if (zip_stat_index (&zip, index, ZIP_FL_ENC_RAW, &entry) != 0
        || (entry.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE)
        || entry.size > (zip_uint64_t) largestImageFile)
        return;

    const auto name = walkableName (juce::String::fromUTF8 (entry.name, (int) std::strlen (entry.name)));
    if (name.endsWithChar ('/'))
        return;

    const auto shortName = name.fromLastOccurrenceOf ("/", false, false);
    if (! looksLikeImageName (shortName))
        return;

    const auto data = readVerifiedEntry (zip, index, entry.size);
    if (! data)
    {
        report << archiveName << ":" << shortName << ": damaged (its data does not match its checksum or size)\n";
        return;
    }

    juce::String line;
    if (auto parsed = parsePromImage (shortName, data->getData(), data->getSize(), line))
    {
        report << archiveName << ":" << line;
        stage (std::move (*parsed), shortName);
    }
}

void PromLoadPass::stage (ParsedPromImage parsed, const juce::String& name)
{
    staging[(std::size_t) parsed.slot] = StagedImage { std::move (parsed.image), name };
}

PromSet withStagedImages (const PromSet& images, const StagingTable& staging)
{
    auto result = images;
    for (std::size_t slot = 0; slot < staging.size(); ++slot)
        if (staging[slot])
            result[slot] = staging[slot]->image;
    return result;
}
} // namespace qvl
