#pragma once

#include "panel/stepped_control.h"
#include "processor/panel_readout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Panel-internal widgets: the tap time line, the output route switches and the
// input level meter.
namespace qvl::panel
{
/** Time line of the 1638.375 ms delay memory: the delay taps (moved by the
    slide) on top, the echo tap or the reverb program's taps below. */
class TapStrip : public juce::Component
{
public:
    explicit TapStrip (const PanelReadout&);

    void paint (juce::Graphics&) override;

    /** Horizontal position of a time in ms, wrapping around the memory length. */
    static float timeToX (double ms, float width);

private:
    float raw (const juce::String& parameterId) const;
    void paintDelayTaps (juce::Graphics&, float width, float half) const;
    void paintLowerRow (juce::Graphics&, float width, float half) const;

    const PanelReadout& readout;
};

/** Three-position output selector L, L+R, R of one delay tap: a left-button
    click picks a third, the arrow keys move the selection when focused. */
class RouteSwitch : public SteppedControl
{
public:
    explicit RouteSwitch (juce::RangedAudioParameter&);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

/** Ten-segment input meter; the top segment is the overload lamp. */
class Bargraph : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    /** Whether segment i (0 at the bottom) lights. */
    bool segmentLit (int i) const;

    float level = -120.0f;  // dB
    bool overload = false;
};
} // namespace qvl::panel
