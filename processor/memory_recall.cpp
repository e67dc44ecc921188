#include "processor/processor.h"

#include "params/layout.h"
#include "params/parameter_ids.h"

#include <algorithm>

// The delay memory bank on the message thread: the panel writes into the memory
// in force; ENABLE stores it and recalls the selected one.

void QuorvanelProcessor::storePanelTimes()
{
    memories[(size_t) std::clamp (latchedMemory.load(), 0, qvl::memoryCount - 1)] = qvl::recordFromParameters (parameters);
}

qvl::MemoryBank QuorvanelProcessor::memoryBank() const
{
    const juce::ScopedLock lock (memoriesLock);
    return memories;
}

void QuorvanelProcessor::writeMemory (int memory, const qvl::MemoryRecord& record)
{
    jassert (memory >= 0 && memory < qvl::memoryCount);
    const juce::ScopedLock lock (memoriesLock);
    memories[(size_t) std::clamp (memory, 0, qvl::memoryCount - 1)] = record;
}

void QuorvanelProcessor::recallMemory()
{
    qvl::MemoryRecord record;
    {
        const juce::ScopedLock lock (memoriesLock);
        storePanelTimes();
        const auto selected = qvl::nearest (qvl::finiteOrDefault (*parameters.getParameter (qvl::ids::delayMemory),
                                                                  parameters.getRawParameterValue (qvl::ids::delayMemory)->load()));
        const int memory = (int) std::clamp (selected, 0L, (long) qvl::memoryCount - 1);
        latchedMemory.exchange (memory);
        record = memories[(size_t) memory];
    }

    qvl::applyRecord (parameters, record);
    recallRequested.exchange (true);

    // The bank and the memory in force are saved with the state but are no
    // parameters: this tells hosts that the state changed all the same.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}
