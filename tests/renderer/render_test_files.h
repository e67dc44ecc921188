#pragma once

// Audio files, renderer runs and a working folder for the renderer tests. The
// renderer runs as a child process in the working folder, with the test's HOME.

#include "processor/processor.h"
#include "tests/support/unique_temp_folder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>

namespace qvl::test
{
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

/** Noise-like, different on each channel, peak below 0.5. */
inline juce::AudioBuffer<float> testSignal (int channels, int length, int seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            buffer.setSample (c, n, 0.3f * std::sin (0.01f * (float) (n * (c + 1))) + 0.15f * (random.nextFloat() - 0.5f));
    return buffer;
}

inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFullPathName();

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned) samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

inline AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFile audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.rate = reader->sampleRate;
    audio.bits = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

/** The processor's input mix: both channels summed, halved. */
inline std::vector<float> monoMix (const juce::AudioBuffer<float>& input)
{
    std::vector<float> mono ((size_t) input.getNumSamples());
    const float scale = 1.0f / (float) input.getNumChannels();
    for (int n = 0; n < input.getNumSamples(); ++n)
    {
        float sum = input.getSample (0, n);
        for (int c = 1; c < input.getNumChannels(); ++c)
            sum += input.getSample (c, n);
        mono[(size_t) n] = sum * scale;
    }
    return mono;
}

inline double gainOf (double db) { return std::pow (10.0, db / 20.0); }

/** The processor's latency at a rate, from a processor with no PROMs. */
inline int latencyAt (double rate)
{
    QuorvanelProcessor processor (juce::File ("/nonexistent/quorvanel"), QuorvanelProcessor::PromSettingsAccess::readOnly);
    processor.prepareToPlay (rate, 512);
    return processor.getLatencySamples();
}

struct RunResult
{
    int exitCode = -1;
    juce::String output;  // stdout and stderr
};

inline RunResult runRenderer (const juce::File& program, const juce::StringArray& arguments)
{
    juce::StringArray command { program.getFullPathName() };
    command.addArray (arguments);

    juce::ChildProcess child;
    RunResult result;
    if (! child.start (command))
    {
        ADD_FAILURE() << "cannot start " << program.getFullPathName();
        return result;
    }
    result.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish (120000))
        result.exitCode = (int) child.getExitCode();
    return result;
}

/** The renderer as built, with the reference PROM set beside it. */
inline juce::File installedRenderer()
{
    return juce::File (QVL_RENDERER);
}

/** A copy of the renderer in a folder of its own, where the start-up search finds nothing. */
inline juce::File bareRenderer()
{
    static const juce::File copy = []
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bare-renderer");
        const auto file = folder.getChildFile ("quorvanel-render");
        folder.createDirectory();
        installedRenderer().copyFileTo (file);
        file.setExecutePermission (true);
        return file;
    }();
    return copy;
}

/** A fresh working folder, made the current one for the test's runs. */
class RenderFolder : public ::testing::Test
{
protected:
    RenderFolder()
        : folder (makeUniqueTempFolder ("quorvanel-render")),
          previous (juce::File::getCurrentWorkingDirectory())
    {
        folder.setAsCurrentWorkingDirectory();
    }

    ~RenderFolder() override
    {
        previous.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder;
    const juce::File previous;
};
} // namespace qvl::test
