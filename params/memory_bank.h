#pragma once

#include "engine/time_words.h"

#include <array>
#include <cstdint>

namespace qvl
{
/** One delay memory: the panel's twelve time settings as hardware words:
    tap 1..8 times, slide position, auto limit, auto rate, echo time. */
struct MemoryRecord
{
    std::array<std::uint16_t, memoryWordCount> words {};

    bool operator== (const MemoryRecord&) const = default;
};

constexpr int memoryCount = 80;
using MemoryBank = std::array<MemoryRecord, memoryCount>;

} // namespace qvl

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace qvl
{
/** Parameter ID behind each word of a record. */
juce::String memoryWordId (int word);

/** The panel's current times, encoded. */
MemoryRecord recordFromParameters (juce::AudioProcessorValueTreeState& parameters);

/** Sets the twelve time parameters from a record, telling the host. */
void applyRecord (juce::AudioProcessorValueTreeState& parameters, const MemoryRecord& record);

constexpr int bankByteCount = memoryCount * memoryWordCount * 2;  // 1920

/** The bank as bytes: records in order, words big-endian. */
juce::MemoryBlock bankToBytes (const MemoryBank& bank);
std::optional<MemoryBank> bankFromBytes (const juce::MemoryBlock& bytes);
} // namespace qvl
