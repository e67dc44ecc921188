#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Corrections to the Turtle files JUCE's LV2 helper writes into the bundle:
// each parameter described as the processor defines it, the plug-in's class,
// maintainer and homepage, and the UI's features as the vocabularies define
// them.

namespace qvl::lv2
{
struct Maintainer
{
    juce::String name, email, homepage;
};

/** A readable LV2 symbol for a parameter ID: "/Quorvanel/Tap1/Time" gives "tap1_time". */
juce::String parameterSymbol (const juce::String& parameterId);

/** One parameter's description: symbol, label, value type, range and default in
    the plug-in's own values, unit, and the choice labels on the values a choice takes. */
juce::String describeParameter (const juce::String& subject, const juce::RangedAudioParameter& parameter);

/** dsp.ttl with every parameter block described by describeParameter, the plug-in
    classed as a delay and reverb, and its maintainer and homepage filled in. */
juce::String correctPluginDescription (const juce::String& generated, const juce::AudioProcessor& processor, const Maintainer& maintainer);

/** ui.ttl without the feature named as extension data and the extension named as a feature. */
juce::String correctUiDescription (const juce::String& generated);

/** manifest.ttl with the plug-in's classes and without the program preset, which
    selects the only program and so changes nothing. */
juce::String correctManifest (const juce::String& generated);
} // namespace qvl::lv2
