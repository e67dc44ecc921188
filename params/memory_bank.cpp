/*
 * Converts the twelve delay time parameters to and from memory records of 16-bit words, and a bank
 * of 80 records to and from a flat byte block. Each word index maps to a parameter ID. The slide
 * and auto rate words have their own encodings, and every other word uses the time encoding.
 */
#include "params/memory_bank.h"

#include "engine/time_words.h"
#include "params/layout.h"
#include "params/parameter_ids.h"

#include <algorithm>

namespace qvl
{
juce::String memoryWordId (int word)
{
    return ids::forKey (rawIndexOfWord (word));
}

namespace
{
    std::uint16_t encodeWord (int word, double value)
    {
        switch (word)
        {
            case wordSlide:    return slideWord (value);
            case wordAutoRate: return rateWord (value);
            default:           return timeWord (value);
        }
    }

    double decodeWord (int word, std::uint16_t value)
    {
        switch (word)
        {
            case wordSlide:    return slideFromWord (value);
            case wordAutoRate: return rateFromWord (value);
            default:           return timeFromWord (value);
        }
    }
} // namespace

MemoryRecord recordFromParameters (juce::AudioProcessorValueTreeState& parameters)
{
    MemoryRecord record;
    for (int word = 0; word < (int) record.words.size(); ++word)
    {
        const auto& parameter = *parameters.getParameter (memoryWordId (word));
        // Reads the live value, and replaces a non-finite value with the default before encoding.
        const auto value = finiteOrDefault (parameter, parameters.getRawParameterValue (memoryWordId (word))->load());
        record.words[(size_t) word] = encodeWord (word, (double) value);
    }
    return record;
}

void applyRecord (juce::AudioProcessorValueTreeState& parameters, const MemoryRecord& record)
{
    for (int word = 0; word < (int) record.words.size(); ++word)
    {
        auto* parameter = parameters.getParameter (memoryWordId (word));
        const auto& range = parameter->getNormalisableRange();
        // The decoded value is snapped to the range and step, then converted to 0..1 for the host.
        const auto value = range.snapToLegalValue ((float) decodeWord (word, record.words[(size_t) word]));
        parameter->setValueNotifyingHost (range.convertTo0to1 (value));
    }
}

juce::MemoryBlock bankToBytes (const MemoryBank& bank)
{
    juce::MemoryBlock bytes (bankByteCount);
    auto* out = static_cast<std::uint8_t*> (bytes.getData());
    // Two bytes per word, high byte first, e.g. 0x1234 becomes 0x12 then 0x34; 80 records of 12
    // words fill the 1920 bytes.
    for (const auto& record : bank)
        for (const auto word : record.words)
        {
            *out++ = (std::uint8_t) (word >> 8);
            *out++ = (std::uint8_t) (word & 0xFF);
        }
    return bytes;
}

std::optional<MemoryBank> bankFromBytes (const juce::MemoryBlock& bytes)
{
    // A block of any other size is rejected rather than partly read.
    if (bytes.getSize() != (size_t) bankByteCount)
        return std::nullopt;

    MemoryBank bank;
    const auto* in = static_cast<const std::uint8_t*> (bytes.getData());
    for (auto& record : bank)
        for (auto& word : record.words)
        {
            // Rebuilds each word high byte first, mirroring bankToBytes.
            word = (std::uint16_t) ((in[0] << 8) | in[1]);
            in += 2;
        }
    return bank;
}
} // namespace qvl
