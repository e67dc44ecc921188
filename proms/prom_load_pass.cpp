#include "prom_load_pass.h"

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

    juce::ZipFile zip (archive);
    for (int index = 0; index < zip.getNumEntries(); ++index)
        loadArchiveEntry (zip, index, archive.getFileName());
}

// Entry names are used as names only: nothing is ever opened or written under them.
void PromLoadPass::loadArchiveEntry (juce::ZipFile& zip, int index, const juce::String& archiveName)
{
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr || entry->uncompressedSize > largestImageFile)
        return;

    const auto name = walkableName (entry->filename);
    if (name.endsWithChar ('/'))
        return;

    const auto shortName = name.fromLastOccurrenceOf ("/", false, false);
    if (! looksLikeImageName (shortName))
        return;

    const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        return;

    juce::MemoryBlock data;
    stream->readIntoMemoryBlock (data, (ssize_t) largestImageFile);

    juce::String line;
    if (auto parsed = parsePromImage (shortName, data.getData(), data.getSize(), line))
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
