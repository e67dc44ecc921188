#include "layout.h"

#include "parameter_ids.h"
#include "value_texts.h"

#include <cmath>

namespace qvl
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    constexpr int parameterVersion = 1;
    constexpr float tapLevelDefaults[8] { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };

    const juce::StringArray offOn { "Off", "On" };

    void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue, const FloatAttributes& attributes)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion },
                                                                 name, range, defaultValue, attributes));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                    const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, parameterVersion },
                                                                  name, choices, defaultIndex));
    }

    void addMemory (Layout& layout, const juce::String& id, const juce::String& name, int maximum, int defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, parameterVersion }, name,
                                                               0, maximum, defaultValue,
                                                               juce::AudioParameterIntAttributes().withStringFromValueFunction (memoryText)));
    }

    FloatAttributes withText (std::function<juce::String (float, int)> text, const juce::String& label = {})
    {
        return FloatAttributes().withLabel (label).withStringFromValueFunction (std::move (text)).withValueFromStringFunction (numberFromText);
    }
} // namespace

juce::NormalisableRange<float> timeRange()
{
    juce::NormalisableRange<float> range { 0.0f, 1638.375f, 0.025f };
    range.setSkewForCentre (250.0f);
    return range;
}

float defaultValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

float finiteOrDefault (const juce::RangedAudioParameter& parameter, float value)
{
    return std::isfinite (value) ? value : defaultValue (parameter);
}

Layout createLayout()
{
    Layout layout;
    const auto timeAttributes = withText (timeText, "ms");
    const auto panelScaleAttributes = withText (gainText);
    const juce::StringArray routes { "L", "L+R", "R" };
    const auto panelScale = juce::NormalisableRange<float> { 0.0f, 10.0f, 0.01f };

    for (int tap = 1; tap <= 8; ++tap)
    {
        const auto number = juce::String (tap);
        addFloat (layout, ids::tapTime (tap), "Tap " + number + " Time", timeRange(), 125.0f * (float) tap, timeAttributes);
        addFloat (layout, ids::tapLevel (tap), "Tap " + number + " Level", panelScale, tapLevelDefaults[tap - 1], panelScaleAttributes);
        addChoice (layout, ids::tapOutput (tap), "Tap " + number + " Output", routes, tap % 2 == 1 ? 0 : 2);
    }

    addFloat (layout, ids::echoTime, "Echo Time", timeRange(), 300.0f, timeAttributes);
    addFloat (layout, ids::slidePosition, "Slide", { -819.2f, 819.175f, 0.025f }, 0.0f, withText (slideText, "ms"));
    addChoice (layout, ids::autoSlide, "Auto Slide", offOn, 0);
    addFloat (layout, ids::autoLimit, "Auto Limit", timeRange(), 20.0f, timeAttributes);
    addFloat (layout, ids::autoRate, "Auto Rate", { 0.0f, 1999.0f, 1.0f }, 1900.0f, withText (rateText));
    addChoice (layout, ids::delayMode, "Delay", offOn, 1);
    addChoice (layout, ids::reverbMode, "Reverb", offOn, 0);
    addChoice (layout, ids::echoMode, "Echo", offOn, 0);
    addMemory (layout, ids::reverbMemory, "Reverb Memory", 31, 7);
    addMemory (layout, ids::delayMemory, "Delay Memory", 79, 0);
    addFloat (layout, ids::inputLevel, "Input Level", { -60.0f, 12.0f, 0.1f }, 0.0f, withText (levelDbText, "dB"));
    addFloat (layout, ids::feedback, "Feedback", panelScale, 0.0f, panelScaleAttributes);
    addFloat (layout, ids::hfResponse, "HF Response", panelScale, 10.0f, panelScaleAttributes);
    addFloat (layout, ids::lfResponse, "LF Response", panelScale, 10.0f, panelScaleAttributes);
    addFloat (layout, ids::bypassLevel, "Bypass Level", { -60.0f, 6.0f, 0.1f }, 0.0f, withText (levelDbText, "dB"));
    addChoice (layout, ids::bypass, "Bypass", offOn, 0);
    addChoice (layout, ids::compander, "Compander", { "On", "Off" }, 0);
    addChoice (layout, ids::timeEdits, "Time Edits", { "Sweep", "Jump" }, 0);
    addFloat (layout, ids::outputTrim, "Output Trim", { -24.0f, 12.0f, 0.1f }, 0.0f, withText (trimDbText, "dB"));
    return layout;
}
} // namespace qvl
