#include "tests/support/window_manager_atoms.h"
#include "tools/factory_presets/factory_presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

// One step of JUCE's own host-driven event loop (its Linux plug-in wrappers run it
// from a host's idle call): handles whatever is ready, false once nothing is.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// What a plug-in validator does to the built VST3 and LV2 bundles, through
// JUCE's own hosting code: load, open and close the editor, save and restore
// state, process at several rates and block sizes, fuzz the parameters through
// values and texts, change bus layouts, release and prepare again.

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

struct Format
{
    const char* name;
    const char* bundle;
};

std::ostream& operator<< (std::ostream& out, const Format& format) { return out << format.name; }

/** The description of the plug-in in a bundle: a VST3 by its path, an LV2 by the URI found in its folder. */
std::unique_ptr<juce::PluginDescription> describe (juce::AudioPluginFormatManager& formats, const Format& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* pluginFormat : formats.getFormats())
    {
        if (pluginFormat->getName() != format.name)
            continue;

        auto identifier = juce::String (format.bundle);
        if (pluginFormat->getName() == "LV2")
            for (const auto& uri : pluginFormat->searchPathsForPlugins (juce::FileSearchPath (juce::File (format.bundle).getParentDirectory().getFullPathName()), false, false))
                if (uri.containsIgnoreCase ("quorvanel"))
                    identifier = uri;

        pluginFormat->findAllTypesForFile (found, identifier);
    }
    return found.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription> (*found[0]);
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the event loop until no X event and no posted message is left, as it
    has long before a user closes a plug-in's window.

    An editor must not be deleted with work of its own still queued: JUCE's
    XEmbedComponent answers a ConfigureNotify on its embedded window by posting
    a call that holds a bare pointer to itself, and that call, run after the
    component is gone, reads freed memory. The LV2 editor's view embeds a window
    that JUCE resizes whenever the plug-in's UI or the view changes size, so
    such calls keep coming while the window settles, and a timed pump can stop
    between an event and its call. */
void dispatchPending()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

struct AudioCheck
{
    int nonFinite = 0, subnormal = 0, outOfBounds = 0;
    bool clean() const { return nonFinite == 0 && subnormal == 0 && outOfBounds == 0; }
};

std::ostream& operator<< (std::ostream& out, const AudioCheck& c)
{
    return out << c.nonFinite << " non-finite, " << c.subnormal << " subnormal, " << c.outOfBounds << " out of bounds";
}

/** Runs blocks of noise (and a quiet tail) and inspects every output sample. */
AudioCheck processBlocks (juce::AudioPluginInstance& plugin, int blockSize, int blocks, juce::Random& random)
{
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    AudioCheck check;

    for (int block = 0; block < blocks; ++block)
    {
        const float level = block % 4 == 3 ? 1.0e-20f : 0.5f;
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (c, n, level * (random.nextFloat() * 2.0f - 1.0f));

        plugin.processBlock (buffer, midi);

        for (int c = 0; c < plugin.getTotalNumOutputChannels(); ++c)
            for (int n = 0; n < blockSize; ++n)
            {
                const float x = buffer.getSample (c, n);
                check.nonFinite += std::isfinite (x) ? 0 : 1;
                check.subnormal += x != 0.0f && std::abs (x) < std::numeric_limits<float>::min() ? 1 : 0;
                check.outOfBounds += std::abs (x) > 64.0f ? 1 : 0;
            }
    }
    return check;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

class PluginHost : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        qvl::test::internWindowManagerAtoms();
        formats.addDefaultFormats();
        description = describe (formats, GetParam());
        ASSERT_NE (description, nullptr) << "no plug-in found in " << GetParam().bundle;
        plugin = create (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
    }

    Instance create (double rate, int blockSize)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*description, rate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::PluginDescription> description;
    Instance plugin;
    juce::Random random { 17 };
};

TEST_P (PluginHost, LoadsWithItsIdentity)
{
    EXPECT_EQ (plugin->getName(), "Quorvanel");
    EXPECT_GE (plugin->getParameters().size(), 43);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    if (GetParam().name == juce::String ("LV2"))
        EXPECT_TRUE (description->fileOrIdentifier.startsWith ("https://")) << "the LV2 URI is " << description->fileOrIdentifier;
}

TEST_P (PluginHost, OpensAndClosesTheEditorRepeatedly)
{
    plugin->prepareToPlay (48000.0, 512);
    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (60);
        EXPECT_GT (editor->getWidth(), 100);
        EXPECT_GT (editor->getHeight(), 100);
        juce::Random audio (round);
        EXPECT_TRUE (processBlocks (*plugin, 512, 2, audio).clean());
        dispatchPending();
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pump (20);
    }
}

// An LV2 plug-in hears of the host's parameter changes in its next run, so blocks run in between.
TEST_P (PluginHost, RestoresStateByteForByte)
{
    plugin->prepareToPlay (48000.0, 256);
    processBlocks (*plugin, 256, 2, random);
    const auto original = stateOf (*plugin);
    ASSERT_GT (original.getSize(), 0u);

    for (auto* parameter : plugin->getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    processBlocks (*plugin, 256, 2, random);
    pump (50);
    const auto moved = stateOf (*plugin);
    EXPECT_NE (moved, original);

    plugin->setStateInformation (original.getData(), (int) original.getSize());
    processBlocks (*plugin, 256, 2, random);
    pump (50);
    EXPECT_EQ (stateOf (*plugin), original);

    auto other = create (48000.0, 256);
    ASSERT_NE (other, nullptr);
    other->prepareToPlay (48000.0, 256);
    other->setStateInformation (moved.getData(), (int) moved.getSize());
    processBlocks (*other, 256, 2, random);
    pump (50);
    EXPECT_EQ (stateOf (*other), moved);
}

TEST_P (PluginHost, ProcessesCleanlyAtEveryRateAndBlockSize)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 1, 32, 64, 512, 1024, 4096 })
        {
            plugin->prepareToPlay (rate, blockSize);
            const auto check = processBlocks (*plugin, blockSize, std::max (8, 8192 / blockSize), random);
            EXPECT_TRUE (check.clean()) << rate << " Hz, blocks of " << blockSize << ": " << check;
            plugin->releaseResources();
        }
}

// The reported latency is the delay of the direct path, which arrives long before
// any echo; the first echo (tap 1 at its default 125 ms) shows the bundle found
// the PROM set it carries.
TEST_P (PluginHost, ReportsTheDirectPathsDelayAsLatencyAndEchoesWithItsPromSet)
{
    for (const double rate : { 48000.0, 96000.0, 44100.0 })
    {
        plugin->releaseResources();
        plugin->prepareToPlay (rate, 256);
        pump (20);

        // An impulse, then at 10 ms a 2 ms burst of 1 kHz for the echo to carry.
        juce::AudioBuffer<float> buffer (2, (int) (0.2 * rate));
        buffer.clear();
        const int burst = (int) (0.010 * rate);
        for (int n = 0; n < (int) (0.002 * rate); ++n)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, burst + n, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate));
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        juce::MidiBuffer midi;
        for (int start = 0; start + 256 <= buffer.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 256);
            plugin->processBlock (block, midi);
        }

        const int latency = plugin->getLatencySamples();
        int first = 0;
        while (first < buffer.getNumSamples() && std::abs (buffer.getSample (0, first)) < 0.25f)
            ++first;
        EXPECT_GT (latency, 0) << rate;
        EXPECT_EQ (first, latency) << rate << " Hz";

        const int echo = latency + burst + (int) (0.125 * rate);
        const int window = (int) (0.004 * rate);
        const float echoLevel = buffer.getMagnitude (0, echo - window, 2 * window);
        const float quietLevel = buffer.getMagnitude (0, latency + burst + window, echo - 2 * window - latency - burst);
        EXPECT_GT (echoLevel, 0.03f) << "no first echo at " << rate << " Hz";
        EXPECT_LT (quietLevel, 0.01f) << rate << " Hz";
    }
}

// Values and texts, in random order: every text a parameter gives reads back to a
// value whose text is the same, and the audio stays clean throughout.
TEST_P (PluginHost, SurvivesParameterFuzzingThroughTextAndValue)
{
    plugin->prepareToPlay (48000.0, 256);
    const auto& parameters = plugin->getParameters();
    int unstable = 0;

    for (int round = 0; round < 400; ++round)
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        const float value = round % 5 == 0 ? (float) random.nextInt (2) : random.nextFloat();
        parameter->setValueNotifyingHost (value);

        const auto text = parameter->getText (parameter->getValue(), 1024);
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        const auto again = parameter->getText (parameter->getValue(), 1024);
        parameter->setValueNotifyingHost (parameter->getValueForText (again));
        if (parameter->getText (parameter->getValue(), 1024) != again)
            ++unstable;

        const float settled = parameter->getValue();
        ASSERT_TRUE (std::isfinite (settled) && settled >= 0.0f && settled <= 1.0f) << parameter->getName (64);

        if (round % 10 == 0)
        {
            const auto check = processBlocks (*plugin, 256, 2, random);
            ASSERT_TRUE (check.clean()) << "after moving " << parameter->getName (64) << ": " << check;
        }
    }
    EXPECT_EQ (unstable, 0);
}

TEST_P (PluginHost, ChangesBusLayoutsAndPreparesAgain)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    juce::AudioProcessor::BusesLayout stereoToMono;
    stereoToMono.inputBuses.add (stereo);
    stereoToMono.outputBuses.add (mono);
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (stereoToMono));

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (mono);
    monoToStereo.outputBuses.add (stereo);
    juce::AudioProcessor::BusesLayout stereoToStereo;
    stereoToStereo.inputBuses.add (stereo);
    stereoToStereo.outputBuses.add (stereo);

    for (const auto& layout : { monoToStereo, stereoToStereo, monoToStereo, stereoToStereo })
    {
        plugin->releaseResources();
        if (! plugin->setBusesLayout (layout))
        {
            EXPECT_TRUE (GetParam().name == juce::String ("LV2")) << "the VST3 refused mono in, stereo out";
            continue;
        }
        plugin->prepareToPlay (44100.0, 300);
        const auto check = processBlocks (*plugin, 300, 20, random);
        EXPECT_TRUE (check.clean()) << layout.getMainInputChannels() << " inputs: " << check;
    }
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_P (PluginHost, ReleasesAndPreparesAgainAtAnotherRate)
{
    for (const double rate : { 48000.0, 96000.0, 44100.0, 96000.0 })
    {
        plugin->prepareToPlay (rate, 512);
        const auto check = processBlocks (*plugin, 512, 16, random);
        EXPECT_TRUE (check.clean()) << rate << " Hz: " << check;
        plugin->releaseResources();
    }
}

/** The parameter values, by ID, in the state a hosted VST3 gives: its component's
    state, which is the processor's own block. */
std::map<juce::String, double> vst3ParameterValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, double> values;
    const auto block = stateOf (plugin);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (hostState == nullptr || hostState->getChildByName ("IComponent") == nullptr)
        return values;
    juce::MemoryBlock component;
    component.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText());
    if (const auto params = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
        for (const auto* param : params->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

bool loadVst3Preset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct PresetLoader : juce::ExtensionsVisitor
    {
        explicit PresetLoader (const juce::MemoryBlock& f) : file (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        const juce::MemoryBlock& file;
        bool loaded = false;
    } loader (file);
    plugin.getExtensions (loader);
    return loader.loaded;
}

// Each factory .vstpreset file, loaded as a VST3 host loads a preset (its class
// ID checked, its component state handed to the plug-in), brings back the values
// it was made with and every other parameter at its default.
TEST (Vst3Presets, EachPresetFileRestoresTheValuesItWasMadeWith)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    const auto description = describe (formats, Format { "VST3", QVL_VST3_BUNDLE });
    ASSERT_NE (description, nullptr);
    juce::String error;
    const auto fresh = [&] { return formats.createPluginInstance (*description, 48000.0, 512, error); };

    const auto defaults = vst3ParameterValues (*fresh());
    ASSERT_EQ (defaults.size(), 43u);

    const auto& presets = qvl::factoryPresets();
    EXPECT_EQ (juce::File (QVL_VST3_PRESETS).getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) presets.size());
    for (const auto& preset : presets)
    {
        juce::MemoryBlock file;
        ASSERT_TRUE (juce::File (QVL_VST3_PRESETS).getChildFile (preset.name + ".vstpreset").loadFileAsData (file)) << preset.name;
        auto plugin = fresh();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (loadVst3Preset (*plugin, file)) << preset.name;

        auto expected = defaults;
        for (const auto& setting : preset.settings)
            expected[setting.parameterId] = setting.value;
        const auto restored = vst3ParameterValues (*plugin);
        ASSERT_EQ (restored.size(), expected.size()) << preset.name;
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (restored.at (id), value, 1.0e-4 * std::max (1.0, std::abs (value))) << preset.name << ": " << id;
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginHost,
                          ::testing::Values (Format { "VST3", QVL_VST3_BUNDLE }, Format { "LV2", QVL_LV2_BUNDLE }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
