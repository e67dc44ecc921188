#pragma once

// The saved state's plain parts: reading and checking the block, the delay
// memory bank and memory in force kept as attributes of its root, and the
// parameter children a restore leaves in the tree.

#include "params/memory_bank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace qvl::state
{
inline const juce::Identifier memoriesAttribute { "memories" };
inline const juce::Identifier latchedMemoryAttribute { "latchedMemory" };
inline const juce::Identifier promStatusAttribute { "promStatus" };

/** The XML of a block in the framework's container; nothing for a damaged block
    or text that is not UTF-8. */
std::unique_ptr<juce::XmlElement> xmlFromBlock (const void* data, int sizeInBytes);

/** Whether every name is one the XML rules allow and no attribute is named twice. */
bool wellFormed (const juce::XmlElement& element);

/** The bank of the "memories" attribute; nothing unless it holds exactly 1920 bytes. */
std::optional<MemoryBank> decodeBank (const juce::XmlElement& xml);

/** The memory in force, read as strtol reads it and clamped to the bank; 0 when absent. */
int decodeLatchedMemory (const juce::XmlElement& xml);

/** Leaves one child per parameter in the tree, holding the value it will take. */
void settleParameterChildren (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace qvl::state
