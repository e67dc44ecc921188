/*
 * Runs the renderer on generated audio files and checks the samples it writes. Most tests use the
 * copy of the renderer that finds no PROMs, so only the direct path sounds. Its output can then be
 * predicted exactly from the input's mono mix, a gain and a shift by the processor's latency,
 * which is what expectDirectPath compares. Other tests cover state files with --set overrides,
 * tails, host bypass and the footswitch with the reference PROMs, formats and bit depths, the help
 * text, outputs that are pipes, links or devices, and a state full of non-numbers. Each
 * RenderFolder test runs in a fresh folder, so relative names land there.
 */
#include "tests/renderer/render_test_files.h"

#include <thread>

#include <sys/stat.h>

namespace qvl::test
{
namespace
{
constexpr double referenceRate = 48000.0;

// Options go first, then the input and output names.
juce::StringArray withFiles (juce::StringArray arguments)
{
    arguments.addArray ({ "in.wav", "out.wav" });
    return arguments;
}

/** Both output channels against mono × gain, delayed by shift samples. */
void expectDirectPath (const AudioFile& output, const std::vector<float>& mono, double gain, int shift, float tolerance)
{
    ASSERT_EQ (output.samples.getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < output.samples.getNumSamples(); ++n)
        {
            const int k = n - shift;
            // Samples before the shift and past the input's end, such as a tail, must be silent.
            // For example, with a shift of 100, output sample 100 must match mono[0] × gain.
            const double expected = k >= 0 && k < (int) mono.size() ? mono[(size_t) k] * gain : 0.0;
            ASSERT_NEAR (output.samples.getSample (c, n), expected, tolerance) << "channel " << c << ", sample " << n;
        }
}

// Compares only channels 0 and 1, over the shorter of the two lengths.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++n)
            largest = juce::jmax (largest, std::abs (a.getSample (c, n) - b.getSample (c, n)));
    return largest;
}

using RendererOutput = RenderFolder;

// Without PROMs only the direct path sounds: the mono mix times bypass level and
// trim, from the first sample on, lined up with the input unless asked otherwise.
TEST_F (RendererOutput, DirectPathCarriesBypassLevelAndTrimSetByNameAndId)
{
    const auto input = testSignal (2, 6000);
    writeAudio (file ("in.wav"), input, referenceRate, 32);
    // The shift that --keep-latency must show. It has to be positive, or the two runs below could
    // not differ.
    const int latency = latencyAt (referenceRate);
    ASSERT_GT (latency, 0);

    for (const bool keepLatency : { false, true })
    {
        // One setting is given by display name with no unit, the other by ID with a sign and a
        // unit. -6 dB and +3 dB multiply to a gain of about 0.708.
        juce::StringArray arguments { "--set", "Bypass Level=-6", "--set", "/Quorvanel/Plugin/Output_Trim=+3 dB" };
        if (keepLatency)
            arguments.add ("--keep-latency");

        const auto result = runRenderer (bareRenderer(), withFiles (arguments));
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // A successful run reports its speed.
        EXPECT_TRUE (result.output.contains ("times real time")) << result.output;

        const auto output = readAudio (file ("out.wav"));
        EXPECT_EQ (output.samples.getNumSamples(), input.getNumSamples());
        // A tolerance of 1e-6 works here because 32-bit WAV is written as float, as the format
        // cases below show.
        expectDirectPath (output, monoMix (input), gainOf (-6.0) * gainOf (3.0), keepLatency ? latency : 0, 1.0e-6f);
    }
}

// The level controls show "off" at -60 dB; the renderer reads it back as that.
TEST_F (RendererOutput, BypassLevelOffSilencesTheDirectPath)
{
    writeAudio (file ("in.wav"), testSignal (2, 3000), referenceRate, 32);

    // OFF in capitals is accepted, and it must give true silence: the peak has to be exactly zero.
    const auto result = runRenderer (bareRenderer(), withFiles ({ "--set", "Bypass Level=OFF" }));
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto output = readAudio (file ("out.wav"));
    EXPECT_EQ (output.samples.getMagnitude (0, output.samples.getNumSamples()), 0.0f);
}

TEST_F (RendererOutput, StateComesFirstAndSettingsOverrideIt)
{
    {
        // Scoped, so the source processor is gone before the renderer runs; its path does not
        // exist.
        QuorvanelProcessor source (juce::File ("/nonexistent/quorvanel"), QuorvanelProcessor::PromSettingsAccess::readOnly);
        for (const auto& [id, raw] : { std::pair { "/Quorvanel/Front/Bypass_Level", -12.0f }, { "/Quorvanel/Plugin/Output_Trim", -6.0f } })
        {
            auto* parameter = source.parameterTree().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
        }
        juce::MemoryBlock state;
        source.getStateInformation (state);
        ASSERT_TRUE (file ("saved.state").replaceWithData (state.getData(), state.getSize()));
    }

    const auto input = testSignal (1, 3000);
    writeAudio (file ("in.wav"), input, referenceRate, 32);

    // The override comes before --state on the command line and is in lower case, yet it still
    // wins. Trim ends at 0 dB, leaving only the state's -12 dB bypass level.
    const auto result = runRenderer (bareRenderer(), withFiles ({ "--set", "output trim=0", "--state", "saved.state" }));
    ASSERT_EQ (result.exitCode, 0) << result.output;
    expectDirectPath (readAudio (file ("out.wav")), monoMix (input), gainOf (-12.0), 0, 1.0e-6f);
}

struct TailCase
{
    const char* tail;
    bool keepLatency;
    // 0.5 s at 48 kHz is 24000 samples, while 0.00001 s is 0.48 of a sample and adds none.
    int extraSamples;
};

// The tail is fed through the processor too: with the latency kept, the input's
// last sample comes out inside the tail.
TEST_F (RendererOutput, TailAddsItsLengthAndCarriesTheDelayedEnd)
{
    const auto input = testSignal (2, 4800);
    writeAudio (file ("in.wav"), input, referenceRate, 32);
    const int latency = latencyAt (referenceRate);
    const auto mono = monoMix (input);

    for (const auto& tail : { TailCase { "0", false, 0 }, TailCase { "0", true, 0 }, TailCase { "0.5", false, 24000 },
                              TailCase { "0.5", true, 24000 }, TailCase { "0.00001", true, 0 } })
    {
        juce::StringArray arguments { "--tail", tail.tail };
        if (tail.keepLatency)
            arguments.add ("--keep-latency");
        const auto result = runRenderer (bareRenderer(), withFiles (arguments));
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto output = readAudio (file ("out.wav"));
        SCOPED_TRACE (juce::String ("tail ") + tail.tail + (tail.keepLatency ? ", latency kept" : ""));
        EXPECT_EQ (output.samples.getNumSamples(), input.getNumSamples() + tail.extraSamples);
        // With latency kept and no tail, the last latency's worth of input is cut off. With the
        // 0.5 s tail, those samples appear inside the tail, and the rest of the tail must be
        // silent.
        expectDirectPath (output, mono, 1.0, tail.keepLatency ? latency : 0, 1.0e-6f);
    }
}

// The host's bypass path keeps the two channels apart and only delays them;
// the processed path, with the reference set, is clearly something else.
TEST_F (RendererOutput, BypassIsTheInputItself)
{
    const auto input = testSignal (2, 9600);
    writeAudio (file ("in.wav"), input, referenceRate, 32);
    const int latency = latencyAt (referenceRate);
    // The reference PROM set's folder, supplied as a build-time macro.
    const juce::String proms (QVL_REFERENCE_PROMS_DIR);

    for (const bool keepLatency : { false, true })
    {
        juce::StringArray arguments { "--bypass", "--proms", proms };
        if (keepLatency)
            arguments.add ("--keep-latency");
        const auto result = runRenderer (bareRenderer(), withFiles (arguments));
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto output = readAudio (file ("out.wav"));
        ASSERT_EQ (output.samples.getNumSamples(), input.getNumSamples());
        const int shift = keepLatency ? latency : 0;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < input.getNumSamples(); ++n)
                ASSERT_EQ (output.samples.getSample (c, n), n >= shift ? input.getSample (c, n - shift) : 0.0f) << c << " " << n;
    }

    // Without --bypass the same PROMs process the signal, which must then differ from the input by
    // more than 0.01 somewhere.
    ASSERT_EQ (runRenderer (bareRenderer(), withFiles ({ "--proms", proms })).exitCode, 0);
    EXPECT_GT (largestDifference (readAudio (file ("out.wav")).samples, input), 0.01f);
}

// The footswitch parameter ("Bypass", a choice) mutes the processed path from the start.
TEST_F (RendererOutput, FootswitchChoiceSetInAnyCaseLeavesTheDirectPath)
{
    const auto input = testSignal (2, 9600);
    writeAudio (file ("in.wav"), input, referenceRate, 32);

    // A lower-case name and value select the footswitch choice and not Bypass Level. Even with
    // PROMs loaded, the output is then the direct path at unity gain.
    const auto result = runRenderer (bareRenderer(), withFiles ({ "--proms", QVL_REFERENCE_PROMS_DIR, "--set", "bypass=on" }));
    ASSERT_EQ (result.exitCode, 0) << result.output;
    expectDirectPath (readAudio (file ("out.wav")), monoMix (input), 1.0, 0, 1.0e-6f);
}

struct FormatCase
{
    const char* input;
    int inputBits;
    int channels;
    double rate;
    const char* output;
    int outputBits;
    bool outputFloat;
};

// Stereo out at the input's rate; the input's depth where the output format has it.
TEST_F (RendererOutput, FormatsRatesAndDepths)
{
    // A 32-bit WAV keeps float, while a 32-bit input written to AIFF comes out as 24-bit integer.
    // Mono inputs still give stereo output.
    const FormatCase cases[] {
        { "in.wav", 32, 2, 48000.0, "out.wav", 32, true },
        { "in.wav", 16, 1, 44100.0, "out.wav", 16, false },
        { "in.aiff", 24, 1, 44100.0, "out.aif", 24, false },
        { "in.aif", 16, 2, 96000.0, "out.wav", 16, false },
        { "in.wav", 32, 1, 32000.0, "out.aiff", 24, false },
    };

    for (const auto& format : cases)
    {
        SCOPED_TRACE (juce::String (format.input) + " " + juce::String (format.inputBits) + " bits -> " + format.output);
        writeAudio (file (format.input), testSignal (format.channels, 3000), format.rate, format.inputBits);
        const auto input = readAudio (file (format.input));

        // With no options the renderer uses default settings, so the direct path is at unity gain.
        const auto result = runRenderer (bareRenderer(), { format.input, format.output });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto output = readAudio (file (format.output));
        EXPECT_EQ (output.rate, format.rate);
        EXPECT_EQ (output.bits, format.outputBits);
        EXPECT_EQ (output.isFloat, format.outputFloat);
        EXPECT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());
        // Integer output gets two quantisation steps of tolerance: at 16 bits that is 2 / 32768 ≈
        // 6.1e-5. Float output keeps 1e-6.
        const float step = format.outputFloat ? 1.0e-6f : 2.0f / (float) (1 << (format.outputBits - 1));
        expectDirectPath (output, monoMix (input.samples), 1.0, 0, step);

        // Removed, so a later case that reuses a name starts from a clean folder.
        file (format.input).deleteFile();
        file (format.output).deleteFile();
    }
}

TEST (RendererHelp, ListsOptionsAndEveryParameter)
{
    const auto result = runRenderer (installedRenderer(), { "--help" });
    EXPECT_EQ (result.exitCode, 0);
    // The help text must show options, a parameter ID, a display name, a choice list and a range.
    for (const auto* text : { "--proms PATH", "--set NAME=VALUE", "--state FILE", "--tail SECONDS", "--bypass", "--keep-latency",
                              "/Quorvanel/Tap8/Output", "Output Trim", "L, L+R, R", "-24 to 12 dB" })
        EXPECT_TRUE (result.output.contains (text)) << text;
}
// A failed load leaves the block empty, so a missing file compares unequal to any written one.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Uses lstat unless followLinks is set, so a link reports itself. It returns only the file-type
// bits, or 0 when the call fails.
mode_t nodeType (const juce::File& file, bool followLinks = false)
{
    struct stat node {};
    const auto path = file.getFullPathName().toRawUTF8();
    return (followLinks ? ::stat (path, &node) : ::lstat (path, &node)) == 0 ? (node.st_mode & S_IFMT) : 0;
}

// A named pipe's reader gets the whole file through the pipe; a symbolic link's
// target is written and the link stays; a device behind a link stays a device.
TEST_F (RendererOutput, OutputsThatAreNotPlainFilesAreWrittenThrough)
{
    writeAudio (file ("in.wav"), testSignal (2, 4000), referenceRate, 24);
    // A plain file rendered first gives the bytes that each special output must receive.
    ASSERT_EQ (runRenderer (bareRenderer(), { "in.wav", "plain.wav" }).exitCode, 0);
    const auto expected = bytesOf (file ("plain.wav"));
    // 4000 frames × 2 channels × 3 bytes = 24000 bytes of samples, so a header-only file fails
    // this check.
    ASSERT_GT (expected.getSize(), 4000u * 6);

    ASSERT_EQ (::mkfifo (file ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock piped;
    // Opening a FIFO blocks until both ends are open, so the reader runs on its own thread while
    // the renderer writes, and it is joined afterwards.
    std::thread reader ([&] {
        juce::FileInputStream in (file ("pipe.wav"));
        in.readIntoMemoryBlock (piped);
    });
    const auto throughPipe = runRenderer (bareRenderer(), { "in.wav", "pipe.wav" });
    reader.join();
    EXPECT_EQ (throughPipe.exitCode, 0) << throughPipe.output;
    EXPECT_EQ (piped, expected);
    // The pipe itself must not have been replaced by a regular file.
    EXPECT_EQ (nodeType (file ("pipe.wav")), (mode_t) S_IFIFO);

    file ("targets").createDirectory();
    // The link points at a file that does not exist yet, so the renderer has to create the target
    // and keep the link.
    ASSERT_TRUE (file ("targets/real.wav").createSymbolicLink (file ("link.wav"), false));
    const auto throughLink = runRenderer (bareRenderer(), { "in.wav", "link.wav" });
    EXPECT_EQ (throughLink.exitCode, 0) << throughLink.output;
    EXPECT_EQ (nodeType (file ("link.wav")), (mode_t) S_IFLNK);
    EXPECT_EQ (bytesOf (file ("targets/real.wav")), expected);

    // /dev/null behind a link: the write must go to the device and replace neither the link nor
    // the device.
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (file ("null.wav"), false));
    const auto toDevice = runRenderer (bareRenderer(), { "in.wav", "null.wav" });
    EXPECT_EQ (toDevice.exitCode, 0) << toDevice.output;
    EXPECT_EQ (nodeType (juce::File ("/dev/null")), (mode_t) S_IFCHR);
    EXPECT_EQ (nodeType (file ("null.wav"), true), (mode_t) S_IFCHR);

    // Nothing is left behind: the folders hold the test's own files only.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 6);
    // Six entries: in.wav, plain.wav, pipe.wav, targets, link.wav and null.wav. Counting with and
    // without hidden files shows that no hidden temporary file was left.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 6);
}

// A state whose float values are all "nan" renders as the defaults would: finite and audible.
TEST_F (RendererOutput, AStateOfNonNumbersRendersFiniteAudio)
{
    {
        // Every float parameter's value becomes nan in the saved XML, while the other parameters
        // keep theirs.
        QuorvanelProcessor source (juce::File ("/nonexistent/quorvanel"), QuorvanelProcessor::PromSettingsAccess::readOnly);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (dynamic_cast<juce::AudioParameterFloat*> (source.parameterTree().getParameter (child->getStringAttribute ("id"))) != nullptr)
                child->setAttribute ("value", "nan");
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        ASSERT_TRUE (file ("nan.state").replaceWithData (state.getData(), state.getSize()));
    }

    const auto input = testSignal (1, 12000);
    writeAudio (file ("in.wav"), input, referenceRate, 32);
    // The installed renderer finds the reference PROMs, so the taps sound. Bypass Level off
    // removes the direct path, and the 1 s tail lets the echoes play out.
    const auto result = runRenderer (installedRenderer(), withFiles ({ "--state", "nan.state", "--set", "Bypass Level=off", "--tail", "1" }));
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto output = readAudio (file ("out.wav"));
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < output.samples.getNumSamples(); ++n)
        {
            const float x = output.samples.getSample (c, n);
            ASSERT_TRUE (std::isfinite (x)) << "channel " << c << ", sample " << n;
            // Sums squared samples over both channels; the taps at their defaults must give more
            // than 0.01.
            energy += (double) x * x;
        }
    EXPECT_GT (energy, 1.0e-2);  // the wet signal of the default taps
}
} // namespace
} // namespace qvl::test
