#include "proms/prom_load_pass.h"
#include "proms/prom_status.h"
#include "tools/common/standard_options.h"
#include "tools/prom_inspector/set_report.h"

#include <algorithm>
#include <iostream>

// quorvanel-inspect PATH...: loads PROM images from files, folders and ZIP
// archives exactly as the program's "LOAD PROMS..." does, and prints the set.
// Exit status: 0 for a complete set, 1 when a path gives no image or the
// required images are incomplete, 2 for a usage error.

namespace
{
struct LoadedSet
{
    qvl::PromSet images;
    qvl::ImageNames names;
    bool everyPathUsed = true;
};

void takeStaged (LoadedSet& set, const qvl::StagingTable& staged)
{
    set.images = qvl::withStagedImages (set.images, staged);
    for (std::size_t slot = 0; slot < staged.size(); ++slot)
        if (staged[slot])
            set.names[slot] = staged[slot]->name.toStdString();
}

bool stagedAny (const qvl::StagingTable& staged)
{
    return std::any_of (staged.begin(), staged.end(), [] (const auto& entry) { return entry.has_value(); });
}

// One pass per path, so each path can be judged on its own; later images replace earlier ones as in one pass.
LoadedSet loadPaths (int count, char** paths, std::ostream& report)
{
    LoadedSet set;
    for (int i = 0; i < count; ++i)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (paths[i]));
        if (! file.exists())
        {
            report << "  " << paths[i] << ": no such file or folder\n";
            set.everyPathUsed = false;
            continue;
        }

        juce::String lines;
        qvl::PromLoadPass pass (lines);
        pass.loadPromEntry (file, 0);
        if (lines.isNotEmpty())
            for (const auto& line : juce::StringArray::fromLines (lines.trimEnd()))
                report << "  " << line << "\n";

        if (! stagedAny (pass.staged()))
        {
            report << "  " << paths[i] << ": no PROM image accepted\n";
            set.everyPathUsed = false;
        }
        takeStaged (set, pass.staged());
    }
    return set;
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: quorvanel-inspect PATH...\n"
                                  "  PATH: PROM image files (raw or text dumps), folders or ZIP archives\n";
    if (qvl::tools::answeredStandardOption (argc, argv, "quorvanel-inspect", usage))
        return 0;
    if (argc < 2)
    {
        std::cerr << usage;
        return 2;
    }

    std::cout << "Load report\n";
    const auto set = loadPaths (argc - 1, argv + 1, std::cout);

    std::cout << "\n" << qvl::imageTable (set.images, set.names);
    std::cout << "\nStatus: " << qvl::promStatusText (set.images) << "\n";

    if (! qvl::requiredImagesPresent (set.images))
    {
        std::cerr << "incomplete set: missing " << qvl::missingRequiredLabels (set.images) << "\n";
        return 1;
    }

    std::cout << "\n" << qvl::sequenceReport (set.images)
              << "\n" << qvl::programListing (set.images)
              << "\n" << qvl::reverbReport (set.images);

    return set.everyPathUsed ? 0 : 1;
}
