/*
 * Checks the parameter layout: the value-to-text functions, and each parameter's shown and typed
 * texts through JUCE's getText and getValueForText. It also checks the order and names of all 43
 * parameters, their defaults and their normalised mappings.
 */
#include "params/layout.h"
#include "params/parameter_ids.h"
#include "params/value_texts.h"
#include "processor/processor.h"

#include <gtest/gtest.h>

namespace
{
// Pairs a formatting function, which takes a value and a maximum length, with a value and the
// exact text expected.
struct TextCase
{
    juce::String (*text) (float, int);
    float value;
    const char* expected;
};

TEST (ValueTexts, WriteEveryKindOfValue)
{
    // Times keep three decimals below 100 ms and two from 100 ms up, and slides add a plus sign
    // above zero. The float nearest 819.175 lies just below it, which gives +819.17. Gains keep
    // one decimal, rates keep none with 2.5 rounding to 3, and -60 dB reads off.
    const TextCase cases[] {
        { qvl::timeText, 125.0f, "125.00 ms" },     { qvl::timeText, 20.0f, "20.000 ms" },
        { qvl::timeText, 99.975f, "99.975 ms" },    { qvl::timeText, 100.0f, "100.00 ms" },
        { qvl::timeText, 0.0f, "0.000 ms" },        { qvl::timeText, 1638.375f, "1638.38 ms" },
        { qvl::slideText, 0.0f, "0.000 ms" },       { qvl::slideText, 12.5f, "+12.500 ms" },
        { qvl::slideText, -3.25f, "-3.250 ms" },    { qvl::slideText, 250.0f, "+250.00 ms" },
        { qvl::slideText, -819.2f, "-819.200 ms" }, { qvl::slideText, 819.175f, "+819.17 ms" },
        { qvl::gainText, 8.0f, "8.0" },             { qvl::gainText, 10.0f, "10.0" },
        { qvl::gainText, 7.04f, "7.0" },            { qvl::gainText, 0.06f, "0.1" },
        { qvl::rateText, 1900.0f, "1900" },         { qvl::rateText, 0.0f, "0" },
        { qvl::rateText, 2.5f, "3" },
        { qvl::levelDbText, -60.0f, "off" },        { qvl::levelDbText, -59.9f, "-59.9 dB" },
        { qvl::levelDbText, 0.0f, "0.0 dB" },       { qvl::levelDbText, 6.0f, "+6.0 dB" },
        { qvl::trimDbText, -24.0f, "-24.0 dB" },    { qvl::trimDbText, 0.0f, "0.0 dB" },
        { qvl::trimDbText, 3.5f, "+3.5 dB" },
    };

    // A maximum length of 4 never shortens these texts.
    for (const auto& c : cases)
        EXPECT_EQ (c.text (c.value, 4), juce::String (c.expected)) << c.value;

    // Memory numbers are padded to two digits.
    EXPECT_EQ (qvl::memoryText (7, 1), "07");
    EXPECT_EQ (qvl::memoryText (0, 1), "00");
    EXPECT_EQ (qvl::memoryText (79, 1), "79");
}

class ParameterTexts : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameterTree().getParameter (id); }

    // getValueForText yields a 0-to-1 value and convertFrom0to1 maps it back to raw, so the
    // range's snapping and clamping show in the result.
    float rawAfterTyping (const juce::String& id, const juce::String& typed)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (typed));
    }

    QuorvanelProcessor processor;
};

TEST_F (ParameterTexts, ParametersShowTheirOwnTexts)
{
    struct Case { juce::String id; float raw; const char* expected; };
    // Choice parameters show their choice names: tap output 1 is L+R, compander 0 is On, and time
    // edits 1 is Jump.
    const Case cases[] {
        { qvl::ids::tapTime (1), 125.0f, "125.00 ms" },  // a 4-character request still gets the whole text
        { qvl::ids::echoTime, 20.0f, "20.000 ms" },
        { qvl::ids::slidePosition, -3.25f, "-3.250 ms" },
        { qvl::ids::tapLevel (3), 6.5f, "6.5" },
        { qvl::ids::autoRate, 1900.0f, "1900" },
        { qvl::ids::reverbMemory, 7.0f, "07" },
        { qvl::ids::delayMemory, 79.0f, "79" },
        { qvl::ids::inputLevel, -60.0f, "off" },
        { qvl::ids::bypassLevel, 6.0f, "+6.0 dB" },
        { qvl::ids::outputTrim, -24.0f, "-24.0 dB" },
        { qvl::ids::tapOutput (2), 1.0f, "L+R" },
        { qvl::ids::compander, 0.0f, "On" },
        { qvl::ids::timeEdits, 1.0f, "Jump" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.raw), 4), juce::String (c.expected)) << c.id;
    }
}

TEST_F (ParameterTexts, TypedTextGoesThroughStandardParsing)
{
    struct Case { juce::String id; const char* typed; float raw; };
    // Parsing reads a leading number and ignores units. Text with no number, such as off or nan,
    // reads as 0. 45 clamps to reverb memory's top of 31, inf clamps to the time range's end, and
    // choice names must match exactly, including case.
    const Case cases[] {
        { qvl::ids::tapTime (1), "250 ms", 250.0f },
        { qvl::ids::tapTime (1), "99.98", 99.975f },          // snapped to the 0.025 ms step
        { qvl::ids::tapTime (1), "5000", 1638.375f },         // clamped to the range
        { qvl::ids::slidePosition, "+12.5", 12.5f },
        { qvl::ids::inputLevel, "off", 0.0f },                // no leading number reads as 0
        { qvl::ids::inputLevel, "-6 dB", -6.0f },
        { qvl::ids::reverbMemory, "07", 7.0f },
        { qvl::ids::reverbMemory, "45", 31.0f },
        { qvl::ids::tapOutput (4), "L+R", 1.0f },
        { qvl::ids::autoSlide, "on", 0.0f },                  // case matters: falls back to the first choice
        { qvl::ids::autoSlide, "On", 1.0f },
        { qvl::ids::outputTrim, "nan", 0.0f },                // not a number reads as no number
        { qvl::ids::autoRate, "NaN", 0.0f },
        { qvl::ids::feedback, "-nan", 0.0f },
        { qvl::ids::tapTime (1), "inf", 1638.375f },          // clamps to the range end
    };

    for (const auto& c : cases)
        EXPECT_NEAR (rawAfterTyping (c.id, c.typed), c.raw, 1e-3) << c.id << " <- " << c.typed;
}

TEST (Layout, HoldsTheFortyThreeParametersInOrder)
{
    QuorvanelProcessor processor;
    const auto& all = processor.getParameters();
    // Eight taps of three parameters plus 19 others make 43.
    ASSERT_EQ (all.size(), 43);

    const char* const tail[] { "Echo Time", "Slide", "Auto Slide", "Auto Limit", "Auto Rate", "Delay", "Reverb", "Echo",
                               "Reverb Memory", "Delay Memory", "Input Level", "Feedback", "HF Response", "LF Response",
                               "Bypass Level", "Bypass", "Compander", "Time Edits", "Output Trim" };
    // Tap n fills indexes 3n - 3 to 3n - 1, so tap 8 ends at 23 and the other parameters follow
    // from 24.
    for (int tap = 1; tap <= 8; ++tap)
    {
        EXPECT_EQ (all[3 * tap - 3]->getName (64), "Tap " + juce::String (tap) + " Time");
        EXPECT_EQ (all[3 * tap - 2]->getName (64), "Tap " + juce::String (tap) + " Level");
        EXPECT_EQ (all[3 * tap - 1]->getName (64), "Tap " + juce::String (tap) + " Output");
    }
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (all[24 + i]->getName (64), juce::String (tail[i])) << 24 + i;

    // Every parameter ID shares one path-style prefix.
    for (auto* p : all)
        EXPECT_TRUE (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID().startsWith ("/Quorvanel/"));
}

TEST (Layout, DefaultsAndNormalisedPositions)
{
    QuorvanelProcessor processor;
    auto raw = [&] (const juce::String& id) { return processor.parameterTree().getRawParameterValue (id)->load(); };
    auto normalisedDefault = [&] (const juce::String& id) { return processor.parameterTree().getParameter (id)->getDefaultValue(); };

    const float levels[] { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };
    // Tap n defaults to 125n ms, to the level from the table, and to output index 0 for odd taps
    // and 2 for even ones.
    for (int tap = 1; tap <= 8; ++tap)
    {
        EXPECT_FLOAT_EQ (raw (qvl::ids::tapTime (tap)), 125.0f * (float) tap);
        EXPECT_FLOAT_EQ (raw (qvl::ids::tapLevel (tap)), levels[tap - 1]);
        EXPECT_EQ (raw (qvl::ids::tapOutput (tap)), tap % 2 == 1 ? 0.0f : 2.0f);
    }
    EXPECT_FLOAT_EQ (raw (qvl::ids::echoTime), 300.0f);
    EXPECT_FLOAT_EQ (raw (qvl::ids::autoLimit), 20.0f);
    EXPECT_FLOAT_EQ (raw (qvl::ids::autoRate), 1900.0f);
    EXPECT_FLOAT_EQ (raw (qvl::ids::hfResponse), 10.0f);
    EXPECT_EQ (raw (qvl::ids::reverbMemory), 7.0f);
    EXPECT_EQ (raw (qvl::ids::delayMemory), 0.0f);

    // Index 2 of the three output choices normalises to 1.0, index 0 to 0.0, and reverb memory 7
    // over 0 to 31 to 7/31.
    EXPECT_EQ (normalisedDefault (qvl::ids::tapOutput (2)), 1.0f);
    EXPECT_EQ (normalisedDefault (qvl::ids::tapOutput (1)), 0.0f);
    EXPECT_EQ (normalisedDefault (qvl::ids::compander), 0.0f);
    EXPECT_EQ (normalisedDefault (qvl::ids::delayMode), 1.0f);
    EXPECT_NEAR (normalisedDefault (qvl::ids::reverbMemory), 7.0f / 31.0f, 1e-6);

    const auto time = qvl::timeRange();
    // With JUCE's skew, 0.5 maps to 1638.375 × 0.5^(1/0.3687) ≈ 1638.375 × 0.1526 ≈ 250 ms, so the
    // middle of the control lands on 250 ms.
    EXPECT_NEAR (time.skew, 0.36869544f, 1e-7f);
    EXPECT_NEAR (time.convertFrom0to1 (0.5f), 250.0f, 0.01f);
    EXPECT_EQ (time.convertFrom0to1 (1.0f), 1638.375f);

    // The slide range runs from -819.2 to +819.175, a width of 1638.375, so zero maps to 819.2 /
    // 1638.375 ≈ 0.50002, just above the middle.
    const float slideZero = processor.parameterTree().getParameter (qvl::ids::slidePosition)->convertTo0to1 (0.0f);
    EXPECT_GT (slideZero, 0.5f);
    EXPECT_NEAR (slideZero, 819.2f / 1638.375f, 1e-6f);
}
} // namespace
