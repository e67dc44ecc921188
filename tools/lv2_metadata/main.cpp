#include "processor/processor.h"
#include "tools/lv2_metadata/lv2_description.h"

#include <iostream>

// quorvanel-lv2-metadata BUNDLE MAINTAINER EMAIL HOMEPAGE: corrects, in place,
// the Turtle files JUCE's LV2 helper has just written into BUNDLE, from the
// processor's own parameters. Run by the build after the helper.

namespace
{
bool rewrite (const juce::File& file, const std::function<juce::String (const juce::String&)>& correct)
{
    if (! file.existsAsFile())
    {
        std::cerr << "quorvanel-lv2-metadata: no " << file.getFullPathName() << "\n";
        return false;
    }
    const auto corrected = correct (file.loadFileAsString());
    if (corrected != file.loadFileAsString() && ! file.replaceWithText (corrected, false, false, "\n"))
    {
        std::cerr << "quorvanel-lv2-metadata: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: quorvanel-lv2-metadata BUNDLE MAINTAINER EMAIL HOMEPAGE\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const qvl::lv2::Maintainer maintainer { juce::String::fromUTF8 (argv[2]), argv[3], argv[4] };

    // The parameters alone matter here: no PROM search, the settings file only read.
    const QuorvanelProcessor processor (juce::File(), QuorvanelProcessor::PromSettingsAccess::readOnly);

    const bool ok = rewrite (bundle.getChildFile ("dsp.ttl"), [&] (const auto& text) { return qvl::lv2::correctPluginDescription (text, processor, maintainer); })
                    && rewrite (bundle.getChildFile ("ui.ttl"), qvl::lv2::correctUiDescription)
                    && rewrite (bundle.getChildFile ("manifest.ttl"), qvl::lv2::correctManifest);
    return ok ? 0 : 1;
}
