#include "processor/processor.h"

#include "params/state_block.h"

// Saving and restoring the processor's whole state as one block: the parameter
// tree as XML with the delay memory bank, the memory in force and (for
// information only) the PROM status as attributes.

void QuorvanelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return;

    {
        const juce::ScopedLock lock (memoriesLock);
        storePanelTimes();
        xml->setAttribute (qvl::state::memoriesAttribute, qvl::bankToBytes (memories).toBase64Encoding());
        xml->setAttribute (qvl::state::latchedMemoryAttribute, latchedMemory.load());
    }
    xml->setAttribute (qvl::state::promStatusAttribute, promStatus);
    copyXmlToBinary (*xml, destData);
}

void QuorvanelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool QuorvanelProcessor::restoreState (const void* data, int sizeInBytes)
{
    try
    {
        const auto xml = qvl::state::xmlFromBlock (data, sizeInBytes);
        if (xml == nullptr || ! qvl::state::wellFormed (*xml)
            || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return false;

        auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.isValid())
            return false;

        const auto bank = qvl::state::decodeBank (*xml);
        const int memory = qvl::state::decodeLatchedMemory (*xml);
        for (const auto& attribute : { qvl::state::memoriesAttribute, qvl::state::latchedMemoryAttribute, qvl::state::promStatusAttribute })
            tree.removeProperty (attribute, nullptr);
        qvl::state::settleParameterChildren (tree, getParameters());

        parameters.replaceState (tree);

        {
            const juce::ScopedLock lock (memoriesLock);
            if (bank.has_value())
                memories = *bank;
            latchedMemory.exchange (memory);
        }

        stateRestored.exchange (true);
        announceParametersToLv2Host();
        return true;
    }
    catch (...)
    {
        // A block that cannot be restored is ignored; what was replaced stays replaced.
        return false;
    }
}
