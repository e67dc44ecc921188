/*
 * Validates the renderer's input and output paths and writes the output so that a partial file
 * never takes the output's name. An OutputFile is used in order: construct it, which resolves
 * links, sorts out special nodes and creates a hidden temporary file; open, which puts a writer on
 * that temporary; write any number of times; then commit. commit finishes the writer and either
 * renames the temporary over the destination or, for a pipe or device, copies it through the node
 * in 64 KiB chunks. checkOutputPath and openInput report every refusal as a juce::Result carrying
 * the quoted path.
 */
#include "tools/renderer/audio_files.h"

#include "proms/prom_settings.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvl::render
{
namespace
{
// Symbolic and hard links, "..", "./": the same file has the same device and inode.
bool sameFile (const juce::File& a, const juce::File& b)
{
    // stat follows symbolic links, and a failed stat on either path, such as an output that does
    // not exist yet, means the two are not the same file.
    struct stat first {};
    struct stat second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

/** Pipes, character and block devices, sockets: nodes that must not be replaced. */
bool isSpecialNode (const juce::File& file)
{
    // A path that does not exist fails stat and counts as an ordinary file, so a new output is
    // written by rename.
    struct stat node {};
    return ::stat (file.getFullPathName().toRawUTF8(), &node) == 0 && ! S_ISREG (node.st_mode) && ! S_ISDIR (node.st_mode);
}

bool writeAll (int descriptor, const char* data, std::size_t size)
{
    // Short writes advance the pointer and loop; EINTR retries; a zero or negative result stops
    // with false.
    while (size > 0)
    {
        const auto written = ::write (descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (std::size_t) written;
    }
    return true;
}
} // namespace

juce::Result checkOutputPath (const juce::File& input, const juce::File& output)
{
    if (! output.hasFileExtension ("wav;aif;aiff"))
        return juce::Result::fail ("output " + quoted (output) + " must end in .wav, .aif or .aiff");
    // The name comparison catches identical paths, and sameFile catches links, hard links and
    // other spellings of an existing input.
    if (output == input || sameFile (output, input))
        return juce::Result::fail ("output " + quoted (output) + " is the input file");
    if (output.isDirectory())
        return juce::Result::fail ("output " + quoted (output) + " is a folder");
    // The parent folder must exist because the temporary file is created beside the destination.
    if (! output.getParentDirectory().isDirectory())
        return juce::Result::fail ("no folder " + quoted (output.getParentDirectory()) + " for the output");
    return juce::Result::ok();
}

juce::Result openInput (juce::AudioFormatManager& formats, const juce::File& input,
                        std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (input.isDirectory())
        return juce::Result::fail ("input " + quoted (input) + " is a folder");
    if (! input.existsAsFile())
        return juce::Result::fail ("no input file " + quoted (input));

    reader.reset (formats.createReaderFor (input));
    if (reader == nullptr)
        return juce::Result::fail ("cannot read " + quoted (input) + " as WAV or AIFF audio");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail ("input " + quoted (input) + " has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo files can be rendered");
    // The negated range test also rejects a NaN rate, since every comparison with NaN is false.
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 768000.0))
        return juce::Result::fail ("input " + quoted (input) + " has an unusable sample rate of "
                                   + juce::String (reader->sampleRate) + " Hz");
    return juce::Result::ok();
}

int outputBitDepth (juce::AudioFormat& format, const juce::AudioFormatReader& input)
{
    const auto depths = format.getPossibleBitDepths();
    // Float input asks for 32 bits and integer input for its own depth; e.g. float input to a
    // format that does not list 32 gets the list's last entry.
    const int wanted = input.usesFloatingPointData ? 32 : (int) input.bitsPerSample;
    return depths.contains (wanted) ? wanted : depths.getLast();
}

// The initialisers depend on the header's member order: destination must exist before streamed,
// and streamed before temporary. A streamed temporary goes to JUCE's system temp folder, because
// the node's folder is not replaced, while the others sit beside the destination so the final
// rename stays in one folder.
OutputFile::OutputFile (const juce::File& targetFile)
    : target (targetFile),
      destination (endOfLinks (targetFile)),
      streamed (isSpecialNode (destination)),
      temporary (streamed ? juce::TemporaryFile (destination.getFileExtension(), juce::TemporaryFile::useHiddenFile)
                          : juce::TemporaryFile (destination, juce::TemporaryFile::useHiddenFile))
{
}

juce::Result OutputFile::open (juce::AudioFormatManager& formats, const juce::AudioFormatReader& input)
{
    // The format follows the target's extension, so a link named .wav stays WAV whatever its
    // destination is called.
    auto* format = formats.findFormatForFileExtension (target.getFileExtension());
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (format == nullptr || ! stream->openedOk())
        return juce::Result::fail ("cannot write a file in " + quoted (temporary.getFile().getParentDirectory()));

    // The output is always two channels, whatever the input's channel count.
    writer.reset (format->createWriterFor (stream.get(), input.sampleRate, 2, outputBitDepth (*format, input), {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write " + quoted (target) + " at " + juce::String (input.sampleRate) + " Hz");
    stream.release();  // the writer owns it now
    return juce::Result::ok();
}

bool OutputFile::write (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    // A zero length returns true without touching writer; any other call needs a successful open
    // first.
    return length == 0 || writer->writeFromAudioSampleBuffer (buffer, start, length);
}

juce::Result OutputFile::commit()
{
    // This must come before the rename or copy, or the moved file would carry an unfinished
    // header.
    writer.reset();  // completes the header
    if (streamed)
        return streamToDestination();
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the finished output to " + quoted (destination));
    return juce::Result::ok();
}

// The whole file goes through the node in one pass once its header is final:
// a reader of a pipe sees a complete file, never a placeholder header.
juce::Result OutputFile::streamToDestination() const
{
    juce::FileInputStream finished (temporary.getFile());
    // Without O_CREAT the node must already exist, which streamed guarantees at construction.
    const int descriptor = ::open (destination.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (! finished.openedOk() || descriptor < 0)
        return juce::Result::fail ("cannot write to " + quoted (target) + ": " + juce::String (std::strerror (errno)));

    std::vector<char> chunk (65536);
    bool complete = true;
    while (complete && ! finished.isExhausted())
    {
        const int count = finished.read (chunk.data(), (int) chunk.size());
        complete = count >= 0 && writeAll (descriptor, chunk.data(), (std::size_t) count);
    }
    // errno is saved before close, which could otherwise replace it in the message.
    const int error = errno;
    ::close (descriptor);
    if (! complete)
        return juce::Result::fail ("cannot write to " + quoted (target) + ": " + juce::String (std::strerror (error)));
    return juce::Result::ok();
}
} // namespace qvl::render
