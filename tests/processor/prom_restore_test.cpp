/*
 * Checks how a new processor restores its PROM set when it is constructed. It takes the saved
 * settings first, and otherwise searches the folders promSearchFolders returns for folders and
 * archives whose names mark them as PROM sets. Each test writes a program file inside place,
 * builds processors from its path, and compares every slot with patternImage through expectImages.
 * PromSettingsSandbox keeps the settings file absent at the start and end, so the only settings a
 * test sees are ones it writes or a processor saves.
 */
#include "processor/processor.h"
#include "tests/processor/prom_test_files.h"

#include <gtest/gtest.h>

namespace qvl
{
namespace
{
using test::patternImage;

class PromRestore : public test::PromSettingsSandbox
{
protected:
    /** A stand-in for the program file; the search looks next to it. */
    juce::File program (const juce::String& relativePath) const
    {
        // Creates the file and its parent folders and returns its path, which is where the search
        // starts.
        return place.write (relativePath, test::bytesOf ("\x7f" "ELF"));
    }

    // Static and given the processor, because tests build processors as local variables from
    // different program paths; variant chooses which pattern the listed slots must hold.
    static void expectImages (const QuorvanelProcessor& processor, std::initializer_list<int> loadedSlots, int variant = 0)
    {
        for (int slot = 0; slot < socketCount; ++slot)
        {
            const bool loaded = std::find (loadedSlots.begin(), loadedSlots.end(), slot) != loadedSlots.end();
            EXPECT_EQ (processor.images()[(std::size_t) slot], loaded ? patternImage (slot, variant) : PromImage {})
                << promSockets[(std::size_t) slot].label;
        }
    }

    test::TempFolder place;
};

// With no settings and nothing beside the program, every slot stays empty and the status lists all
// required sockets, ending with "(direct path only)".
TEST_F (PromRestore, NothingFoundMeansTheDirectPathOnly)
{
    const QuorvanelProcessor processor (program ("app/quorvanel"));
    expectImages (processor, {});
    EXPECT_EQ (processor.promStatusLine(), "missing PROM: IC72 control, IC73 control, IC74 control, IC75 control, "
                                     "IC76 control, IC3 reverb (high), IC4 reverb (low)  (direct path only)");
}

TEST_F (PromRestore, ALoadedSetComesBackWithoutASearch)
{
    {
        // This processor loads seven required images plus IC101 and is destroyed at the end of its
        // block, before the second one is built.
        QuorvanelProcessor first (program ("empty/quorvanel"));
        juce::Array<juce::File> chosen;
        for (int slot : { 0, 1, 2, 3, 4, 5, 6, (int) slotIC101 })
            chosen.add (place.writeImage ("chosen", slot));
        juce::String report;
        first.loadPromFilesImpl (chosen, report);
    }

    // A search would find this set, which differs in every byte.
    for (int slot = 0; slot < socketCount; ++slot)
        place.writeImage ("app/Quorvanel PROMs", slot, 1);

    // The second processor must restore the saved variant-0 set rather than the variant-1 set a
    // search would find, so the saved set wins.
    const QuorvanelProcessor second (program ("app/quorvanel"));
    expectImages (second, { 0, 1, 2, 3, 4, 5, 6, slotIC101 });
    EXPECT_TRUE (second.promStatusLine().contains ("  (8 of 10 images)")) << second.promStatusLine();
}

TEST_F (PromRestore, UnusableSettingsValuesAreIgnoredAndTheSearchFillsTheGap)
{
    {
        juce::PropertiesFile settings (promSettingsOptions());
        for (int slot = 0; slot < requiredSocketCount; ++slot)
            settings.setValue (juce::String (settingsKey (slot)), test::lowerHex (patternImage (slot)));
        // IC73's hex is rewritten in upper case with a space after each zero; the loop below still
        // expects the pattern for slots 1 to 6, so this form must be read back.
        settings.setValue ("promIC73", test::lowerHex (patternImage (slotIC73)).toUpperCase().replace ("0", "0 "));
        // 255 bytes cannot fill IC72's 256-byte socket, so the variant-1 file found by the search
        // fills it, and that image is then saved (checked at the end).
        settings.setValue ("promIC72", test::lowerHex (PromImage (255, 9)));
        // 33 bytes where IC81 takes 32 leaves IC81 empty.
        settings.setValue ("promIC81", test::lowerHex (PromImage (33, 9)));
        ASSERT_TRUE (settings.save());
    }
    place.write ("app/Quorvanel PROMs/IC72.bin", patternImage (slotIC72, 1));

    const QuorvanelProcessor processor (program ("app/quorvanel"));
    EXPECT_EQ (processor.images()[slotIC72], patternImage (slotIC72, 1));
    for (int slot = 1; slot < requiredSocketCount; ++slot)
        EXPECT_EQ (processor.images()[(std::size_t) slot], patternImage (slot)) << slot;
    EXPECT_TRUE (processor.images()[slotIC81].empty());
    EXPECT_TRUE (processor.promStatusLine().contains ("  (7 of 10 images)")) << processor.promStatusLine();

    juce::PropertiesFile saved (promSettingsOptions());
    EXPECT_EQ (saved.getValue ("promIC72"), test::lowerHex (patternImage (slotIC72, 1)));
}

TEST_F (PromRestore, SearchLoadsPromFoldersAndArchivesNextToTheProgram)
{
    for (int slot = 0; slot < 5; ++slot)
        place.writeImage ("app/Quorvanel PROMs", slot);
    test::writeZip (place.file ("app/Quorvanel-set.zip"), { { "reverb/IC3.bin", patternImage (slotIC3) },
                                                            { "reverb/IC4.bin", patternImage (slotIC4) } });
    place.writeImage ("app/Quorvanel_extra_proms", slotIC81);
    place.writeImage ("app/Quorvanel notes", slotIC101);                    // no "PROM" in the name
    place.writeImage ("app/Other PROMs", slotIC77);                         // not a "Quorvanel" entry
    place.write ("app/Quorvanel PROMs IC77.bin", patternImage (slotIC77));  // a file, but no archive

    const QuorvanelProcessor processor (program ("app/quorvanel"));
    expectImages (processor, { 0, 1, 2, 3, 4, 5, 6, slotIC81 });
    EXPECT_TRUE (processor.promStatusLine().contains ("  (8 of 10 images)")) << processor.promStatusLine();
}

// The program path is a link in bin to a library inside a VST3 bundle. The search follows the link
// and looks beside the library, in the bundle folder, and in the folder holding the bundle, in
// that order; it does not look beside the link or above that folder.
TEST_F (PromRestore, SearchFollowsTheProgramLinkIntoItsVst3Bundle)
{
    const auto library = program ("lib/vst3/Quorvanel.vst3/Contents/x86_64-linux/Quorvanel.so");
    const auto link = place.file ("bin/quorvanel");
    place.file ("bin").createDirectory();
    ASSERT_TRUE (library.createSymbolicLink (link, true));

    for (int slot = 0; slot < 5; ++slot)
        place.writeImage ("lib/vst3/Quorvanel PROMs", slot);                            // beside the bundle
    test::writeZip (place.file ("lib/vst3/Quorvanel.vst3/Quorvanel.zip"),               // the bundle itself
                    { { "IC3.bin", patternImage (slotIC3) }, { "IC4.bin", patternImage (slotIC4) } });
    place.writeImage ("lib/vst3/Quorvanel.vst3/Contents/x86_64-linux/Quorvanel PROM", slotIC81);  // beside the library
    place.writeImage ("lib/Quorvanel PROMs", slotIC101);                                 // above the bundle's folder
    place.writeImage ("bin/Quorvanel PROMs", slotIC77);                                  // beside the link

    EXPECT_EQ (promSearchFolders (link),
               juce::Array<juce::File> ({ library.getParentDirectory(),
                                          place.file ("lib/vst3/Quorvanel.vst3"),
                                          place.file ("lib/vst3") }));

    const QuorvanelProcessor processor (link);
    expectImages (processor, { 0, 1, 2, 3, 4, 5, 6, slotIC81 });
}

TEST_F (PromRestore, StandaloneProgramSearchesOnlyItsOwnFolder)
{
    // A program outside any bundle gives only its own folder.
    EXPECT_EQ (promSearchFolders (program ("usr/bin/quorvanel")), juce::Array<juce::File> { place.file ("usr/bin") });
}
} // namespace
} // namespace qvl
