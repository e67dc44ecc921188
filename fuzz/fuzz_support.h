#pragma once

// What the fuzzers share: a private home folder, JUCE's message manager, JUCE
// assertions that end the run, and invariant checks that end it as a crash, so
// that libFuzzer keeps the input that broke them.

#include "processor/processor.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qvl::fuzz
{
inline void require (bool condition, const char* invariant)
{
    if (condition)
        return;
    std::fprintf (stderr, "==== invariant broken: %s\n", invariant);
    std::abort();
}

/** Two blocks that must be equal; when they are not, where they part is printed first. */
inline void requireSame (const juce::MemoryBlock& a, const juce::MemoryBlock& b, const char* invariant)
{
    if (a == b)
        return;
    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    std::size_t at = 0;
    while (at < a.getSize() && at < b.getSize() && x[at] == y[at])
        ++at;
    const auto from = at > 60 ? at - 60 : 0;
    std::fprintf (stderr, "==== blocks part at byte %zu:\n  %.*s\n  %.*s\n", at,
                  (int) std::min<std::size_t> (160, a.getSize() - from), x + from,
                  (int) std::min<std::size_t> (160, b.getSize() - from), y + from);
    require (false, invariant);
}

/** JUCE reports a failed assertion through the current logger; here it ends the
    run, unless it is one a fuzzer was told to tolerate. */
class AssertionTrap : public juce::Logger
{
public:
    AssertionTrap() { juce::Logger::setCurrentLogger (this); }
    ~AssertionTrap() override { juce::Logger::setCurrentLogger (nullptr); }

    /** Learns the message of the assertion raised inside raise, and lets it pass from now on. */
    template <typename Raise>
    void tolerate (Raise&& raise)
    {
        learning = true;
        raise();
        learning = false;
    }

private:
    void logMessage (const juce::String& message) override
    {
        if (learning)
            tolerated.addIfNotAlreadyThere (message);
        if (learning || tolerated.contains (message))
            return;
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
            std::abort();
    }

    bool learning = false;
    juce::StringArray tolerated;
};

inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& juceInstance()
{
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> instance;
    return instance;
}

/** The fuzzer's own home folder, so the processor's settings file lives there. */
inline juce::File home()
{
    static const juce::File folder = []
    {
        char pattern[] = "/tmp/quorvanel-fuzz-XXXXXX";
        const char* made = mkdtemp (pattern);
        require (made != nullptr, "a temporary home folder");
        setenv ("HOME", made, 1);
        return juce::File (made);
    }();
    return folder;
}

/** Call first in LLVMFuzzerInitialize. */
inline AssertionTrap& initialise()
{
    home();
    static AssertionTrap trap;
    juceInstance() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    return trap;
}

/** JUCE shut down, after the fuzzer's own objects and before JUCE's leak
    counters are checked: register it with atexit once those objects exist. */
inline void shutDown()
{
    juceInstance().reset();
}

/** The fuzzed processor: it searches for PROMs only in the fuzzer's home, never
    writes its settings, runs at 48 kHz, and is deleted at exit before JUCE shuts
    down. */
inline QuorvanelProcessor& makeProcessor()
{
    static std::unique_ptr<QuorvanelProcessor> processor;
    processor = std::make_unique<QuorvanelProcessor> (home().getChildFile ("program/quorvanel"),
                                                      QuorvanelProcessor::PromSettingsAccess::readOnly);
    processor->prepareToPlay (48000.0, 64);
    std::atexit ([] {
        processor.reset();
        shutDown();
    });
    return *processor;
}

/** JUCE's debug builds check untrusted input inside JUCE's own readers, which
    then go on and handle it: bytes decoded as UTF-8 that are not (ZIP entry
    names), element names its XML parser reads but its element class refuses,
    and text elements, which value trees drop. A fuzzer that feeds such input to
    JUCE tolerates these, and only these. */
inline void tolerateInvalidUtf8 (AssertionTrap& trap)
{
    trap.tolerate ([] { juce::String::fromUTF8 ("\xff", 1); });
}

inline void tolerateMalformedXml (AssertionTrap& trap)
{
    trap.tolerate ([] { juce::parseXML ("<a><1/></a>"); });
    trap.tolerate ([] { juce::parseXML ("<a 1=\"x\"/>"); });
    trap.tolerate ([] { juce::ValueTree::fromXml ("<a>text</a>"); });
}

/** Any byte string as a name, the way JUCE makes names of an archive's bytes:
    taken as UTF-8 whether they are or not (a fuzzer using this tolerates JUCE's
    check that they are). */
inline juce::String nameFromBytes (const char* bytes, std::size_t length)
{
    const std::string copy (bytes, length);  // ends in a zero byte, where JUCE's decoding stops
    return juce::String::fromUTF8 (copy.c_str(), (int) copy.size());
}

/** Every sample finite and within 36 dB of full scale. */
inline bool finiteAndBounded (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (const float x = buffer.getSample (c, n); ! std::isfinite (x) || std::abs (x) > 64.0f)
                return false;
    return true;
}

/** One block of a test tone through the processor. */
inline juce::AudioBuffer<float> processTone (QuorvanelProcessor& processor, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int n = 0; n < length; ++n)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, n, 0.5f * std::sin (0.05f * (float) n));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return buffer;
}
} // namespace qvl::fuzz
