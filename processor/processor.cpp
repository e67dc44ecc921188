#include "processor/processor.h"

#include "params/layout.h"
#include "params/parameter_ids.h"

QuorvanelProcessor::QuorvanelProcessor (const juce::File& programFile, PromSettingsAccess settingsAccess)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", qvl::createLayout()),
      promSettingsAccess (settingsAccess)
{
    for (int i = 0; i < qvl::rawParamCount; ++i)
    {
        parameterHandles[(size_t) i] = parameters.getRawParameterValue (qvl::ids::forKey (i));
        rawDefaults[(size_t) i] = qvl::parameterSpec (i).defaultValue;
    }

    {
        const juce::ScopedLock lock (memoriesLock);
        storePanelTimes();
        memories.fill (memories[0]);
    }

    scratch.setSize (1, 1024);
    scratch.clear();
    bypassRing.setSize (2, 1);
    bypassRing.clear();

    try
    {
        restorePromSet (programFile);
    }
    catch (...)
    {
        for (auto& image : promImages)
            image.clear();
        updatePromStatus();
    }

    rebuildEngine();
}

QuorvanelProcessor::~QuorvanelProcessor() = default;

const juce::String QuorvanelProcessor::getName() const { return "Quorvanel"; }
void QuorvanelProcessor::releaseResources() {}
double QuorvanelProcessor::getTailLengthSeconds() const { return 20.0; }
bool QuorvanelProcessor::acceptsMidi() const { return false; }
bool QuorvanelProcessor::producesMidi() const { return false; }
bool QuorvanelProcessor::hasEditor() const { return true; }
int QuorvanelProcessor::getNumPrograms() { return 1; }
int QuorvanelProcessor::getCurrentProgram() { return 0; }
void QuorvanelProcessor::setCurrentProgram (int) {}
const juce::String QuorvanelProcessor::getProgramName (int) { return "Unit"; }
void QuorvanelProcessor::changeProgramName (int, const juce::String&) {}

bool QuorvanelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

// JUCE's LV2 wrapper sends the host a parameter's value only when it changes,
// so a host would know none at start and only the changed ones after a
// restore. Announcing every value makes the wrapper send them all (as
// patch:Set messages) at its next run. LV2's wrapper prepares once, as it is
// instantiated.
void QuorvanelProcessor::announceParametersToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

// The standalone program searches for PROMs beside the kernel's link to it:
// started through PATH (as the desktop's menu does), it knows itself only by
// its bare name. A plug-in searches beside its module.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        return new QuorvanelProcessor (juce::File::getSpecialLocation (juce::File::hostApplicationPath));
    return new QuorvanelProcessor();
}

float QuorvanelProcessor::rawValue (const juce::String& parameterId) const
{
    return parameters.getRawParameterValue (parameterId)->load();
}

int QuorvanelProcessor::liveSlideFrames() const { return feed.liveSlide.load(); }
const qvl::PromSet& QuorvanelProcessor::images() const { return promImages; }
