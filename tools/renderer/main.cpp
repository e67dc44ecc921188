/*
 * Renders one audio file through a QuorvanelProcessor after reading the command line into
 * RenderOptions, or prints the version or help and stops. The render path opens the input, checks
 * the output path, sets up a processor at the input's sample rate, opens the output, runs the
 * block loop, commits the output and reports speed on stderr. The order matters: the reader's rate
 * is needed before setup, and the latency is read only once setup has finished. Every failure
 * prints one line on stderr and returns its exit status, so the output is never committed after an
 * error.
 */
#include "tools/renderer/audio_files.h"
#include "tools/renderer/command_line.h"
#include "tools/renderer/parameter_setting.h"
#include "tools/renderer/render_loop.h"
#include "tools/renderer/unit_setup.h"

#include <cmath>
#include <iostream>

// quorvanel-render [options] INPUT OUTPUT: runs an audio file through the same
// processor as the program and the plug-ins. The PROM settings file is only
// read. Exit status: 0 done, 1 unusable files or values, 2 bad command line.

namespace
{
using qvl::render::RenderOptions;

constexpr int failedRender = 1;
constexpr int badCommandLine = 2;

// The kernel's link to the running program: started through PATH, the program
// knows itself only by its bare name, and the PROM search must look beside it.
std::unique_ptr<QuorvanelProcessor> makeProcessor()
{
    return std::make_unique<QuorvanelProcessor> (juce::File::getSpecialLocation (juce::File::hostApplicationPath),
                                                 QuorvanelProcessor::PromSettingsAccess::readOnly);
}

// Prefixes the tool's name, prints on stderr and hands the status back, so callers can fail and
// return in one statement.
int fail (const juce::String& message, int status)
{
    std::cerr << "quorvanel-render: " << message << std::endl;
    return status;
}

void printHelp()
{
    // The parameter table is read from a live processor, so help builds one just to list its
    // parameters.
    std::cout << qvl::render::usageText() << "\nParameters (name, ID, values)\n"
              << qvl::render::parameterTable (*makeProcessor());
}

qvl::render::RenderPlan planFor (const RenderOptions& options, const juce::AudioFormatReader& reader, int latency)
{
    qvl::render::RenderPlan plan;
    plan.inputLength = reader.lengthInSamples;
    // Example: a 10 s input at 48000 Hz (480000 samples) with a 1.5 s tail gives 480000 + llround
    // (72000) = 552000 output samples.
    plan.outputLength = reader.lengthInSamples + (juce::int64) std::llround (options.tailSeconds * reader.sampleRate);
    // With skipped equal to the latency, the loop processes that many extra samples and drops the
    // first ones, so the output lines up with the input; keepLatency keeps the delay in the file.
    plan.skipped = options.keepLatency ? 0 : latency;
    plan.bypass = options.bypass;
    return plan;
}

int renderWith (const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (const auto result = qvl::render::openInput (formats, options.input, reader); result.failed())
        return fail (result.getErrorMessage(), failedRender);
    if (const auto result = qvl::render::checkOutputPath (options.input, options.output); result.failed())
        return fail (result.getErrorMessage(), failedRender);

    auto processor = makeProcessor();
    if (const auto result = qvl::render::setUpProcessor (*processor, options, reader->sampleRate, qvl::render::blockSize); result.failed())
        return fail (result.getErrorMessage(), failedRender);
    // Only a warning: the render goes on without the required images, and bypass skips the warning
    // since the images are not used then.
    if (! qvl::requiredImagesPresent (processor->images()) && ! options.bypass)
        std::cerr << "quorvanel-render: " << processor->promStatusLine() << std::endl;

    qvl::render::OutputFile output (options.output);
    if (const auto result = output.open (formats, *reader); result.failed())
        return fail (result.getErrorMessage(), failedRender);

    // Latency is read after setUpProcessor, which prepares the processor and rebuilds its engine.
    const auto plan = planFor (options, *reader, processor->getLatencySamples());
    // Timing starts here, so opening files and setting up the processor are left out of the
    // real-time factor.
    const double started = juce::Time::getMillisecondCounterHiRes();
    if (const auto result = qvl::render::renderFile (*processor, *reader, output, plan); result.failed())
        return fail (result.getErrorMessage(), failedRender);
    if (const auto result = output.commit(); result.failed())
        return fail (result.getErrorMessage(), failedRender);

    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // Audio seconds count the output including the tail but not the dropped latency samples.
    std::cerr << qvl::render::realTimeReport ((double) plan.outputLength / reader->sampleRate, elapsed) << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    // Relative INPUT, OUTPUT and other paths resolve against the current working directory.
    if (const auto result = qvl::render::parseCommandLine (arguments, juce::File::getCurrentWorkingDirectory(), options); result.failed())
        return fail (result.getErrorMessage(), badCommandLine);

    // Version is checked before help, so giving both prints only the version.
    if (options.version)
    {
        std::cout << "quorvanel-render " << QVL_VERSION << std::endl;
        return 0;
    }
    if (options.help)
    {
        printHelp();
        return 0;
    }
    return renderWith (options);
}
