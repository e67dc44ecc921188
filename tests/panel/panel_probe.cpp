// Reads what the standalone program left in its settings file, for the panel's
// tests with real mouse and key events:
//   panel_probe SETTINGS    one line per saved value: "panelWidth 1003",
//                           "latchedMemory 0", then "<parameter ID> <value>"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: panel_probe SETTINGS\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto settings = juce::parseXML (juce::File (argv[1]));
    if (settings == nullptr)
    {
        std::printf ("no settings\n");
        return 1;
    }

    if (auto* width = settings->getChildByAttribute ("name", "panelWidth"))
        std::printf ("panelWidth %s\n", width->getStringAttribute ("val").toRawUTF8());

    auto* value = settings->getChildByAttribute ("name", "filterState");
    juce::MemoryBlock block;
    if (value == nullptr || ! block.fromBase64Encoding (value->getStringAttribute ("val")))
    {
        std::printf ("no filterState\n");
        return 1;
    }

    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (state == nullptr)
    {
        std::printf ("filterState is not a state block\n");
        return 1;
    }

    std::printf ("latchedMemory %s\n", state->getStringAttribute ("latchedMemory").toRawUTF8());
    for (auto* parameter : state->getChildWithTagNameIterator ("PARAM"))
        std::printf ("%s %s\n", parameter->getStringAttribute ("id").toRawUTF8(),
                     parameter->getStringAttribute ("value").toRawUTF8());
    return 0;
}
