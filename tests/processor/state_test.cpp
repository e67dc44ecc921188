/*
 * Tests the processor's saved state block from end to end. It covers the block's byte framing and
 * XML layout, a full round trip of parameters, memory bank and memory in force, blocks that must
 * be rejected without changing anything, odd but well-framed blocks read as far as possible, and
 * survival through the standalone program's file and base-64 settings formats. Small helpers
 * convert between a block and its XML, restore a block into a processor and rewrite one word of a
 * stored memory, so each test can edit the XML and rebuild a block. Most checks compare whole
 * saved blocks rather than single fields.
 */
#include "engine/time_words.h"
#include "params/memory_bank.h"
#include "tests/processor/processor_fixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace qvl::test;

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void restore (QuorvanelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Copies the whole record, changes only its first word and writes it back through writeMemory, so
// the memory's other words keep their stored values.
void writeFirstWord (QuorvanelProcessor& processor, int memory, std::uint16_t word)
{
    auto record = processor.memoryBank()[(std::size_t) memory];
    record.words[0] = word;
    processor.writeMemory (memory, record);
}

// A processor whose state differs from the defaults everywhere it can.
void changeEverything (QuorvanelProcessor& processor)
{
    setRaw (processor, qvl::ids::tapTime (2), 432.1f);
    setRaw (processor, qvl::ids::feedback, 7.5f);
    setRaw (processor, qvl::ids::echoMode, 1.0f);
    setRaw (processor, qvl::ids::delayMemory, 12.0f);
    processor.recallMemory();  // memory 12 in force, memory 0 holds Tap 2 at 432.1 ms
    // Set after the recall, so the live Tap 5 differs from what memory 12 holds until the next
    // save copies it in.
    setRaw (processor, qvl::ids::tapTime (5), 55.5f);
}

TEST (StateBlock, HasTheContainerLayout)
{
    QuorvanelProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());

    // The frame is a four-byte tag, a four-byte little-endian length, the XML text and one
    // terminating zero byte, so the length field equals the size minus 9.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getNumChildElements(), 43);
    // The three state attributes come first and in this order, ahead of the parameter children.
    EXPECT_EQ (xml->getAttributeName (0), "memories");
    EXPECT_EQ (xml->getAttributeName (1), "latchedMemory");
    EXPECT_EQ (xml->getAttributeName (2), "promStatus");
    EXPECT_EQ (xml->getStringAttribute ("latchedMemory"), "0");
    EXPECT_EQ (xml->getStringAttribute ("promStatus"), processor.promStatusLine());

    const auto memories = xml->getStringAttribute ("memories");
    // The bank is written as a byte count, a dot and base-64 text at six bits per character: 1920
    // × 8 / 6 = 2560 characters after the five-character prefix.
    EXPECT_TRUE (memories.startsWith ("1920."));
    EXPECT_EQ (memories.length(), 5 + 2560);

    // Saving must not alter the state, and two saves of the same state must produce the same
    // bytes.
    EXPECT_EQ (save (processor), block) << "two saves without a change differ";
}

TEST (StateBlock, RoundTripsParametersBankAndMemoryInForce)
{
    QuorvanelProcessor original;
    changeEverything (original);
    const auto block = save (original);  // stores Tap 5 into memory 12

    QuorvanelProcessor restored;
    restore (restored, block);

    for (auto* p : original.getParameters())
    {
        // Every parameter is compared by its ID, so none can drop out of the round trip unnoticed.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_EQ (raw (restored, id), raw (original, id)) << id;
    }
    EXPECT_EQ (restored.memoryBank(), original.memoryBank());
    EXPECT_EQ (restored.memoryInForce(), 12);
    // A restore that is taken leaves this flag set, while the rejected blocks in the next test
    // leave it clear.
    EXPECT_TRUE (restored.restorePending());
    // Tap 5 is word 4 of the record, and it holds the 55.5 ms that was set after the recall.
    EXPECT_FLOAT_EQ (qvl::timeFromWord (restored.memoryBank()[12].words[4]), 55.5f);

    // Bank, memory in force and PROM status travel only as attributes of the saved XML and must
    // not stay behind as properties of the parameter tree.
    for (const auto* attribute : { "memories", "latchedMemory", "promStatus" })
        EXPECT_FALSE (restored.parameterTree().state.hasProperty (attribute)) << attribute;
    EXPECT_EQ (save (restored), save (original));
}

TEST (StateBlock, RejectedBlocksChangeNothing)
{
    QuorvanelProcessor source;
    changeEverything (source);
    const auto good = save (source);

    // Each variant breaks one thing in a good block: a foreign root tag, half the bytes, the tag's
    // first byte, a zero length field, random bytes, and eight bytes, fewer than the nine-byte
    // frame needs.
    auto foreign = xmlOf (good);
    foreign->setTagName ("OTHERPLUGIN");

    auto truncated = good;
    truncated.setSize (good.getSize() / 2);

    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'X';

    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const juce::MemoryBlock rejected[] { blockOf (*foreign), truncated, badMagic, zeroLength, noise, juce::MemoryBlock (8) };

    for (const auto& block : rejected)
    {
        // Each case gets a fresh processor with its own non-default feedback, a changed word in
        // memory 3 and memory 7 in force, so any partial restore would show in the saved block.
        QuorvanelProcessor processor;
        setRaw (processor, qvl::ids::feedback, 3.0f);
        writeFirstWord (processor, 3, 1234);
        setRaw (processor, qvl::ids::delayMemory, 7.0f);
        processor.recallMemory();
        const auto before = save (processor);

        restore (processor, block);
        EXPECT_EQ (save (processor), before);
        EXPECT_EQ (processor.memoryInForce(), 7);
        EXPECT_FALSE (processor.restorePending());
    }
}

TEST (StateBlock, ReadsWhatItCanOfOddBlocks)
{
    QuorvanelProcessor source;
    changeEverything (source);
    const auto good = xmlOf (save (source));

    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> edit;
        int latched;
        bool bankRestored;
    };
    // Builds an edit that stores a zero-filled bank of count bytes, so the cases can use one byte
    // fewer or more than the 1920 a bank holds.
    const auto withBankBytes = [] (int count) {
        return [count] (juce::XmlElement& xml) { xml.setAttribute ("memories", juce::MemoryBlock ((size_t) count, true).toBase64Encoding()); };
    };
    // The root tag matches without regard to case. A wrong-sized or unreadable bank leaves the
    // bank as it was, while the rest still loads. The memory in force is clamped to 0 to 79,
    // leading spaces and a sign are read, trailing text is ignored, and unreadable or missing text
    // reads as 0.
    const Case cases[] {
        { "lower-case root", [] (auto& xml) { xml.setTagName ("params"); }, 12, true },
        { "1919 bank bytes", withBankBytes (1919), 12, false },
        { "1921 bank bytes", withBankBytes (1921), 12, false },
        { "huge bank count", [] (auto& xml) { xml.setAttribute ("memories", "2000000000.ABCD"); }, 12, false },
        { "bank text without count", [] (auto& xml) { xml.setAttribute ("memories", "garbage"); }, 12, false },
        { "latched 80", [] (auto& xml) { xml.setAttribute ("latchedMemory", "80"); }, 79, true },
        { "latched -3", [] (auto& xml) { xml.setAttribute ("latchedMemory", "-3"); }, 0, true },
        { "latched text", [] (auto& xml) { xml.setAttribute ("latchedMemory", "seven"); }, 0, true },
        { "latched spaces and tail", [] (auto& xml) { xml.setAttribute ("latchedMemory", "  +15xyz"); }, 15, true },
        { "latched missing", [] (auto& xml) { xml.removeAttribute ("latchedMemory"); }, 0, true },
    };

    for (const auto& c : cases)
    {
        auto xml = std::make_unique<juce::XmlElement> (*good);
        c.edit (*xml);

        QuorvanelProcessor processor;
        // This marker in memory 40 survives only if the block's bank is not taken.
        writeFirstWord (processor, 40, 4321);
        restore (processor, blockOf (*xml));

        EXPECT_EQ (processor.memoryInForce(), c.latched) << c.what;
        EXPECT_EQ (processor.memoryBank()[40].words[0] == 4321, ! c.bankRestored) << c.what;
        // Parameters load in every case, whatever happened to the bank or the memory in force.
        EXPECT_FLOAT_EQ (raw (processor, qvl::ids::feedback), 7.5f) << c.what;
        EXPECT_TRUE (processor.restorePending()) << c.what;
    }
}

TEST (StateBlock, NonsenseParameterValuesAreDefaultedOrClamped)
{
    QuorvanelProcessor source;
    auto xml = xmlOf (save (source));
    // The parameter children are rebuilt from scratch, so each one below is the only entry for its
    // ID, apart from the deliberate duplicate.
    xml->deleteAllChildElementsWithTagName ("PARAM");

    auto addParam = [&] (const juce::String& id, const juce::String& value) {
        auto* child = xml->createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    };
    addParam (qvl::ids::tapTime (1), "99999");      // clamped to the range
    addParam (qvl::ids::feedback, "loud");          // text reads as 0
    addParam (qvl::ids::inputLevel, "-3.5");
    addParam (qvl::ids::inputLevel, "6");           // duplicate: one of them wins, nothing breaks
    addParam ("/Quorvanel/Nonexistent", "1");
    // Echo Time has no child: it returns to its default

    QuorvanelProcessor processor;
    // Moved away from its default so the test can see it return to 300 ms when the block has no
    // child for it.
    setRaw (processor, qvl::ids::echoTime, 900.0f);
    restore (processor, blockOf (*xml));

    // 99999 ms clamps to the top of the range, 1638.375 ms.
    EXPECT_EQ (raw (processor, qvl::ids::tapTime (1)), 1638.375f);
    EXPECT_EQ (raw (processor, qvl::ids::feedback), 0.0f);
    EXPECT_TRUE (raw (processor, qvl::ids::inputLevel) == -3.5f || raw (processor, qvl::ids::inputLevel) == 6.0f);
    EXPECT_EQ (raw (processor, qvl::ids::echoTime), 300.0f);
}

// The standalone program's "Save current state..." writes the block as the
// file's whole content, "Load a saved state..." reads it back the same way, and
// its settings keep the block as base-64 text under "filterState".
TEST (StateBlock, SurvivesTheStandaloneFileAndSettingsFormats)
{
    QuorvanelProcessor original;
    changeEverything (original);

    // The block is the file's whole content, written raw and read back raw; the file is removed
    // once it has been loaded.
    const auto file = juce::File::createTempFile (".state");
    juce::MemoryBlock saved;
    original.getStateInformation (saved);
    ASSERT_TRUE (file.replaceWithData (saved.getData(), saved.getSize()));

    QuorvanelProcessor fromFile;
    juce::MemoryBlock loaded;
    ASSERT_TRUE (file.loadFileAsData (loaded));
    fromFile.setStateInformation (loaded.getData(), (int) loaded.getSize());
    file.deleteFile();

    juce::MemoryBlock fromSettingsText;
    // Round trip through base-64 text, as the settings keep it.
    ASSERT_TRUE (fromSettingsText.fromBase64Encoding (saved.toBase64Encoding()));
    QuorvanelProcessor fromSettings;
    fromSettings.setStateInformation (fromSettingsText.getData(), (int) fromSettingsText.getSize());

    EXPECT_EQ (save (fromFile), save (original));
    EXPECT_EQ (save (fromSettings), save (original));
}
} // namespace
