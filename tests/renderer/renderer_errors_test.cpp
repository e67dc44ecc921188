/*
 * Runs the built renderer with bad command lines and unusable files and checks that each case
 * fails the same way. Each case must give the listed exit code and print one line that starts with
 * the program name and holds the expected message. The input must be left byte for byte as it was,
 * and no file may be added to or removed from the working folder. The badRuns table drives a
 * parameterised fixture whose SetUp fills a fresh RenderFolder with every file the cases name. The
 * table uses exit code 2 for malformed arguments and 1 for arguments that parse but name something
 * unusable.
 */
#include "tests/renderer/render_test_files.h"

#include <unistd.h>

namespace qvl::test
{
namespace
{
struct BadRun
{
    const char* what;
    juce::StringArray arguments;
    const char* message;  // part of the one line printed
    // 2 when the arguments themselves are malformed, 1 when they parse but a file, path or value
    // cannot be used.
    int exitCode;
};

// Every case runs in a folder holding in.wav, links to it, a text file, a
// 3-channel file and a sub-folder; out.wav is the output unless it is the subject.
const BadRun badRuns[] {
    { "one file name", { "in.wav" }, "expected INPUT and OUTPUT", 2 },
    { "unknown option", { "--louder", "in.wav", "out.wav" }, "unknown option --louder", 2 },
    { "option without value", { "in.wav", "out.wav", "--set" }, "--set needs a value", 2 },
    { "negative tail", { "--tail", "-1", "in.wav", "out.wav" }, "--tail takes seconds", 2 },
    { "tail not a number", { "--tail=soon", "in.wav", "out.wav" }, "--tail takes seconds", 2 },
    { "two states", { "--state", "a", "--state", "b", "in.wav", "out.wav" }, "--state given more than once", 2 },
    { "missing input", { "missing.wav", "out.wav" }, "no input file", 1 },
    { "input not audio", { "notes.wav", "out.wav" }, "as WAV or AIFF audio", 1 },
    { "input a folder", { "sub", "out.wav" }, "is a folder", 1 },
    { "three channels", { "three.wav", "out.wav" }, "only mono and stereo", 1 },
    { "output is input", { "in.wav", "in.wav" }, "is the input file", 1 },
    { "output is input by another path", { "in.wav", "sub/../in.wav" }, "is the input file", 1 },
    { "output links to input", { "in.wav", "link.wav" }, "is the input file", 1 },
    { "input links to output", { "link.wav", "in.wav" }, "is the input file", 1 },
    { "output is a hard link of input", { "in.wav", "hard.wav" }, "is the input file", 1 },
    { "output format unknown", { "in.wav", "out.mp3" }, "must end in .wav, .aif or .aiff", 1 },
    { "output folder missing", { "in.wav", "nowhere/out.wav" }, "no folder", 1 },
    { "output a folder", { "in.wav", "box.wav" }, "is a folder", 1 },
    { "unknown parameter", { "--set", "Tap 9 Time=100", "in.wav", "out.wav" }, "unknown parameter \"Tap 9 Time\"", 1 },
    { "set without value", { "--set", "Feedback", "in.wav", "out.wav" }, "--set takes NAME=VALUE", 1 },
    { "choice not in list", { "--set", "/Quorvanel/Mode/Echo=Maybe", "in.wav", "out.wav" }, "\"Maybe\" is not a value for Echo (Off, On)", 1 },
    { "route not in list", { "--set", "Tap 2 Output=L+", "in.wav", "out.wav" }, "is not a value for Tap 2 Output (L, L+R, R)", 1 },
    { "time above range", { "--set", "Tap 1 Time=1700", "in.wav", "out.wav" }, "is out of range for Tap 1 Time (0 to 1638.375 ms)", 1 },
    { "level below range", { "--set", "Output Trim=-30 dB", "in.wav", "out.wav" }, "is out of range for Output Trim", 1 },
    { "text for a number", { "--set", "Feedback=lots", "in.wav", "out.wav" }, "is not a number for Feedback", 1 },
    { "wrong unit", { "--set", "Echo Time=300 dB", "in.wav", "out.wav" }, "is not a number for Echo Time", 1 },
    { "memory not whole", { "--set", "Reverb Memory=3.5", "in.wav", "out.wav" }, "is not a whole number for Reverb Memory", 1 },
    { "PROM path missing", { "--proms", "proms", "in.wav", "out.wav" }, "no PROM file or folder", 1 },
    { "PROM file unusable", { "--proms", "notes.txt", "in.wav", "out.wav" }, "no usable PROM image in", 1 },
    { "state missing", { "--state", "saved.state", "in.wav", "out.wav" }, "cannot read the state file", 1 },
    { "state not a state", { "--state", "notes.txt", "in.wav", "out.wav" }, "is not a state saved by Quorvanel", 1 },
};

// Lets googletest print a case by its description instead of dumping the struct's bytes.
void PrintTo (const BadRun& run, std::ostream* out)
{
    *out << run.what;
}

class RendererErrors : public RenderFolder, public ::testing::WithParamInterface<BadRun>
{
protected:
    void SetUp() override
    {
        // The one usable input, stereo and 24-bit; each test checks that its bytes stay untouched.
        writeAudio (file ("in.wav"), testSignal (2, 2000), 48000.0, 24);
        // Three channels, to trip the mono-or-stereo check.
        writeAudio (file ("three.wav"), testSignal (3, 100), 48000.0, 16);
        file ("notes.txt").replaceWithText ("tape notes\n");
        // A text file with an audio extension, so the rejection must come from reading its
        // content.
        file ("notes.wav").replaceWithText ("not audio\n");
        file ("sub").createDirectory();
        // A folder with an audio name, for the output-is-a-folder case.
        file ("box.wav").createDirectory();
        // A symbolic link here and a hard link below, so the renderer must recognise in.wav by
        // more than the text of its path.
        file ("in.wav").createSymbolicLink (file ("link.wav"), false);
        ASSERT_EQ (::link (file ("in.wav").getFullPathName().toRawUTF8(), file ("hard.wav").getFullPathName().toRawUTF8()), 0);
    }

    juce::StringArray listing() const
    {
        juce::StringArray names;
        // The listing is recursive and does not follow links, so link.wav and hard.wav count as
        // entries of their own. A write through either would still change in.wav's bytes, which
        // the test checks separately.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (entry.getRelativePathFrom (folder));
        // Sorted, so the comparison does not depend on the order in which the file system lists
        // entries.
        names.sort (false);
        return names;
    }
};

TEST_P (RendererErrors, OneLineNonZeroExitAndNoFileWritten)
{
    const auto& run = GetParam();
    juce::MemoryBlock inputBefore;
    ASSERT_TRUE (file ("in.wav").loadFileAsData (inputBefore));
    const auto filesBefore = listing();

    // This is the renderer with the reference PROM set beside it, so each failure has to come from
    // the case itself.
    const auto result = runRenderer (installedRenderer(), run.arguments);

    EXPECT_EQ (result.exitCode, run.exitCode) << result.output;
    EXPECT_TRUE (result.output.startsWith ("quorvanel-render: ")) << result.output;
    EXPECT_TRUE (result.output.contains (run.message)) << result.output;
    // trimEnd drops the final newline, so any newline still present means a second line.
    EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << result.output;

    juce::MemoryBlock inputAfter;
    ASSERT_TRUE (file ("in.wav").loadFileAsData (inputAfter));
    EXPECT_TRUE (inputAfter == inputBefore);
    EXPECT_EQ (listing(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P (BadInput, RendererErrors, ::testing::ValuesIn (badRuns),
                          [] (const auto& testCase)
                          {
                              // Test names may hold only letters, digits and underscores, so
                              // spaces become underscores. The descriptions therefore have to stay
                              // unique and free of other punctuation.
                              return juce::String (testCase.param.what).replaceCharacter (' ', '_').toStdString();
                          });
} // namespace
} // namespace qvl::test
