#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qvl
{
/** The 43 host parameters in their fixed order: eight taps (time, level,
    output), then echo, slide, modes, memories, front panel and plug-in controls. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** 0 to 1638.375 ms in 0.025 ms steps (a 16-bit time word), 250 ms at mid travel. */
juce::NormalisableRange<float> timeRange();

/** The parameter's default value, in its units. */
float defaultValue (const juce::RangedAudioParameter& parameter);

/** value, or the parameter's default where it is not a finite number: a host's
    automation can still set one, and nothing downstream may see it. */
float finiteOrDefault (const juce::RangedAudioParameter& parameter, float value);
} // namespace qvl
