#include "tests/processor/processor_fixtures.h"

#include <gtest/gtest.h>

// State blocks the state fuzzer (fuzz/) found taken when they should not be:
// text that is not UTF-8, which the framework decodes by guesswork (reading past
// the end of the block for a sequence cut short there), and an attribute named
// twice, which leaves other parameters in force than the next save writes.

namespace
{
using namespace qvl::test;

/** A state block around the given XML text, its length field exact. */
juce::MemoryBlock blockOfText (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

// Each block would be taken as it stands if not for the one fault it carries.
TEST (UntrustedState, BlocksThatAreNotWellFormedChangeNothing)
{
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMS latchedMemory="5">)";
    const std::string tail = "</PARAMS>";
    struct Case { const char* fault; std::string param; };
    const Case cases[] {
        { "a value named twice", R"(<PARAM id="/Quorvanel/Tap4/Time" value="500" value="0"/>)" },
        { "a stray UTF-8 lead byte", "<PARAM id=\"/Quorvanel/Tap4/Time\" value=\"500\xC3\"/>" },
        { "a sequence cut at the end", "<PARAM id=\"/Quorvanel/Tap4/Time\" value=\"500\"/>\xF0\x9F" },
    };

    QuorvanelProcessor processor;
    setRaw (processor, qvl::ids::tapTime (4), 321.0f);
    const auto before = save (processor);

    for (const auto& c : cases)
    {
        const auto block = blockOfText (head + c.param + tail);
        EXPECT_FALSE (processor.restoreState (block.getData(), (int) block.getSize())) << c.fault;
        EXPECT_FALSE (processor.restorePending()) << c.fault;
        EXPECT_EQ (processor.memoryInForce(), 0) << c.fault;
        EXPECT_EQ (save (processor), before) << c.fault;
    }

    // The same block without the fault restores.
    const auto good = blockOfText (head + R"(<PARAM id="/Quorvanel/Tap4/Time" value="500"/>)" + tail);
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_TRUE (processor.restorePending());
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::tapTime (4)), 500.0f);
    EXPECT_EQ (processor.memoryInForce(), 5);
}
} // namespace
