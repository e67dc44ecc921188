#include "tests/processor/prom_test_files.h"
#include "tests/renderer/render_test_files.h"

namespace qvl::test
{
namespace
{
using Access = QuorvanelProcessor::PromSettingsAccess;

const juce::Time longAgo (2001, 0, 1, 12, 0);

struct SettingsSnapshot
{
    juce::MemoryBlock bytes;
    juce::Time modified;

    static SettingsSnapshot take()
    {
        SettingsSnapshot snapshot;
        promSettingsFile().loadFileAsData (snapshot.bytes);
        snapshot.modified = promSettingsFile().getLastModificationTime();
        return snapshot;
    }

    bool operator== (const SettingsSnapshot& other) const { return bytes == other.bytes && modified == other.modified; }
};

/** A settings file holding the reference set, dated long ago so that any write shows. */
void storeReferenceSet()
{
    {
        QuorvanelProcessor program (juce::File ("/nonexistent/quorvanel"));
        juce::String report;
        program.loadPromFilesImpl ({ juce::File (QVL_REFERENCE_PROMS_DIR) }, report);
    }
    ASSERT_TRUE (promSettingsFile().existsAsFile());
    ASSERT_TRUE (promSettingsFile().setLastModificationTime (longAgo));
}

class RendererSettings : public RenderFolder
{
protected:
    RendererSettings() { promSettingsFile().getParentDirectory().deleteRecursively(); }
    ~RendererSettings() override { promSettingsFile().getParentDirectory().deleteRecursively(); }

    /** Renders in.wav and tells whether the processed path was heard. */
    bool renderSoundsProcessed (const juce::File& program, juce::StringArray arguments)
    {
        arguments.addArray ({ "--tail", "0.3", "in.wav", "out.wav" });
        const auto result = runRenderer (program, arguments);
        EXPECT_EQ (result.exitCode, 0) << result.output;

        const auto output = readAudio (file ("out.wav"));
        const auto mono = monoMix (input);
        float largest = 0.0f;
        for (int n = 0; n < output.samples.getNumSamples(); ++n)
            largest = juce::jmax (largest, std::abs (output.samples.getSample (0, n) - (n < (int) mono.size() ? mono[(size_t) n] : 0.0f)));
        return largest > 0.01f;
    }

    void SetUp() override { writeAudio (file ("in.wav"), input, 48000.0, 32); }

    const juce::AudioBuffer<float> input = testSignal (2, 4800);
};

// The build puts the reference set beside the renderer, where the start-up
// search finds it; a processor that may write would store it in the settings.
TEST_F (RendererSettings, SearchBesideTheProgramCreatesNoSettingsFile)
{
    EXPECT_TRUE (renderSoundsProcessed (installedRenderer(), {}));
    EXPECT_FALSE (promSettingsFile().getParentDirectory().exists());
}

TEST_F (RendererSettings, StoredSetIsUsedAndLeftAsItWas)
{
    storeReferenceSet();
    const auto before = SettingsSnapshot::take();

    EXPECT_TRUE (renderSoundsProcessed (bareRenderer(), {}));
    EXPECT_TRUE (SettingsSnapshot::take() == before);

    EXPECT_TRUE (renderSoundsProcessed (bareRenderer(), { "--proms", QVL_REFERENCE_PROMS_DIR }));
    EXPECT_TRUE (SettingsSnapshot::take() == before);

    // --proms replaces the stored set: one optional image alone leaves only the direct path.
    const auto ic77 = juce::File (QVL_REFERENCE_PROMS_DIR).getChildFile ("IC77.bin");
    EXPECT_FALSE (renderSoundsProcessed (bareRenderer(), { "--proms", ic77.getFullPathName() }));
    EXPECT_TRUE (SettingsSnapshot::take() == before);
}

// The processor option itself: a read-only processor finds and loads a set
// like the program but never writes the file; the writable one is the control.
TEST_F (RendererSettings, ReadOnlyProcessorLoadsWithoutWriting)
{
    TempFolder place;
    for (int slot = 0; slot < socketCount; ++slot)
        place.writeImage ("app/Quorvanel PROMs", slot);
    const auto program = place.write ("app/quorvanel", bytesOf ("\x7f" "ELF"));

    for (const auto access : { Access::readOnly, Access::readWrite })
    {
        {
            QuorvanelProcessor processor (program, access);
            EXPECT_EQ (processor.images()[0], patternImage (0));
            EXPECT_EQ (processor.images()[(size_t) socketCount - 1], patternImage (socketCount - 1));
        }
        EXPECT_EQ (promSettingsFile().existsAsFile(), access == Access::readWrite);
    }
}

TEST_F (RendererSettings, ReadOnlyLoadPassLeavesStoredSetAlone)
{
    storeReferenceSet();
    const auto before = SettingsSnapshot::take();

    TempFolder place;
    {
        QuorvanelProcessor processor (juce::File ("/nonexistent/quorvanel"), Access::readOnly);
        juce::String report;
        processor.loadPromFilesImpl ({ place.writeImage ("other", 0, 1) }, report);
        EXPECT_EQ (processor.images()[0], patternImage (0, 1));
    }
    EXPECT_TRUE (SettingsSnapshot::take() == before);
}
} // namespace
} // namespace qvl::test
