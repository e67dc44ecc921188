#include "processor/processor.h"

#include "proms/prom_load_pass.h"
#include "proms/prom_settings.h"
#include "proms/prom_status.h"

// The PROM set on the message thread: load passes, the settings file and the
// start-up restore. The audio thread never sees promImages; it gets the new set
// through the engine that rebuildEngine swaps in.

void QuorvanelProcessor::loadPromFilesImpl (const juce::Array<juce::File>& files, juce::String& report)
{
    report.clear();
    auto& settings = getPromSettings();

    qvl::PromLoadPass pass (report);
    for (const auto& file : files)
        pass.loadPromEntry (file, 0);

    // The new set is complete before anything changes; the images move in last.
    auto committed = qvl::withStagedImages (promImages, pass.staged());
    qvl::storeStagedImages (settings, pass.staged());
    promImages = std::move (committed);
    const auto stored = promSettingsAccess == PromSettingsAccess::readWrite ? qvl::savePromSettings (settings)
                                                                             : juce::Result::ok();

    updatePromStatus();
    rebuildEngine();

    if (! qvl::requiredImagesPresent (promImages))
        report << "still missing: " << qvl::missingRequiredLabels (promImages) << "\n";
    if (stored.failed())
        report << "the PROM set could not be stored (" << stored.getErrorMessage()
               << "): it is in use now but will not come back at the next start\n";
}

void QuorvanelProcessor::installPromSet (const qvl::PromSet& images)
{
    promImages = images;
    updatePromStatus();
    rebuildEngine();
}

juce::PropertiesFile& QuorvanelProcessor::getPromSettings()
{
    if (promSettings == nullptr)
    {
        auto options = qvl::promSettingsOptions();
        options.doNotSave = promSettingsAccess == PromSettingsAccess::readOnly;
        promSettings = std::make_unique<juce::PropertiesFile> (options);
    }
    return *promSettings;
}

void QuorvanelProcessor::updatePromStatus()
{
    promStatus = qvl::promStatusText (promImages);
}

// Settings first; only an incomplete set makes the processor look next to the program.
void QuorvanelProcessor::restorePromSet (const juce::File& programFile)
{
    promImages = qvl::restoredImages (getPromSettings());

    if (! qvl::requiredImagesPresent (promImages))
    {
        for (const auto& candidate : qvl::promSearchCandidates (programFile))
        {
            juce::String discardedReport;
            loadPromFilesImpl (juce::Array<juce::File> { candidate }, discardedReport);
        }
    }

    updatePromStatus();
}
