/*
 * Brings a QuorvanelProcessor into the state the options ask for. setUpProcessor applies the PROM
 * paths, then the state file, then each --set in the given order, and returns the first failure.
 * Because settings come after the state, a --set overrides the state's value. Only after all of
 * these does it fix two inputs and two outputs at the file's rate and block size, prepare the
 * processor and rebuild the engine.
 */
#include "tools/renderer/unit_setup.h"

#include "proms/prom_load_pass.h"
#include "tools/renderer/parameter_setting.h"

#include <algorithm>

namespace qvl::render
{
namespace
{
bool stagedAny (const StagingTable& staged)
{
    // A pass staged something if any entry of its table holds a value.
    return std::any_of (staged.begin(), staged.end(), [] (const auto& entry) { return entry.has_value(); });
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}
} // namespace

// One pass per path, so that each path is judged on its own; later images replace earlier ones.
juce::Result loadPromPaths (QuorvanelProcessor& processor, const juce::Array<juce::File>& paths)
{
    PromSet images;
    for (const auto& path : paths)
    {
        // Any failure returns before installPromSet, so the processor's PROM set stays as it was
        // unless every path gives images.
        if (! path.exists())
            return juce::Result::fail ("no PROM file or folder " + quoted (path));

        juce::String report;
        PromLoadPass pass (report);
        pass.loadPromEntry (path, 0);
        if (! stagedAny (pass.staged()))
        {
            // Only the first line of the pass's report goes into the message.
            const auto reason = report.upToFirstOccurrenceOf ("\n", false, false);
            return juce::Result::fail ("no usable PROM image in " + quoted (path) + (reason.isEmpty() ? "" : " (" + reason + ")"));
        }
        images = withStagedImages (images, pass.staged());
    }

    processor.installPromSet (images);
    return juce::Result::ok();
}

juce::Result applyStateFile (QuorvanelProcessor& processor, const juce::File& stateFile)
{
    juce::MemoryBlock block;
    // A missing file and an unreadable one get the same message.
    if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (block))
        return juce::Result::fail ("cannot read the state file " + quoted (stateFile));

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // The root tag must match the parameter tree's state type, ignoring case, so data from
    // elsewhere is refused with a message before it reaches setStateInformation.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameterTree().state.getType().toString()))
        return juce::Result::fail (quoted (stateFile) + " is not a state saved by Quorvanel");

    // The original bytes are handed over, not the parsed XML.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    return juce::Result::ok();
}

juce::Result setUpProcessor (QuorvanelProcessor& processor, const RenderOptions& options, double sampleRate, int blockSize)
{
    if (! options.promPaths.isEmpty())
        if (const auto result = loadPromPaths (processor, options.promPaths); result.failed())
            return result;

    // juce::File() stands for no state file, which matches the default in RenderOptions.
    if (options.stateFile != juce::File())
        if (const auto result = applyStateFile (processor, options.stateFile); result.failed())
            return result;

    for (const auto& assignment : options.settings)
        if (const auto result = applySetting (processor, assignment); result.failed())
            return result;

    // The channel layout and rate are set before prepareToPlay, which is called with the same rate
    // and block size.
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.rebuildEngine();
    return juce::Result::ok();
}
} // namespace qvl::render
