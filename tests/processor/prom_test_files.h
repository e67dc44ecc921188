#pragma once

// Test PROM images, temporary folders and archives for the PROM loading tests.

#include "proms/prom_settings.h"
#include "tests/support/unique_temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvl::test
{
/** A deterministic image of the slot's size; another variant differs in every byte. */
inline PromImage patternImage (int slot, int variant = 0)
{
    PromImage image (promSockets[(std::size_t) slot].size);
    for (std::size_t k = 0; k < image.size(); ++k)
        image[k] = (std::uint8_t) (k * 7 + (k >> 8) + (std::size_t) (slot * 31 + variant * 101) + 1);
    return image;
}

inline PromImage bytesOf (const std::string& text)
{
    return PromImage (text.begin(), text.end());
}

inline juce::String imageFileName (int slot)
{
    return "IC" + juce::String (promSockets[(std::size_t) slot].number) + ".bin";
}

inline juce::String successLine (const juce::String& name, int slot)
{
    return name + " -> " + promSockets[(std::size_t) slot].label + "\n";
}

inline juce::String lowerHex (const PromImage& image)
{
    const char* digits = "0123456789abcdef";
    std::string text;
    for (auto byte : image)
        text += { digits[byte >> 4], digits[byte & 15] };
    return text;
}

/** A fresh folder under the system's temporary folder, removed with its contents. */
class TempFolder
{
public:
    TempFolder() : root (makeUniqueTempFolder ("quorvanel-proms")) {}

    ~TempFolder() { root.deleteRecursively(); }

    juce::File file (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

    juce::File write (const juce::String& relativePath, const PromImage& bytes) const
    {
        const auto target = file (relativePath);
        target.getParentDirectory().createDirectory();
        if (bytes.empty())
            target.create();
        else
            target.replaceWithData (bytes.data(), bytes.size());
        return target;
    }

    juce::File writeImage (const juce::String& folder, int slot, int variant = 0) const
    {
        return write (folder + "/" + imageFileName (slot), patternImage (slot, variant));
    }

    const juce::File root;
};

struct ZipEntrySpec
{
    juce::String name;
    PromImage bytes;
    int compressionLevel = 9;  // 0 stores the entry uncompressed
};

inline juce::File writeZip (const juce::File& target, const std::vector<ZipEntrySpec>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.bytes.data(), entry.bytes.size(), true),
                          entry.compressionLevel, entry.name, juce::Time::getCurrentTime());

    target.getParentDirectory().createDirectory();
    target.deleteFile();
    juce::FileOutputStream out (target);
    builder.writeToStream (out, nullptr);
    return target;
}

inline juce::File promSettingsFile()
{
    return promSettingsOptions().getDefaultFile();
}

/** Every test shares one home folder: each starts and ends without a PROM settings file.
    The base is destroyed after the derived fixture's processors, which may still save. */
class PromSettingsSandbox : public ::testing::Test
{
protected:
    PromSettingsSandbox() { promSettingsFile().deleteFile(); }
    ~PromSettingsSandbox() override { promSettingsFile().deleteFile(); }
};
} // namespace qvl::test
