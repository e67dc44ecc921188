/*
 * Rotary and thumbwheel controls bound to host parameters. KnobSlider replaces Slider's drag with
 * its own: the press starts the Slider gesture, each drag turns a pointer distance from DragSpeed
 * into a proportion of the range, and the release ends the gesture. Knob holds a KnobSlider in its
 * top square and draws a value box and a label beneath it; a click in the box opens a ValueEntry.
 * Thumbwheel reads its integer value from its SteppedControl base and changes it by clicks, drags,
 * the mouse wheel or arrow keys, always clamped to the parameter's range.
 */
#include "panel/widgets_knobs.h"

#include "panel/accessibility.h"
#include "panel/look_and_feel.h"

#include <cmath>
#include <utility>

namespace qvl::panel
{
namespace
{
// Rounds float layout values to the integer rectangle the text calls take.
juce::Rectangle<int> roundedRect (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}

// Up and right count up, down and left down; 0 for any other key.
int arrowDirection (const juce::KeyPress& key)
{
    // Arrows with Ctrl or Alt are left to other handlers.
    if (key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return 0;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return 1;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return -1;
    return 0;
}
} // namespace

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Records whether this press used the left button; the later drag and release events follow
    // that record.
    dragging = e.mods.isLeftButtonDown();
    if (! dragging)
        return;

    juce::Slider::mouseDown (e);  // begins the gesture
    dragSpeed.begin (e);
    // The drag works in proportions of the length, so a skewed range moves evenly across its
    // travel.
    dragStartProportion = valueToProportionOfLength (getValue());
    dragOffset = 0.0;
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const bool fine = e.mods.isShiftDown();
    // Each move's distance from DragSpeed is divided by 220 pixels, or by 2200 with Shift, e.g. 22
    // pixels move a tenth of the range, or a hundredth with Shift.
    dragOffset += dragSpeed.move (e, ! fine) / (pixelsPerRange * (fine ? fineFactor : 1.0f));
    // Pushing past an end does not wind up: the way back starts at once.
    dragOffset = juce::jlimit (0.0, 1.0, dragStartProportion + dragOffset) - dragStartProportion;
    // E.g. starting from 0.9, a push worth 0.3 stops the offset at 0.1, so a move back of 0.05
    // reads 0.95 at once.
    setValue (proportionOfLengthToValue (dragStartProportion + dragOffset), juce::sendNotificationSync);
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    // exchange clears dragging and ends the gesture only if this press began one, so a release
    // that follows a press with another button ends nothing.
    if (std::exchange (dragging, false))
        juce::Slider::mouseUp (e);  // ends the gesture
}

void KnobSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The double-click return to the default set up in Knob works only with the left button.
    if (e.mods.isLeftButtonDown())
        juce::Slider::mouseDoubleClick (e);
}

// Ten intervals of the parameter per key, one with Shift.
bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const int direction = arrowDirection (key);
    if (direction == 0)
        return false;

    // With no interval set, a thousandth of the range is the step, e.g. a range of 0 to 100 moves
    // 1 per key press, or 0.1 with Shift.
    const double interval = getInterval() > 0.0 ? getInterval() : (getMaximum() - getMinimum()) / 1000.0;
    const double distance = key.getModifiers().isShiftDown() ? interval : 10.0 * interval;
    // The scoped notification brackets the change with drag start and end, so the attachment
    // records one gesture per key press.
    const ScopedDragNotification gesture (*this);
    setValue (getValue() + direction * distance, juce::sendNotificationSync);
    return true;
}

juce::String KnobSlider::getTooltip()
{
    // The slider's title and current value text, followed by a usage hint.
    return getTitle() + ": " + getTextFromValue (getValue()) + "\ndrag, wheel or arrow keys; Shift for fine steps";
}

// parameterId must name a parameter in state, since the entry dereferences it in the initialiser
// list.
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText)
    : entry (*state.getParameter (parameterId), 19.0f, juce::Justification::centred),
      label (labelText),
      parameter (state.getParameter (parameterId))
{
    jassert (parameter != nullptr);

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // 7:30 through 12 o'clock to 4:30
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    // Sensitivity is set to the same 220 pixels that KnobSlider's own drag uses.
    slider.setMouseDragSensitivity ((int) KnobSlider::pixelsPerRange);
    slider.setWantsKeyboardFocus (true);
    slider.setTitle (parameter->getName (64));
    addAndMakeVisible (slider);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
    // getDefaultValue is normalised, so it is converted to the parameter's units for the
    // double-click value.
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    // Each value change repaints the knob so the value box text follows.
    slider.onValueChange = [this] { repaint(); };

    // The entry starts hidden; mouseUp opens it over the value box.
    addChildComponent (entry);
}

void Knob::resized()
{
    // The slider takes the top square, sized by the smaller of width and height; the area below
    // belongs to the knob itself and holds the value box and label.
    slider.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), getWidth()));
}

juce::Rectangle<int> Knob::valueBox() const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float square = juce::jmin (w, h);
    const float rest = h - square;
    // The box is 20 high when at least 22 pixels lie below the square, else it fills what is left
    // less 2: a knob of 80 by 120 gets a box at y 81, 20 high.
    const float valueBoxHeight = rest >= 22.0f ? 20.0f : juce::jmax (rest - 2.0f, 0.0f);
    return roundedRect (2.0f, square + 1.0f, w - 4.0f, valueBoxHeight);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    // Clicks below the slider's square reach the knob; only a left-button release inside the box
    // opens the entry.
    if (e.mods.isLeftButtonDown() && valueBox().contains (e.getPosition()))
        entry.open (valueBox());
}

void Knob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float square = juce::jmin (w, h);
    const float rest = h - square;

    // Same box arithmetic as valueBox; the label sits 22 below the square and is at most 20 high,
    // or gets no height when space is short, e.g. 80 by 120 puts it at 102, 18 high.
    const bool roomForLabel = rest >= 22.0f;
    const float valueBoxHeight = roomForLabel ? 20.0f : juce::jmax (rest - 2.0f, 0.0f);
    const float labelTop = roomForLabel ? square + 22.0f : square + rest;
    const float labelHeight = roomForLabel ? rest - 22.0f : 0.0f;

    g.setColour (recessColour);
    g.fillRoundedRectangle (2.0f, square + 1.0f, juce::jmax (w - 4.0f, 0.0f), valueBoxHeight, 3.0f);

    g.setColour (valueColour);
    g.setFont (panelFont (19.0f));
    g.drawFittedText (parameter->getCurrentValueAsText(), roundedRect (2.0f, square + 1.0f, w - 4.0f, valueBoxHeight),
                      juce::Justification::centred, 1, 0.6f);

    g.setColour (labelColour);
    g.setFont (panelFont (17.0f));
    g.drawFittedText (label, roundedRect (0.0f, labelTop, w, juce::jmin (labelHeight, 20.0f)),
                      juce::Justification::centred, 1, 0.6f);
}

void Knob::paintOverChildren (juce::Graphics& g)
{
    // The ring is drawn over the slider child, since the slider is what holds focus.
    if (slider.hasKeyboardFocus (false))
        paintFocusRing (g, slider.getBounds().toFloat());
}

Thumbwheel::Thumbwheel (juce::RangedAudioParameter& p)
    : SteppedControl (p)
{
}

int Thumbwheel::stepAt (float x) const
{
    // The left half is the tens wheel.
    return x < (float) getWidth() / 2.0f ? tensStep : 1;
}

int Thumbwheel::clamped (int v) const
{
    // The range ends, truncated to whole numbers, bound the value.
    const auto& range = parameter.getNormalisableRange();
    const int lowest = (int) std::trunc (range.start);
    const int highest = (int) std::trunc (range.end);
    return v < lowest ? lowest : juce::jmin (v, highest);
}

// Only the left button turns the wheels.
void Thumbwheel::mouseDown (const juce::MouseEvent& e)
{
    // Each press resets the drag state; a press with another button leaves pressed false, so drag
    // and release ignore it.
    pressed = e.mods.isLeftButtonDown();
    spun = false;
    dragStartValue = value;
    dragStartY = e.position.y;
    dragStep = stepAt (e.position.x);
}

// Upwards counts up, one detent (of the wheel under the press) per
// unitsPerDetent units.
void Thumbwheel::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    // The distance is truncated toward zero, e.g. 25 pixels up is 2 detents, which with tensStep
    // 10 on the tens wheel adds 20 to the start value.
    const int detents = (int) ((dragStartY - e.position.y) / unitsPerDetent);
    // Until the first full detent, the press still counts as a click.
    if (detents == 0 && ! spun)
        return;

    if (! spun)
    {
        spun = true;
        // The gesture begins once per press; after that, even a return to zero detents writes the
        // start value.
        attachment->beginGesture();
    }
    attachment->setValueAsPartOfGesture ((float) clamped (dragStartValue + detents * dragStep));
}

void Thumbwheel::mouseUp (const juce::MouseEvent& e)
{
    if (! std::exchange (pressed, false))
        return;

    // A press that never reached a detent acts as a click: the upper half counts up and the lower
    // half down, by the step of the wheel under the release.
    if (spun)
        attachment->endGesture();
    else
        step ((e.getPosition().y < getHeight() / 2 ? 1 : -1) * stepAt (e.position.x));
}

void Thumbwheel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One step per wheel event whatever its size; a reversed wheel flips the sign.
    step ((wheel.deltaY > 0.0f) != wheel.isReversed ? 1 : -1);
}

bool Thumbwheel::keyPressed (const juce::KeyPress& key)
{
    const int direction = arrowDirection (key);
    if (direction == 0)
        return false;
    step (direction);
    return true;
}

// Clamped to the range: the wheel has no wrap-around.
void Thumbwheel::step (int delta)
{
    attachment->setValueAsCompleteGesture ((float) clamped (value + delta));
}

juce::String Thumbwheel::getTooltip()
{
    return nameAndValue (parameter) + (note.isEmpty() ? juce::String() : "\n" + note);
}

std::unique_ptr<juce::AccessibilityHandler> Thumbwheel::createAccessibilityHandler()
{
    // Value changes from assistive technology go through the attachment as complete gestures.
    return parameterAccessibility (*this, parameter, juce::AccessibilityRole::slider,
                                   [this] (float v) { attachment->setValueAsCompleteGesture (v); });
}

void Thumbwheel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float h0 = juce::jmax (h, 0.0f);
    const float half = w / 2.0f;

    for (int k = 0; k < 2; ++k)
    {
        // Each wheel is half the width less 2 pixels on each side.
        const juce::Rectangle<float> wheel ((float) k * half + 2.0f, 0.0f, juce::jmax (half - 4.0f, 0.0f), h0);

        // Lighter in the middle, like a cylinder.
        juce::ColourGradient body (juce::Colour (0xff2a2a2a), wheel.getX(), 0.0f, juce::Colour (0xff2a2a2a), wheel.getX(), h0, false);
        body.addColour (0.5, juce::Colour (0xff5a5a5a));
        g.setGradientFill (body);
        g.fillRoundedRectangle (wheel, 3.0f);

        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.setFont (panelFont (0.62f * h0));
        // The tens wheel shows value / 10 and the units wheel value % 10, e.g. 47 shows 4 and 7.
        g.drawText (juce::String (k == 0 ? value / 10 : value % 10), wheel, juce::Justification::centred, true);

        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawRoundedRectangle (wheel, 3.0f, 1.0f);
    }

    // The plus marks the half that counts up.
    g.setColour (noteColour);
    g.setFont (panelFont (13.0f));
    // The plus sits in the top-right corner and is at most 12 pixels high.
    g.drawText ("+", juce::Rectangle<float> (w - 10.0f, 0.0f, 10.0f, juce::jmin (h, 12.0f)), juce::Justification::centred, true);

    if (hasKeyboardFocus (false))
        paintFocusRing (g, getLocalBounds().toFloat());
}
} // namespace qvl::panel
