#pragma once

#include "engine/engine.h"
#include "params/memory_bank.h"
#include "processor/panel_readout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** The one audio processor: owns the parameters, the PROM images and their
    settings file, the engine, the delay memory bank and the values the audio
    thread publishes for the panel. */
class QuorvanelProcessor : public juce::AudioProcessor,
                           public PanelReadout
{
public:
    /** readOnly keeps the PROM settings file as it is on disk: loads and the
        start-up search change the set in memory only (the offline renderer). */
    enum class PromSettingsAccess { readWrite, readOnly };

    /** programFile is where the start-up search for a PROM set looks (next to it). */
    explicit QuorvanelProcessor (const juce::File& programFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                                 PromSettingsAccess settingsAccess = PromSettingsAccess::readWrite);
    ~QuorvanelProcessor() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    // What the panel's displays read
    float rawValue (const juce::String& parameterId) const override;
    int liveSlideFrames() const override;
    const qvl::PromSet& images() const override;

    // PROM set (message thread)
    /** One load pass over files, folders and ZIP archives; fills report for the user. */
    void loadPromFilesImpl (const juce::Array<juce::File>& files, juce::String& report);
    juce::PropertiesFile& getPromSettings();
    void updatePromStatus();
    /** Builds a new engine from promImages at currentSampleRate and swaps it in. */
    void rebuildEngine();

    // Delay memory bank (message thread)
    /** Writes the panel's times into the memory in force; the caller holds memoriesLock. */
    void storePanelTimes();
    /** ENABLE: stores the panel, makes the selected memory the one in force and loads its times. */
    void recallMemory();

    juce::AudioProcessorValueTreeState parameters;
    qvl::PromSet promImages;
    juce::String promStatus { "no PROMs loaded" };

private:
    const PromSettingsAccess promSettingsAccess;
    std::unique_ptr<juce::PropertiesFile> promSettings;
    std::unique_ptr<qvl::Engine> engine;
    juce::SpinLock engineLock;
    double currentSampleRate = 48000.0;
    int latency = 0;
    std::array<std::atomic<float>*, qvl::rawParamCount> parameterHandles {};
    qvl::RawParameters rawDefaults {};  // stand in for values that are not finite numbers

public:
    juce::CriticalSection memoriesLock;
    qvl::MemoryBank memories {};
    std::atomic<int> latchedMemory { 0 };
    std::atomic<bool> stateRestored { false };
    std::atomic<bool> recallRequested { false };

    // Published by the audio thread at the end of each processed block.
    std::array<std::atomic<std::uint16_t>, 16> displayWords;
    std::atomic<float> meterDb { -120.0f };
    std::atomic<bool> overloadLit { false };
    std::atomic<int> liveSlide { 0 };  // 1/40 ms
    std::atomic<int> blockCounter { 0 };

private:
    void restorePromSet (const juce::File& programFile);
    qvl::RawParameters readRawParameters() const;
    void renderChunks (juce::AudioBuffer<float>&);
    void publishEngineValues();
    void announceParametersToLv2Host();

    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<float> bypassRing;
    int bypassWritePos = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvanelProcessor)
};
