#include "fuzz/fuzz_support.h"
#include "params/parameter_ids.h"
#include "proms/prom_load_pass.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

// setStateInformation with any bytes. A block it rejects (restoreState says
// so) changes nothing: not the parameters, the saved block, the bank or the
// memory in force. A block it accepts leaves every parameter in range, a memory
// in force within the bank, a state that saves and restores to itself, and an
// engine that runs finite and bounded.

namespace
{
using namespace qvl;

struct Setup
{
    juce::MemoryBlock baseline;
    QuorvanelProcessor* processor = nullptr;
};

Setup* setup = nullptr;

juce::MemoryBlock saved (QuorvanelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

bool parametersInRange (QuorvanelProcessor& processor)
{
    for (auto* each : processor.getParameters())
    {
        const auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*each);
        const auto& range = parameter.getNormalisableRange();
        const float value = processor.parameterTree().getRawParameterValue (parameter.getParameterID())->load();
        if (const float v = parameter.getValue(); ! (v >= 0.0f && v <= 1.0f))
            return false;
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return false;
    }
    return true;
}

/** One child per parameter, a PARAM holding a finite number; children that name
    no parameter are kept as they came and not looked at. */
bool savesEveryValueFinite (QuorvanelProcessor& processor, const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return false;

    for (auto* each : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*each).getParameterID();
        int children = 0;
        for (const auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute ("id") != id)
                continue;
            ++children;
            if (! child->hasTagName ("PARAM") || ! child->hasAttribute ("value")
                || ! std::isfinite (child->getDoubleAttribute ("value")))
                return false;
        }
        if (children != 1)
            return false;
    }
    return true;
}

/** A state away from the defaults: moved parameters, memory 12 in force, the bank varied. */
juce::MemoryBlock makeBaseline (QuorvanelProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.3f);
    for (int m = 0; m < memoryCount; ++m)
    {
        auto record = processor.memoryBank()[(std::size_t) m];
        record.words[0] = (std::uint16_t) (0xF000 + m);
        processor.writeMemory (m, record);
    }
    auto* selector = processor.parameterTree().getParameter (ids::delayMemory);
    selector->setValueNotifyingHost (selector->convertTo0to1 (12.0f));
    processor.recallMemory();
    return saved (processor);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::tolerateMalformedXml (fuzz::initialise());
    static Setup instance;
    instance.processor = &fuzz::makeProcessor();

    juce::String report;
    instance.processor->loadPromFilesImpl ({ juce::File (QVL_REFERENCE_PROMS_DIR) }, report);
    fuzz::require (requiredImagesPresent (instance.processor->images()), "the reference set is loaded");
    instance.baseline = makeBaseline (*instance.processor);
    setup = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = *setup->processor;
    processor.setStateInformation (setup->baseline.getData(), (int) setup->baseline.getSize());
    const auto before = saved (processor);
    const auto bankBefore = processor.memoryBank();
    const int memoryBefore = processor.memoryInForce();
    if (! processor.restoreState (data, (int) std::min<std::size_t> (size, 1 << 30)))
    {
        fuzz::require (processor.memoryBank() == bankBefore, "a rejected block leaves the bank");
        fuzz::require (processor.memoryInForce() == memoryBefore, "a rejected block leaves the memory in force");
        fuzz::requireSame (saved (processor), before, "a rejected block leaves the parameters and the saved state");
        return 0;
    }

    fuzz::require (processor.memoryInForce() >= 0 && processor.memoryInForce() < memoryCount, "the memory in force is in the bank");
    fuzz::require (parametersInRange (processor), "every restored parameter is within its range");

    const auto first = saved (processor);
    fuzz::require (savesEveryValueFinite (processor, first), "the next save holds every parameter's finite value");
    processor.setStateInformation (first.getData(), (int) first.getSize());
    fuzz::requireSame (saved (processor), first, "a saved state restores to itself");
    fuzz::require (fuzz::finiteAndBounded (fuzz::processTone (processor, 64)), "the restored state's output is finite and bounded");
    return 0;
}
