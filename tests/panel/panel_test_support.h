#pragma once

#include "processor.h"
#include "prom_sockets.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Helpers shared by the panel tests: raw parameter access, synthesised mouse
// events and a complete set of (blank) required PROM images.
namespace qvl::test
{
inline float raw (QuorvanelProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline void setRaw (QuorvanelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A mouse event at (x, y) in the component's own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y,
                                 juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, { x, y }, now, clicks, false };
}

inline juce::MouseWheelDetails wheel (float deltaY, bool reversed)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    details.isReversed = reversed;
    return details;
}

/** Fills the seven required sockets with blank images of the right size. */
inline void loadBlankRequiredSet (QuorvanelProcessor& processor)
{
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        processor.promImages[(std::size_t) slot].assign (promSockets[(std::size_t) slot].size, 0);
}

/** Counts begin/end change gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    int begun = 0;
    int ended = 0;
};
} // namespace qvl::test
