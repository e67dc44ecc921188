#include "engine/time_words.h"
#include "params/memory_bank.h"
#include "tests/processor/processor_fixtures.h"
#include "tests/processor/reference_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

// Values that are not finite numbers, from a state block or a host, and the
// completeness of the state written after any restore.

namespace
{
using namespace qvl::test;

void restoreXml (QuorvanelProcessor& processor, const juce::String& params)
{
    const auto xml = juce::parseXML ("<PARAMS>" + params + "</PARAMS>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

/** The PARAM children of a saved block, by ID; fails the test for an ID written twice. */
std::map<juce::String, juce::String> savedValues (QuorvanelProcessor& processor)
{
    const auto block = save (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    std::map<juce::String, juce::String> values;
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        EXPECT_EQ (values.count (id), 0u) << id << " saved twice";
        values[id] = child->hasAttribute ("value") ? child->getStringAttribute ("value") : juce::String ("(none)");
    }
    return values;
}

/** Every parameter is saved once, with a finite value equal to the one in force. */
void expectCompleteAndFinite (QuorvanelProcessor& processor)
{
    const auto values = savedValues (processor);
    EXPECT_EQ (values.size(), (size_t) processor.getParameters().size());
    for (auto* each : processor.getParameters())
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*each);
        const auto id = parameter.getParameterID();
        const float inForce = raw (processor, id);
        ASSERT_TRUE (values.count (id)) << id;
        EXPECT_TRUE (std::isfinite (inForce)) << id;
        EXPECT_TRUE (std::isfinite (values.at (id).getDoubleValue())) << id << " saved as " << values.at (id);
        EXPECT_EQ ((float) values.at (id).getDoubleValue(), inForce) << id << " saved as " << values.at (id);
    }
}

TEST (NonFiniteValues, RestoredValuesThatAreNotNumbersGiveTheDefaults)
{
    QuorvanelProcessor processor;
    setRaw (processor, qvl::ids::outputTrim, -6.0f);
    setRaw (processor, qvl::ids::feedback, 4.0f);

    restoreXml (processor, param (qvl::ids::outputTrim, "nan") + param (qvl::ids::feedback, "NaN")
                               + param (qvl::ids::tapLevel (3), "-nan") + param (qvl::ids::autoRate, "inf")
                               + param (qvl::ids::tapTime (2), "250"));

    EXPECT_EQ (raw (processor, qvl::ids::outputTrim), 0.0f);
    EXPECT_EQ (raw (processor, qvl::ids::feedback), 0.0f);
    EXPECT_EQ (raw (processor, qvl::ids::tapLevel (3)), 6.5f);
    EXPECT_EQ (raw (processor, qvl::ids::autoRate), 1900.0f);
    EXPECT_EQ (raw (processor, qvl::ids::tapTime (2)), 250.0f);
    expectCompleteAndFinite (processor);
}

// A block lacking children, with a child without "value", or with two children
// for one ID still leaves a tree that saves one value per parameter: the one in force.
TEST (NonFiniteValues, EverySaveAfterARestoreIsComplete)
{
    struct Case { const char* what; juce::String params; juce::String id; float expected; };
    const Case cases[] {
        { "only Tap 1 Time", param (qvl::ids::tapTime (1), "375"), qvl::ids::tapTime (1), 375.0f },
        { "a child without value", "<PARAM id=\"" + qvl::ids::echoTime + "\"/>", qvl::ids::echoTime, 300.0f },
        { "an ID twice", param (qvl::ids::inputLevel, "-3.5") + param (qvl::ids::inputLevel, "6"), qvl::ids::inputLevel, 6.0f },
        { "a value outside the range", param (qvl::ids::tapTime (4), "99999"), qvl::ids::tapTime (4), 1638.375f },
        { "no children at all", {}, qvl::ids::feedback, 0.0f },
        { "another element naming the parameter", "<SARAM id=\"" + qvl::ids::tapOutput (4) + "\" value=\"0\"/>", qvl::ids::tapOutput (4), 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuorvanelProcessor processor;
        setRaw (processor, qvl::ids::echoTime, 900.0f);
        setRaw (processor, qvl::ids::inputLevel, -20.0f);
        restoreXml (processor, c.params);

        EXPECT_EQ (raw (processor, c.id), c.expected);
        expectCompleteAndFinite (processor);

        // What was saved restores to the same values in a fresh processor.
        QuorvanelProcessor again;
        const auto block = save (processor);
        again.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (save (again), block);
    }
}

// The last line of defence: a host can still set a parameter to NaN, which the
// framework passes on to the parameter's value (it only asserts, in debug
// builds). The engine and the memory bank see the default instead, and the
// output stays finite.
TEST (NonFiniteValues, HostAutomationOfNaNReachesNeitherEngineNorBank)
{
    QuorvanelProcessor processor;
    install (processor, referenceSet());
    processor.prepareToPlay (hostRate, 512);
    setRaw (processor, qvl::ids::feedback, 5.0f);
    setRaw (processor, qvl::ids::reverbMode, 1.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& id : { qvl::ids::outputTrim, qvl::ids::feedback, qvl::ids::tapLevel (2), qvl::ids::autoRate,
                            qvl::ids::tapTime (1), qvl::ids::slidePosition, qvl::ids::delayMemory })
        processor.parameterTree().getRawParameterValue (id)->store (nan);  // what a release build's setValue (NaN) leaves

    auto buffer = impulse (48000, 100);
    runInBlocks (processor, buffer, 512);

    double energy = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            const float x = buffer.getSample (channel, n);
            ASSERT_TRUE (std::isfinite (x)) << "channel " << channel << " sample " << n;
            energy += (double) x * x;
        }
    EXPECT_GT (energy, 1e-3);   // audible: the unit still runs
    EXPECT_LT (energy, 100.0);  // the loop has not run away

    processor.recallMemory();  // stores the panel, reads the NaN selector as its default
    EXPECT_EQ (processor.memoryInForce(), 0);
    const auto record = processor.memoryBank()[0];
    EXPECT_EQ (record.words[qvl::wordAutoRate], qvl::rateWord (1900.0));
    EXPECT_EQ (record.words[qvl::wordTap1Time], qvl::timeWord (125.0));
    EXPECT_EQ (record.words[qvl::wordSlide], qvl::slideWord (0.0));
}
} // namespace
