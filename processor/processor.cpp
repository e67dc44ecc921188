#include "processor.h"

#include "layout.h"
#include "parameter_ids.h"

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

    for (auto& word : displayWords)
        word.store (0);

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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvanelProcessor();
}

float QuorvanelProcessor::rawValue (const juce::String& parameterId) const
{
    return parameters.getRawParameterValue (parameterId)->load();
}

int QuorvanelProcessor::liveSlideFrames() const { return liveSlide.load(); }
const qvl::PromSet& QuorvanelProcessor::images() const { return promImages; }
