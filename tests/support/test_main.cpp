#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Tests never touch the user's own settings: HOME points at a fresh folder.
// The processor needs the message manager (parameters notify through it).
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/quorvanel-test-home-XXXXXX";
    if (const char* home = mkdtemp (homeTemplate))
        setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::File (homeTemplate).deleteRecursively();
    return result;
}
