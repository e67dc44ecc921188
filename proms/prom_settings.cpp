/*
 * Keeps each socket's last accepted image in the user's settings file as a hex string plus a
 * companion "Name" key, and finds PROM-set candidates next to the program at start-up. Staged
 * images are written with storeStagedImages and then flushed with savePromSettings; on failure,
 * that function works out a reason for the user. restoredImages reads the hex values back and
 * accepts only those whose length matches the socket. Search folders start from the program's
 * link-resolved folder and climb to an enclosing ".vst3" bundle.
 */
#include "proms/prom_settings.h"

namespace qvl
{
namespace
{

// Plain files other than ZIP archives are never candidates; a folder must contain "PROM" in its
// name, in any case.
bool mayHoldPromSet (const juce::File& entry)
{
    if (entry.isDirectory())
        return entry.getFileName().containsIgnoreCase ("PROM");
    return entry.hasFileExtension ("zip");
}
} // namespace

juce::File endOfLinks (juce::File file)
{
    constexpr int longestLinkChain = 40;  // a loop of links ends here
    // Each pass follows one link; if a loop is still unresolved after 40 hops, the link reached at
    // that point is returned.
    for (int i = 0; i < longestLinkChain && file.isSymbolicLink(); ++i)
        file = file.getLinkedTarget();
    return file;
}

juce::PropertiesFile::Options promSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quorvanel";
    options.filenameSuffix = ".settings";
    options.folderName = ".config/Quorvanel";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String promImageToHex (const PromImage& image)
{
    return juce::String::toHexString (image.data(), (int) image.size(), 0);
}

PromImage promImageFromHex (const juce::String& text)
{
    juce::MemoryBlock block;
    block.loadFromHexString (text);
    // No length check is done here; callers compare the image with the socket size.
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    return PromImage (bytes, bytes + block.getSize());
}

void storeStagedImages (juce::PropertiesFile& settings, const StagingTable& staging)
{
    for (int slot = 0; slot < socketCount; ++slot)
    {
        // Only staged slots are written, so slots not loaded in this pass keep their earlier saved
        // values.
        if (const auto& staged = staging[(std::size_t) slot])
        {
            const juce::String key (settingsKey (slot));
            settings.setValue (key, promImageToHex (staged->image));
            settings.setValue (key + "Name", staged->name);
        }
    }
}

juce::Result savePromSettings (juce::PropertiesFile& settings)
{
    if (settings.saveIfNeeded())
        return juce::Result::ok();

    // The checks run from most specific to least, and the last one is the catch-all when no cause
    // is found.
    const auto file = settings.getFile();
    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder");
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (made.getErrorMessage());
    if (! file.getParentDirectory().hasWriteAccess())
        return juce::Result::fail (file.getParentDirectory().getFullPathName() + " is read-only");
    return juce::Result::fail (file.getFullPathName() + " could not be written");
}

PromSet restoredImages (juce::PropertiesFile& settings)
{
    PromSet images;
    for (int slot = 0; slot < socketCount; ++slot)
    {
        // A missing key reads as empty text, which decodes to an empty image.
        auto image = promImageFromHex (settings.getValue (juce::String (settingsKey (slot))));
        if (image.size() == promSockets[(std::size_t) slot].size)
            images[(std::size_t) slot] = std::move (image);
    }
    return images;
}

juce::Array<juce::File> promSearchFolders (const juce::File& programFile)
{
    const auto programFolder = endOfLinks (programFile).getParentDirectory();
    juce::Array<juce::File> folders { programFolder };

    // For example, /p/X.vst3/Contents/x86_64-linux/prog.so gives x86_64-linux, X.vst3 and /p.
    // Without a bundle, the climb stops at the root, where the parent equals the folder itself.
    for (auto folder = programFolder;; folder = folder.getParentDirectory())
    {
        if (folder.hasFileExtension ("vst3"))
        {
            folders.addIfNotAlreadyThere (folder);
            folders.addIfNotAlreadyThere (folder.getParentDirectory());
            break;
        }
        if (folder.getParentDirectory() == folder)
            break;
    }
    return folders;
}

juce::Array<juce::File> promSearchCandidates (const juce::File& programFile)
{
    juce::Array<juce::File> candidates;
    for (const auto& folder : promSearchFolders (programFile))
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "Quorvanel*"))
            if (mayHoldPromSet (entry))
                candidates.add (entry);
    return candidates;
}
} // namespace qvl
