#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Panel-internal widgets: rotary controls.
namespace qvl::panel
{
/** Rotary potentiometer with a value box and a label under the face. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;

private:
    juce::String label;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** Two-digit decimal thumbwheel switch: a release in the upper half counts up,
    in the lower half down, without wrap-around. */
class Thumbwheel : public juce::Component
{
public:
    explicit Thumbwheel (juce::RangedAudioParameter&);

    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    int value = 0;

private:
    void step (int delta);

    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace qvl::panel
