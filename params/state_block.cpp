#include "memory_bank.h"
#include "processor.h"

#include <cstdlib>

// The saved state: the parameter tree as XML with the delay memory bank, the
// memory in force and (for information only) the PROM status as attributes.

namespace
{
const juce::Identifier memoriesAttribute { "memories" };
const juce::Identifier latchedMemoryAttribute { "latchedMemory" };
const juce::Identifier promStatusAttribute { "promStatus" };

// The bank text carries its byte count before the "."; only a 1920-byte bank is
// usable, so nothing else is decoded (a forged count would otherwise size the buffer).
std::optional<qvl::MemoryBank> decodeBank (const juce::XmlElement& xml)
{
    const auto text = xml.getStringAttribute (memoriesAttribute);
    if (! text.containsChar ('.') || text.upToFirstOccurrenceOf (".", false, false).getIntValue() != qvl::bankByteCount)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (text))
        return std::nullopt;
    return qvl::bankFromBytes (bytes);
}

// Read as strtol reads base 10: leading spaces, a sign, digits; no digits give 0.
int decodeLatchedMemory (const juce::XmlElement& xml)
{
    if (! xml.hasAttribute (latchedMemoryAttribute))
        return 0;
    const auto value = std::strtol (xml.getStringAttribute (latchedMemoryAttribute).toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit (0L, (long) qvl::memoryCount - 1, value);
}
} // namespace

void QuorvanelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return;

    {
        const juce::ScopedLock lock (memoriesLock);
        storePanelTimes();
        xml->setAttribute (memoriesAttribute, qvl::bankToBytes (memories).toBase64Encoding());
        xml->setAttribute (latchedMemoryAttribute, latchedMemory.load());
    }
    xml->setAttribute (promStatusAttribute, promStatus);
    copyXmlToBinary (*xml, destData);
}

void QuorvanelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        const auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;

        auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.isValid())
            return;

        const auto bank = decodeBank (*xml);
        const int memory = decodeLatchedMemory (*xml);
        for (const auto& attribute : { memoriesAttribute, latchedMemoryAttribute, promStatusAttribute })
            tree.removeProperty (attribute, nullptr);

        parameters.replaceState (tree);

        {
            const juce::ScopedLock lock (memoriesLock);
            if (bank.has_value())
                memories = *bank;
            latchedMemory.exchange (memory);
        }

        stateRestored.exchange (true);
    }
    catch (...)
    {
        // A block that cannot be restored is ignored; what was replaced stays replaced.
    }
}
