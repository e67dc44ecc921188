/*
 * Tests the processor's bank of stored panel memories. recallMemory() first writes the current
 * panel into the memory in force, then loads the record chosen by the delayMemory parameter and
 * makes it the memory in force. Each record is an array of twelve 16-bit words, and the tap and
 * echo times here follow word = 65535 − 40 × milliseconds. bankToBytes and bankFromBytes turn the
 * whole bank into a byte block and back, and give no bank for a block of the wrong size.
 */
#include "params/memory_bank.h"
#include "tests/processor/processor_fixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace qvl::test;

TEST (MemoryBank, StartsWithTheDefaultTimesInEveryMemory)
{
    QuorvanelProcessor processor;
    // By the time rule the first word gives Tap 1 125 ms, since (65535 − 60535) / 40 = 125, and
    // each following tap word is 5000 lower, so 125 ms longer; every memory must start equal to
    // this record.
    const qvl::MemoryRecord expected { { 60535, 55535, 50535, 45535, 40535, 35535, 30535, 25535, 0, 64735, 101, 53535 } };
    for (const auto& record : processor.memoryBank())
        ASSERT_EQ (record, expected);
    EXPECT_EQ (processor.memoryInForce(), 0);
}

TEST (MemoryBank, RecallStoresThePanelThenLoadsTheSelectedMemory)
{
    QuorvanelProcessor processor;
    // Memory 5 holds Tap 1 at 10 ms (65535 − 400) and echo at 50 ms, and Tap 2 at word 0, the
    // longest time: 65535 / 40 = 1638.375 ms.
    processor.writeMemory (5, { { 65535 - 40 * 10, 0, 0, 0, 0, 0, 0, 0, 0xFFE0, 0xFCDF, 2046, 65535 - 40 * 50 } });

    setRaw (processor, qvl::ids::tapTime (1), 400.0f);
    setRaw (processor, qvl::ids::delayMemory, 5.0f);
    // Recall first stores the panel into memory 0, the one in force, then loads memory 5 because
    // the selector reads 5.
    processor.recallMemory();

    // Tap 1 was 400 ms when stored: 65535 − 40 × 400 = 49535.
    EXPECT_EQ (processor.memoryBank()[0].words[0], 49535);
    EXPECT_EQ (processor.memoryInForce(), 5);
    EXPECT_TRUE (processor.recallPending());
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::tapTime (1)), 10.0f);
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::tapTime (2)), 1638.375f);
    EXPECT_NEAR (raw (processor, qvl::ids::slidePosition), -0.8f, 1e-4f);  // the range snaps in single precision
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::autoLimit), 20.0f);
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::autoRate), 1.0f);
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::echoTime), 50.0f);
}

TEST (MemoryBank, RecallOfTheMemoryInForceKeepsTheParameters)
{
    QuorvanelProcessor processor;
    setRaw (processor, qvl::ids::tapTime (3), 333.325f);
    setRaw (processor, qvl::ids::slidePosition, -12.5f);
    setRaw (processor, qvl::ids::autoRate, 777.0f);
    // Recalling the memory in force still stores first, so the panel makes a round trip through
    // its words; 333.325 × 40 = 13333 is a whole step, so the time comes back exactly.
    processor.recallMemory();

    EXPECT_EQ (processor.memoryInForce(), 0);
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::tapTime (3)), 333.325f);
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::slidePosition), -12.5f);
    EXPECT_FLOAT_EQ (raw (processor, qvl::ids::autoRate), 777.0f);
}

TEST (MemoryBank, RecallTellsHostsThatTheStateChanged)
{
    struct StateChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Counts only notifications flagged as non-parameter state changes, so the parameter
        // changes below leave it at zero.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            count += details.nonParameterStateChanged ? 1 : 0;
        }
        int count = 0;
    } stateChanges;

    QuorvanelProcessor processor;
    processor.addListener (&stateChanges);
    setRaw (processor, qvl::ids::delayMemory, 5.0f);
    setRaw (processor, qvl::ids::tapTime (1), 400.0f);
    EXPECT_EQ (stateChanges.count, 0) << "parameters alone";
    processor.recallMemory();
    EXPECT_EQ (stateChanges.count, 1);
    processor.removeListener (&stateChanges);
}

TEST (MemoryBank, ExtremesSurviveStoreAndRecall)
{
    QuorvanelProcessor processor;
    struct Case { juce::String id; float value; };
    // Ends of each range and zero; Tap 8 at 1638.375 ms is word 0 and at 0 ms is word 65535, and
    // an echo of 0.025 ms is one step from the top, 65534.
    const Case cases[] {
        { qvl::ids::autoRate, 1.0f }, { qvl::ids::autoRate, 1999.0f }, { qvl::ids::autoRate, 0.0f },
        { qvl::ids::slidePosition, -819.2f }, { qvl::ids::slidePosition, 819.175f },
        { qvl::ids::tapTime (8), 1638.375f }, { qvl::ids::tapTime (8), 0.0f }, { qvl::ids::echoTime, 0.025f },
    };

    for (const auto& c : cases)
    {
        setRaw (processor, c.id, c.value);
        // Memory 79 is the last of the 80 records, so each value also passes through the far end
        // of the bank.
        setRaw (processor, qvl::ids::delayMemory, 79.0f);
        processor.recallMemory();  // stores into 0, loads 79
        setRaw (processor, qvl::ids::delayMemory, 0.0f);
        processor.recallMemory();  // stores into 79, loads 0 back
        EXPECT_FLOAT_EQ (raw (processor, c.id), c.value) << c.id;
    }
}

TEST (MemoryBank, SelectorAloneChangesNothing)
{
    QuorvanelProcessor processor;
    // A copy of the whole bank, to show below that neither the tap change nor the selector change
    // wrote into it.
    const auto before = processor.memoryBank();
    setRaw (processor, qvl::ids::tapTime (1), 400.0f);
    setRaw (processor, qvl::ids::delayMemory, 42.0f);
    EXPECT_EQ (processor.memoryBank(), before);
    EXPECT_EQ (processor.memoryInForce(), 0);
    EXPECT_FALSE (processor.recallPending());
}

TEST (MemoryBank, BytesAreBigEndianRecordsInOrder)
{
    // A zero-filled bank of 80 records of 12 words; at 2 bytes a word that is 80 × 12 × 2 = 1920
    // bytes.
    qvl::MemoryBank bank {};
    bank[0].words[0] = 0x1234;
    bank[79].words[11] = 0xABCD;
    const auto bytes = qvl::bankToBytes (bank);
    ASSERT_EQ (bytes.getSize(), 1920u);
    EXPECT_EQ ((std::uint8_t) bytes[0], 0x12);
    EXPECT_EQ ((std::uint8_t) bytes[1], 0x34);
    // The last word of record 79 starts at byte (79 × 12 + 11) × 2 = 1918, high byte first.
    EXPECT_EQ ((std::uint8_t) bytes[1918], 0xAB);
    EXPECT_EQ ((std::uint8_t) bytes[1919], 0xCD);
    EXPECT_EQ (qvl::bankFromBytes (bytes), bank);

    // A block one byte short or one byte over yields no bank at all.
    EXPECT_FALSE (qvl::bankFromBytes (juce::MemoryBlock (1919)).has_value());
    EXPECT_FALSE (qvl::bankFromBytes (juce::MemoryBlock (1921)).has_value());
}
} // namespace
