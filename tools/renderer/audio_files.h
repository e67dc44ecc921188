#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The renderer's input and output files. A plain output file is written to a
// hidden temporary file in its folder and renamed only when it is complete; an
// output that is a symbolic link gets its target written the same way; a named
// pipe or a device receives the finished file through itself, node untouched.

namespace qvl::render
{
/** Checks that OUTPUT can be written without touching INPUT: a supported
    extension, an existing folder, and not the input file under any name. */
juce::Result checkOutputPath (const juce::File& input, const juce::File& output);

/** Opens INPUT as WAV or AIFF, mono or stereo. */
juce::Result openInput (juce::AudioFormatManager& formats, const juce::File& input,
                        std::unique_ptr<juce::AudioFormatReader>& reader);

/** The depth OUTPUT's format writes for the input's: the same where the format
    has it (32-bit WAV is float), else the format's deepest. */
int outputBitDepth (juce::AudioFormat& format, const juce::AudioFormatReader& input);

class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);

    /** Starts a stereo file of the given rate, in the target's format. */
    juce::Result open (juce::AudioFormatManager& formats, const juce::AudioFormatReader& input);

    /** Writes length samples of both channels from start. */
    bool write (const juce::AudioBuffer<float>& buffer, int start, int length);

    /** Completes the file and gives it its final name. */
    juce::Result commit();

private:
    juce::Result streamToDestination() const;

    juce::File target;
    juce::File destination;  // the target, or the end of its chain of links
    bool streamed;           // a pipe or device: written through, never replaced
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace qvl::render
