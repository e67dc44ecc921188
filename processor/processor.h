#pragma once

#include "engine/engine.h"
#include "params/memory_bank.h"
#include "processor/panel_feed.h"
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
    /** setStateInformation, saying whether the block was accepted (a rejected one changes nothing). */
    bool restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    // What the panel's displays read
    float rawValue (const juce::String& parameterId) const override;
    int liveSlideFrames() const override;
    const qvl::PromSet& images() const override;

    /** The parameters: the panel's attachments, the tools and the tests set and read them here. */
    juce::AudioProcessorValueTreeState& parameterTree() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& parameterTree() const noexcept { return parameters; }

    /** What the audio thread publishes for the panel at the end of each block. */
    PanelFeed& panelFeed() noexcept { return feed; }
    const PanelFeed& panelFeed() const noexcept { return feed; }

    // PROM set (message thread)
    /** One load pass over files, folders and ZIP archives; fills report for the user. */
    void loadPromFilesImpl (const juce::Array<juce::File>& files, juce::String& report);
    /** Puts a whole set in force as a load does, without writing the settings file:
        the status follows it and the engine is rebuilt. */
    void installPromSet (const qvl::PromSet& images);
    /** "PROMs loaded  set …" or "missing PROM: …": the set in force, for the status line. */
    const juce::String& promStatusLine() const noexcept { return promStatus; }
    juce::PropertiesFile& getPromSettings();
    /** Builds a new engine from the images in force at the current rate and swaps it in. */
    void rebuildEngine();

    // Delay memory bank (message thread)
    /** A copy of the 80 memories, taken under the bank's lock. */
    qvl::MemoryBank memoryBank() const;
    /** Writes one memory (the panel's STORE goes through storePanelTimes instead). */
    void writeMemory (int memory, const qvl::MemoryRecord& record);
    /** The memory whose times are in force: the last one ENABLE recalled or a state restored. */
    int memoryInForce() const noexcept { return latchedMemory.load(); }
    /** ENABLE: stores the panel, makes the selected memory the one in force and loads its times. */
    void recallMemory();

    // One-shot requests the audio thread takes at its next block
    /** A restored state waits to be applied: the last setStateInformation was accepted. */
    bool restorePending() const noexcept { return stateRestored.load(); }
    /** A recalled memory waits to be applied. */
    bool recallPending() const noexcept { return recallRequested.load(); }

private:
    void restorePromSet (const juce::File& programFile);
    void updatePromStatus();
    /** Writes the panel's times into the memory in force; the caller holds memoriesLock. */
    void storePanelTimes();
    qvl::RawParameters readRawParameters() const;
    void renderChunks (juce::AudioBuffer<float>&);
    void publishEngineValues();
    void announceParametersToLv2Host();

    juce::AudioProcessorValueTreeState parameters;
    qvl::PromSet promImages;
    juce::String promStatus { "no PROMs loaded" };

    const PromSettingsAccess promSettingsAccess;
    std::unique_ptr<juce::PropertiesFile> promSettings;
    std::unique_ptr<qvl::Engine> engine;
    juce::SpinLock engineLock;
    double currentSampleRate = 48000.0;
    int latency = 0;
    std::array<std::atomic<float>*, qvl::rawParamCount> parameterHandles {};
    qvl::RawParameters rawDefaults {};  // stand in for values that are not finite numbers

    // The bank is shared by the message thread's operations; the audio thread
    // reads only the memory in force and the one-shot flags.
    juce::CriticalSection memoriesLock;
    qvl::MemoryBank memories {};
    std::atomic<int> latchedMemory { 0 };
    std::atomic<bool> stateRestored { false };
    std::atomic<bool> recallRequested { false };

    PanelFeed feed;

    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<float> bypassRing;
    int bypassWritePos = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvanelProcessor)
};
