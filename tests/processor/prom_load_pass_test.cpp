/*
 * Exercises the processor's PROM loading from files, folders and ZIP archives the user chooses,
 * through loadPromFilesImpl. Each test checks the report text it writes, the images it installs,
 * its status line and the settings file it saves. The PromLoad fixture writes files into a
 * temporary folder, passes them to load, and compares every slot against patternImage. The
 * settings file lives in a home folder shared by all tests, so each test relies on
 * PromSettingsSandbox clearing it before and after. Folder and archive listings can arrive in any
 * order, so several tests compare reports through sortedLines.
 */
#include "processor/processor.h"
#include "tests/processor/prom_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <zlib.h>

namespace qvl
{
namespace
{
using test::imageFileName;
using test::patternImage;
using test::successLine;

// Every load ends with this line when no required image arrived; it lists the seven required
// sockets in slot order.
const juce::String stillMissingAll = "still missing: IC72 control, IC73 control, IC74 control, IC75 control, "
                                     "IC76 control, IC3 reverb (high), IC4 reverb (low)\n";

// Compares reports whatever their line order: the text is split into lines, blank lines are
// dropped, the rest are sorted case-sensitively and joined without a trailing newline, so "b\na\n"
// and "a\nb" both become "a\nb".
juce::String sortedLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings();
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

/** A valid text dump of IC81 followed by filler up to length bytes. */
PromImage paddedIc81Dump (std::size_t length)
{
    // One "Address:" line for each address from 0 to 31 makes a well-formed 32-entry dump.
    std::string text;
    for (int address = 0; address < 32; ++address)
        text += "Address: " + std::to_string (address) + " [1 0 1 0 1 0 1 0]\n";
    // Pads with spaces up to length, so 70000 keeps the dump well formed while its size alone goes
    // past the 65536-byte limit; a shorter length would cut the lines instead.
    text.resize (length, ' ');
    return test::bytesOf (text);
}

class PromLoad : public test::PromSettingsSandbox
{
protected:
    juce::String load (const juce::Array<juce::File>& chosen)
    {
        // The report starts with a stale line that no expectation includes, so loadPromFilesImpl
        // must replace the report's text rather than append to it.
        juce::String report ("left over from before\n");
        processor.loadPromFilesImpl (chosen, report);
        return report;
    }

    // Writes one image for each required slot into a single folder; a nonzero variant gives images
    // that differ in every byte from variant 0.
    juce::Array<juce::File> writeRequiredSet (const juce::String& folder, int variant = 0)
    {
        juce::Array<juce::File> written;
        for (int slot = 0; slot < requiredSocketCount; ++slot)
            written.add (files.writeImage (folder, slot, variant));
        return written;
    }

    // Checks all socketCount slots: listed slots must hold their variant-0 pattern and every other
    // slot must be empty, so an extra image loaded by mistake also fails.
    void expectImages (std::initializer_list<int> loadedSlots)
    {
        for (int slot = 0; slot < socketCount; ++slot)
        {
            const bool loaded = std::find (loadedSlots.begin(), loadedSlots.end(), slot) != loadedSlots.end();
            EXPECT_EQ (processor.images()[(std::size_t) slot], loaded ? patternImage (slot) : PromImage {})
                << promSockets[(std::size_t) slot].label;
        }
    }

    test::TempFolder files;
    test::TempFolder programFolder;
    // The processor is built from a program path in its own empty folder, so the search it makes
    // at start-up finds nothing; members are destroyed in reverse order, so it goes before both
    // folders.
    QuorvanelProcessor processor { programFolder.file ("quorvanel") };
};

// Choosing the seven files directly gives one success line each, in the order chosen. Each
// required slot is saved as lower-case hex under settingsKey, and its file name under that key
// plus "Name"; optional slots get neither.
TEST_F (PromLoad, SevenFilesGiveSevenLinesAndTheirSettingsKeys)
{
    juce::String expected;
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        expected << successLine (imageFileName (slot), slot);

    EXPECT_EQ (load (writeRequiredSet ("set")), expected);
    expectImages ({ 0, 1, 2, 3, 4, 5, 6 });
    EXPECT_TRUE (processor.promStatusLine().startsWith ("PROMs loaded  set ")) << processor.promStatusLine();

    ASSERT_TRUE (test::promSettingsFile().existsAsFile());
    juce::PropertiesFile saved (promSettingsOptions());
    for (int slot = 0; slot < socketCount; ++slot)
    {
        const juce::String key (settingsKey (slot));
        const bool required = slot < requiredSocketCount;
        EXPECT_EQ (saved.getValue (key), required ? test::lowerHex (patternImage (slot)) : juce::String()) << key;
        EXPECT_EQ (saved.getValue (key + "Name"), required ? imageFileName (slot) : juce::String()) << key;
    }
}

// A chosen folder loads all ten images and the text file inside it adds no line; with every
// required image present, no "still missing" line is written either.
TEST_F (PromLoad, FolderOfTenImagesIgnoresItsNotes)
{
    juce::String expected;
    for (int slot = 0; slot < socketCount; ++slot)
    {
        files.writeImage ("kit", slot);
        expected << successLine (imageFileName (slot), slot);
    }
    files.write ("kit/notes.txt", test::bytesOf ("IC72 and IC73 came from the second board\n"));

    EXPECT_EQ (sortedLines (load ({ files.file ("kit") })), sortedLines (expected));
    expectImages ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    EXPECT_TRUE (processor.promStatusLine().contains ("  (10 of 10 images)")) << processor.promStatusLine();
}

// When reached through their folder, both rejected files are skipped silently and only the missing
// line remains; chosen one at a time, each gets its reason. The 300-byte file has an accepted name
// but fails on size, since IC72 takes 256.
TEST_F (PromLoad, RejectedFilesSpeakOnlyWhenChosenDirectly)
{
    const auto notes = files.write ("box/notes.txt", test::bytesOf ("IC72 and IC73 came from the second board\n"));
    const auto shortImage = files.write ("box/IC72.bin", PromImage (300, 1));

    EXPECT_EQ (load ({ files.file ("box") }), stillMissingAll);
    EXPECT_EQ (load ({ notes }),
               "notes.txt: not one of IC3 IC4 IC72-IC76 IC77 IC81 IC101 (name the file after its socket)\n" + stillMissingAll);
    EXPECT_EQ (load ({ shortImage }), "IC72.bin: size 300 bytes, expected 256\n" + stillMissingAll);
    expectImages ({});
}

// Entries are matched by the part of their name after the last folder: "set/IC72.bin" reports and
// saves as "IC72.bin", and "v1.2/IC4" as "IC4". Upper-case extensions are accepted, and entries
// rejected for name, size or the oversized dump add no lines.
TEST_F (PromLoad, ArchiveEntriesAreReadByTheirShortNames)
{
    const auto zip = test::writeZip (files.file ("proms.zip"), {
        { "set/IC72.bin", patternImage (slotIC72) },
        { "readme.md", test::bytesOf ("IC74 is the odd one\n") },
        { "IC75.md", patternImage (slotIC75) },            // right size, unsuitable name
        { "IC73", patternImage (slotIC73), 0 },            // stored, no extension
        { "IC74.bin", PromImage (300, 7) },                // rejected, silently
        { "IC81.TXT", paddedIc81Dump (70000) },            // above 65536 bytes uncompressed
        { "IC3.ROM", patternImage (slotIC3) },
        { "v1.2/IC4", patternImage (slotIC4) },
    });

    EXPECT_EQ (load ({ zip }),
               "proms.zip:IC72.bin -> IC72 control\n"
               "proms.zip:IC73 -> IC73 control\n"
               "proms.zip:IC3.ROM -> IC3 reverb (high)\n"
               "proms.zip:IC4 -> IC4 reverb (low)\n"
               "still missing: IC74 control, IC75 control, IC76 control\n");
    expectImages ({ slotIC72, slotIC73, slotIC3, slotIC4 });

    juce::PropertiesFile saved (promSettingsOptions());
    EXPECT_EQ (saved.getValue ("promIC72Name"), "IC72.bin");
    EXPECT_EQ (saved.getValue ("promIC4Name"), "IC4");
}

// The chosen folder counts as depth 1, so the folder at depth 4 is never opened, while the hidden
// folder at depth 2 is.
TEST_F (PromLoad, FoldersAreOpenedThreeLevelsDown)
{
    files.writeImage ("tree", slotIC72);          // depth 1
    files.writeImage ("tree/a", slotIC73);        // depth 2
    files.writeImage ("tree/a/b", slotIC74);      // depth 3
    files.writeImage ("tree/a/b/c", slotIC75);    // depth 4: its folder is not opened
    files.writeImage ("tree/.hidden", slotIC76);  // hidden entries are listed too

    const auto report = load ({ files.file ("tree") });
    expectImages ({ slotIC72, slotIC73, slotIC74, slotIC76 });
    EXPECT_EQ (sortedLines (report),
               sortedLines (successLine ("IC72.bin", slotIC72) + successLine ("IC73.bin", slotIC73)
                            + successLine ("IC74.bin", slotIC74) + successLine ("IC76.bin", slotIC76)
                            + "still missing: IC75 control, IC3 reverb (high), IC4 reverb (low)\n"));
}

// The link "again" points back at loop itself, so the walk meets the same IC72.bin at depths 1, 2
// and 3 and stops there instead of recursing forever; each visit writes its own line.
TEST_F (PromLoad, SymbolicLinkLoopEndsAtTheDepthLimit)
{
    const auto folder = files.writeImage ("loop", slotIC72).getParentDirectory();
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("again"), true));

    // loop/IC72.bin, loop/again/IC72.bin and loop/again/again/IC72.bin
    const auto lines = juce::StringArray::fromLines (load ({ folder }));
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "IC72.bin -> IC72 control"), 3) << lines.joinIntoString ("\n");
    expectImages ({ slotIC72 });
}

// Both files name IC72, the second in lower case with a .rom extension. Each one reports a line,
// but the later file's bytes and name are what end up installed and saved.
TEST_F (PromLoad, LaterFileForASocketWins)
{
    const auto first = files.writeImage ("a", slotIC72, 0);
    const auto second = files.write ("b/ic72.rom", patternImage (slotIC72, 1));

    EXPECT_EQ (load ({ first, second }),
               successLine ("IC72.bin", slotIC72) + successLine ("ic72.rom", slotIC72)
               + "still missing: IC73 control, IC74 control, IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)\n");
    EXPECT_EQ (processor.images()[slotIC72], patternImage (slotIC72, 1));

    juce::PropertiesFile saved (promSettingsOptions());
    EXPECT_EQ (saved.getValue ("promIC72"), test::lowerHex (patternImage (slotIC72, 1)));
    EXPECT_EQ (saved.getValue ("promIC72Name"), "ic72.rom");
}

// Both inputs are too large: the dump passes 65536 bytes and the archive passes 8388608 bytes on
// disk. Neither writes a line, and the valid IC72.bin inside the archive is not loaded.
TEST_F (PromLoad, OversizedFilesAreIgnoredSilently)
{
    const auto bigDump = files.write ("IC81.txt", paddedIc81Dump (70000));

    // A fixed seed gives the same noise on every run; the noise is stored without compression, so
    // it keeps the archive large.
    juce::Random random (7);
    PromImage noise (8500000);
    for (auto& byte : noise)
        byte = (std::uint8_t) random.nextInt (256);
    const auto bigZip = test::writeZip (files.file ("big.zip"), { { "IC72.bin", patternImage (slotIC72) },
                                                                  { "noise.dat", noise, 0 } });
    // Makes sure the archive really passes the size limit; without that, the test would prove
    // nothing.
    ASSERT_GT (bigZip.getSize(), 8388608);

    EXPECT_EQ (load ({ bigDump, bigZip }), stillMissingAll);
    expectImages ({});
}

TEST_F (PromLoad, UnreadableFilesAreReported)
{
    const auto fifo = files.file ("IC73.bin");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A missing .bin file and a FIFO both give "cannot read", while a missing .zip is passed over
    // without a line. The load has to return rather than block on the FIFO, or this test never
    // finishes.
    EXPECT_EQ (load ({ files.file ("IC72.bin"), fifo, files.file ("absent.zip") }),
               "IC72.bin: cannot read\nIC73.bin: cannot read\n" + stillMissingAll);
}

// A load that only adds IC77 to a complete set writes just its success line. The status line
// changes only in its count, because the set hash covers required images only.
TEST_F (PromLoad, OptionalImageJoinsACompleteSet)
{
    load (writeRequiredSet ("set"));
    const auto before = processor.promStatusLine();
    ASSERT_TRUE (before.contains ("  (7 of 10 images)")) << before;

    EXPECT_EQ (load ({ files.writeImage ("extra", slotIC77) }), successLine ("IC77.bin", slotIC77));
    expectImages ({ 0, 1, 2, 3, 4, 5, 6, slotIC77 });
    EXPECT_EQ (processor.promStatusLine(), before.replace ("(7 of 10 images)", "(8 of 10 images)"));
}

// Four damaged copies of a valid archive must each give an empty report and leave the images, the
// status line and the stored settings exactly as they were.
TEST_F (PromLoad, BrokenArchivesChangeNothing)
{
    load (writeRequiredSet ("set"));
    const auto images = processor.images();
    const auto status = processor.promStatusLine();
    const auto settings = test::promSettingsFile().loadFileAsString();

    const auto good = test::writeZip (files.file ("good.zip"), { { "IC72.bin", patternImage (slotIC72, 1) },
                                                                 { "IC73.bin", patternImage (slotIC73, 1), 0 } });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    // Keeps only the first half, losing the end of the archive where the ZIP format puts its
    // central directory and end record.
    juce::MemoryBlock truncated (data, size / 2);
    juce::MemoryBlock badLocalHeaders (bytes);
    juce::MemoryBlock directoryPastTheEnd (bytes);
    for (std::size_t i = 0; i + 4 <= size; ++i)
    {
        // Zeroing the third byte of each local header signature breaks every local header.
        if (std::memcmp (data + i, "PK\x03\x04", 4) == 0)
            badLocalHeaders[i + 2] = 0;
        // Overwrites the four bytes at offset 16 of the end-of-central-directory record, the field
        // in which the ZIP format stores the central directory's offset.
        if (std::memcmp (data + i, "PK\x05\x06", 4) == 0)
            directoryPastTheEnd.copyFrom ("\xf0\xff\xff\x7f", i + 16, 4);
    }
    juce::MemoryBlock junk (4096);
    juce::Random (3).fillBitsRandomly (junk.getData(), junk.getSize());

    // The same path is rewritten for each case, and SCOPED_TRACE names the case in any failure.
    for (const auto* broken : { &truncated, &badLocalHeaders, &directoryPastTheEnd, &junk })
    {
        SCOPED_TRACE (broken == &truncated ? "truncated" : broken == &badLocalHeaders ? "bad local headers"
                      : broken == &directoryPastTheEnd ? "directory past the end" : "junk");
        const auto file = files.file ("broken.zip");
        ASSERT_TRUE (file.replaceWithData (broken->getData(), broken->getSize()));
        // The set is already complete and the archive yields nothing, so not even a "still
        // missing" line appears.
        EXPECT_EQ (load ({ file }), "");
        EXPECT_EQ (processor.images(), images);
        EXPECT_EQ (processor.promStatusLine(), status);
        EXPECT_EQ (test::promSettingsFile().loadFileAsString(), settings);
    }
}

/** Byte offsets of every occurrence of a four-byte ZIP signature. */
std::vector<std::size_t> signatures (const juce::MemoryBlock& bytes, const char* signature)
{
    // Checks every byte offset, so a match inside entry data counts as well; the caller asserts
    // the exact number of matches.
    std::vector<std::size_t> found;
    const auto* data = static_cast<const char*> (bytes.getData());
    for (std::size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, signature, 4) == 0)
            found.push_back (i);
    return found;
}

void putLittleEndian (juce::MemoryBlock& bytes, std::size_t offset, std::uint32_t value)
{
    // Stores the value as four little-endian bytes, the byte order of ZIP header fields, whatever
    // the host's order.
    const auto little = juce::ByteOrder::swapIfBigEndian (value);
    bytes.copyFrom (&little, (int) offset, 4);
}

// An archive entry is taken only when its data matches the CRC-32 and size its
// archive stores; one that does not is named in the report and changes nothing,
// while the sound entries beside it still load.
TEST_F (PromLoad, DamagedArchiveEntriesAreReportedAndChangeNothing)
{
    // A complete set is installed first, so the checks can tell an unchanged slot from one that
    // was overwritten.
    load (writeRequiredSet ("set"));
    const auto images = processor.images();

    const auto ic72 = patternImage (slotIC72, 1);
    // One MiB of a short repeating pattern compresses well, so IC76's entry stays small in the
    // archive but inflates far beyond 256 bytes.
    PromImage inflatesFar (1 << 20);
    for (std::size_t i = 0; i < inflatesFar.size(); ++i)
        inflatesFar[i] = (std::uint8_t) (i * 7);
    const auto zip = test::writeZip (files.file ("proms.zip"), { { "IC72.bin", ic72, 0 },
                                                                 { "IC74.bin", patternImage (slotIC74, 1), 0 },
                                                                 { "IC76.bin", inflatesFar } });
    juce::MemoryBlock sound;
    ASSERT_TRUE (zip.loadFileAsData (sound));

    // One byte of the stored IC72 data changed.
    auto flipped = sound;
    const auto* data = static_cast<const char*> (sound.getData());
    // IC72 is stored uncompressed, so its bytes appear verbatim in the archive; the search finds
    // them and byte 100 of that image is flipped.
    const auto at = std::search (data, data + sound.getSize(), ic72.begin(), ic72.end(),
                                 [] (char a, std::uint8_t b) { return (std::uint8_t) a == b; }) - data;
    ASSERT_LT ((std::size_t) at, sound.getSize());
    flipped[(size_t) at + 100] ^= 0x01;

    // IC76's headers claim 256 bytes with the CRC-32 of its first 256: the data inflates to 1 MiB.
    auto overlong = sound;
    // Only the CRC-32 and the uncompressed size are rewritten, at offsets 14 and 22 of IC76's
    // local header and 16 and 24 of its central entry (the third of each). The compressed size
    // stays, so the whole 1 MiB stream still inflates.
    const auto claimedCrc = (std::uint32_t) crc32 (0, inflatesFar.data(), 256);
    const auto local = signatures (sound, "PK\x03\x04"), central = signatures (sound, "PK\x01\x02");
    ASSERT_EQ (local.size(), 3u);
    ASSERT_EQ (central.size(), 3u);
    putLittleEndian (overlong, local[2] + 14, claimedCrc);
    putLittleEndian (overlong, local[2] + 22, 256);
    putLittleEndian (overlong, central[2] + 16, claimedCrc);
    putLittleEndian (overlong, central[2] + 24, 256);

    const juce::String damage = ": damaged (its data does not match its checksum or size)\n";
    struct Case { const char* what; const juce::MemoryBlock& bytes; juce::String damagedLine; };
    for (const auto& c : { Case { "a changed byte", flipped, "proms.zip:IC72.bin" + damage },
                           Case { "an entry longer than its headers say", overlong, "proms.zip:IC76.bin" + damage } })
    {
        SCOPED_TRACE (c.what);
        // Puts the complete set back before each case, since the previous case loaded new IC72 and
        // IC74 images.
        processor.installPromSet (images);
        ASSERT_TRUE (zip.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto report = load ({ zip });
        EXPECT_TRUE (report.contains (c.damagedLine)) << report;
        EXPECT_TRUE (report.contains ("proms.zip:IC74.bin -> IC74 control\n")) << report;
        // With the flipped byte IC72 keeps its earlier image; in the overlong case IC72's data is
        // intact, so its new variant loads.
        EXPECT_EQ (processor.images()[slotIC72], &c.bytes == &flipped ? images[slotIC72] : ic72);
        EXPECT_EQ (processor.images()[slotIC76], images[slotIC76]);
        EXPECT_EQ (processor.images()[slotIC74], patternImage (slotIC74, 1));
    }
}

// A set that cannot be stored stays in force for the session, and the report
// says it will not come back; its other lines are those of any load.
TEST_F (PromLoad, ASetThatCannotBeStoredSaysSo)
{
    const auto settingsFile = test::promSettingsFile();
    // A folder at the settings path makes the save fail, while loading itself still succeeds.
    ASSERT_TRUE (settingsFile.createDirectory().wasOk());  // the settings path is a folder

    const auto report = load (writeRequiredSet ("set"));
    // Removed straight after the load so that the folder does not outlast this test.
    settingsFile.deleteRecursively();

    juce::String expected;
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        expected << successLine (imageFileName (slot), slot);
    expected << "the PROM set could not be stored (" << settingsFile.getFullPathName()
             << " is a folder): it is in use now but will not come back at the next start\n";
    // Apart from the storage line, the lines match an ordinary load; the storage line names the
    // path and must come last.
    EXPECT_EQ (sortedLines (report), sortedLines (expected));
    EXPECT_TRUE (report.endsWith ("will not come back at the next start\n")) << report;
    expectImages ({ 0, 1, 2, 3, 4, 5, 6 });
    EXPECT_TRUE (processor.promStatusLine().startsWith ("PROMs loaded")) << processor.promStatusLine();
}
} // namespace
} // namespace qvl
