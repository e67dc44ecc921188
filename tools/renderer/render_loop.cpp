/*
 * Runs the processor over the input in stereo blocks of blockSize samples and writes each
 * processed block to the OutputFile, with a progress bar on stderr. renderFile processes
 * plan.skipped extra samples and drops that many from the start of the output, so exactly
 * outputLength samples are written. readBlock feeds silence once the input runs out, which
 * produces the tail. One two-channel buffer is reused, and each block is a view of its first
 * length samples.
 */
#include "tools/renderer/render_loop.h"

#include <iostream>
#include <unistd.h>

namespace qvl::render
{
namespace
{
// A bar on stderr, redrawn at most ten times a second, only when stderr is a terminal.
class ProgressBar
{
public:
    void show (double fraction)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        // lastDrawn starts at construction, so nothing is drawn in the first 100 ms, and a short
        // render never shows a bar.
        if (! enabled || now - lastDrawn < 100.0)
            return;
        lastDrawn = now;

        // Example: a fraction of 0.5 draws 20 '#', 20 '.' and "50%".
        const int filled = juce::roundToInt (fraction * width);
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                  << juce::roundToInt (fraction * 100.0) << "%" << std::flush;
        drawn = true;
    }

    void clear()
    {
        if (drawn)
            std::cerr << "\r" << std::string (width + 8, ' ') << "\r" << std::flush;
    }

private:
    static constexpr int width = 40;
    const bool enabled = ::isatty (STDERR_FILENO) != 0;
    double lastDrawn = juce::Time::getMillisecondCounterHiRes();
    bool drawn = false;
};

// Input samples from position on; silence past the end of the file.
void readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, juce::int64 position, juce::int64 inputLength)
{
    block.clear();
    // Example: with 512-sample blocks and a 1000-sample input, position 512 reads 488 samples and
    // leaves 24 silent; position 1024 clamps to 0 and the block stays silent.
    const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) block.getNumSamples(), inputLength - position);
    if (available > 0)
        reader.read (&block, 0, (int) available, position, true, true);  // a mono file fills both channels
}
} // namespace

juce::Result renderFile (juce::AudioProcessor& processor, juce::AudioFormatReader& reader,
                         OutputFile& output, const RenderPlan& plan)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress;
    const juce::int64 total = plan.outputLength + plan.skipped;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        // The last block is shorter: a total of 1100 gives blocks of 512, 512 and 76.
        const int length = (int) juce::jmin ((juce::int64) blockSize, total - position);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, length);
        readBlock (reader, block, position, plan.inputLength);

        if (plan.bypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        // Example: with 700 skipped samples, the first block drops all 512, the second drops 188
        // and writes 324, and later blocks drop none.
        const int dropped = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, plan.skipped - position);
        if (! output.write (block, dropped, length - dropped))
        {
            // The bar is cleared first so the error message starts on a clean line.
            progress.clear();
            return juce::Result::fail ("writing the output failed (disk full?)");
        }
        progress.show ((double) (position + length) / (double) total);
    }

    progress.clear();
    return juce::Result::ok();
}

juce::String realTimeReport (double audioSeconds, double elapsedSeconds)
{
    // Elapsed time is held to at least a microsecond so the factor never divides by zero.
    const double factor = audioSeconds / juce::jmax (elapsedSeconds, 1.0e-6);
    return "rendered " + juce::String (audioSeconds, 2) + " s of audio in " + juce::String (elapsedSeconds, 2)
         + " s: " + juce::String (factor, 1) + " times real time";
}
} // namespace qvl::render
