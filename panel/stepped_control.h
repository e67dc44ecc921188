#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qvl::panel
{
/** A control showing one whole-numbered parameter (a choice or a count): it
    follows the parameter through an attachment and repaints on each change,
    takes clicks and keyboard focus, and carries the parameter's name as its title. */
class SteppedControl : public juce::Component,
                       public juce::TooltipClient
{
public:
    explicit SteppedControl (juce::RangedAudioParameter&);

    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    int value = 0;

protected:
    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace qvl::panel
