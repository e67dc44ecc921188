#pragma once

#include "panel/drag_speed.h"
#include "panel/stepped_control.h"
#include "panel/value_entry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Panel-internal widgets: rotary controls.
namespace qvl::panel
{
/** The knob's face: a vertical drag over 220 pixels covers the range while the
    pointer moves slowly, more when it moves fast, ten times less with Shift;
    the arrow keys step it when focused. Only the left button turns it. */
class KnobSlider : public juce::Slider
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    juce::String getTooltip() override;

    static constexpr float pixelsPerRange = 220.0f;
    static constexpr float fineFactor = 10.0f;

private:
    DragSpeed dragSpeed;
    double dragStartProportion = 0.0;
    double dragOffset = 0.0;  // proportion of the range moved since the press
    bool dragging = false;
};

/** Rotary potentiometer with a value box and a label under the face; a click
    on the value box opens it for typing. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    void focusOfChildComponentChanged (FocusChangeType) override { repaint(); }

    /** The value box under the face. */
    juce::Rectangle<int> valueBox() const;

    KnobSlider slider;
    ValueEntry entry;

private:
    juce::String label;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** Two-digit decimal thumbwheel switch: a release in the upper half counts up,
    in the lower half down, without wrap-around; a vertical drag spins it. The
    tens wheel steps by tensStep (the units wheel by one), and so does a drag
    that starts on it. */
class Thumbwheel : public SteppedControl
{
public:
    explicit Thumbwheel (juce::RangedAudioParameter&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    int tensStep = 1;
    juce::String note;  // a line the tooltip adds under the value

    static constexpr float unitsPerDetent = 10.0f;  // of vertical drag

private:
    void step (int delta);
    int stepAt (float x) const;
    int clamped (int v) const;

    int dragStartValue = 0;
    int dragStep = 1;
    float dragStartY = 0.0f;
    bool pressed = false;  // a left-button press is held
    bool spun = false;     // the press has turned into a drag
};
} // namespace qvl::panel
