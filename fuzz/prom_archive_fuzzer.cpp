#include "fuzz_support.h"
#include "prom_load_pass.h"
#include "prom_status.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

// A load pass over a ZIP archive made of the input, with the reference set
// loaded before it. Whatever the archive holds, a slot changes only to an image
// of its socket's exact size that the report names, the status matches the
// images, and the engine built from them runs finite and bounded.

namespace
{
using namespace qvl;

struct Setup
{
    juce::File archive;
    PromSet reference;
    std::unique_ptr<QuorvanelProcessor> processor;
};

Setup* setup = nullptr;

PromSet loadReferenceSet()
{
    juce::String report;
    PromLoadPass pass (report);
    pass.loadPromEntry (juce::File (QVL_REFERENCE_PROMS_DIR), 0);
    return withStagedImages ({}, pass.staged());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::tolerateInvalidUtf8 (fuzz::initialise());
    static Setup instance;
    instance.archive = fuzz::home().getChildFile ("set.zip");
    instance.reference = loadReferenceSet();
    fuzz::require (requiredImagesPresent (instance.reference), "the reference set is complete");
    instance.processor = std::make_unique<QuorvanelProcessor> (fuzz::home().getChildFile ("program/quorvanel"),
                                                               QuorvanelProcessor::PromSettingsAccess::readOnly);
    instance.processor->prepareToPlay (48000.0, 64);
    setup = &instance;
    std::atexit ([] {
        setup->processor.reset();
        fuzz::shutDown();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = *setup->processor;
    processor.promImages = setup->reference;

    setup->archive.deleteFile();
    fuzz::require (setup->archive.create().wasOk() && setup->archive.appendData (data, size), "the archive is written");

    juce::String report;
    processor.loadPromFilesImpl ({ setup->archive }, report);

    for (int slot = 0; slot < socketCount; ++slot)
    {
        const auto& image = processor.promImages[(std::size_t) slot];
        if (image == setup->reference[(std::size_t) slot])
            continue;
        const auto& socket = promSockets[(std::size_t) slot];
        fuzz::require (image.size() == socket.size, "a changed slot holds an image of its socket's exact size");
        fuzz::require (report.contains (juce::String (" -> ") + socket.label + "\n"), "a changed slot is named in the report");
    }

    fuzz::require (processor.promStatus == promStatusText (processor.promImages), "the status describes the images");
    fuzz::require (fuzz::finiteAndBounded (fuzz::processTone (processor, 64)), "the new engine's output is finite and bounded");
    return 0;
}
