#pragma once

#include <gtest/gtest.h>

#include "engine/prom_sockets.h"
#include "processor/processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Helpers shared by the panel tests: raw parameter access, synthesised mouse
// events and a complete set of (blank) required PROM images.
namespace qvl::test
{
/** A fresh processor, and its parameters by ID. */
class ProcessorFixture : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameterTree().getParameter (id); }

    QuorvanelProcessor processor;
};

inline float raw (QuorvanelProcessor& processor, const juce::String& id)
{
    return processor.parameterTree().getRawParameterValue (id)->load();
}

inline void setRaw (QuorvanelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys shiftLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

/** A mouse event at (x, y) in the component's own coordinates. Like JUCE's own
    events, a press, drag or release names the button it belongs to. */
inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y,
                                 juce::ModifierKeys mods = leftButton, int clicks = 1,
                                 juce::Time time = juce::Time::getCurrentTime())
{
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, time, { x, y }, time, clicks, false };
}

/** A left-button drag from y0 to y1 (component coordinates) in equal moves of
    `moves`, one every msPerMove milliseconds. */
template <typename Widget>
void dragVertically (Widget& widget, float x, float y0, float y1, int moves, double msPerMove,
                     juce::ModifierKeys mods = leftButton)
{
    auto time = juce::Time::getCurrentTime();
    widget.mouseDown (mouseAt (widget, x, y0, mods, 1, time));
    for (int i = 1; i <= moves; ++i)
    {
        time += juce::RelativeTime::milliseconds ((juce::int64) msPerMove);
        widget.mouseDrag (mouseAt (widget, x, y0 + (y1 - y0) * (float) i / (float) moves, mods, 1, time));
    }
    widget.mouseUp (mouseAt (widget, x, y1, mods, 1, time));
}

inline juce::KeyPress key (int code, juce::ModifierKeys mods = {})
{
    return juce::KeyPress (code, mods, 0);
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
    PromSet images;
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        images[(std::size_t) slot].assign (promSockets[(std::size_t) slot].size, 0);
    processor.installPromSet (images);
}

/** The processor's set with one change made to it, put in force. */
inline void changeInstalledSet (QuorvanelProcessor& processor, const std::function<void (PromSet&)>& change)
{
    auto images = processor.images();
    change (images);
    processor.installPromSet (images);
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
