#include "widgets_knobs.h"

#include "look_and_feel.h"

#include <cmath>

namespace qvl::panel
{
namespace
{
juce::Rectangle<int> roundedRect (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText)
    : label (labelText),
      parameter (state.getParameter (parameterId))
{
    jassert (parameter != nullptr);

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // 7:30 through 12 o'clock to 4:30
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setMouseDragSensitivity (220);
    addAndMakeVisible (slider);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    slider.onValueChange = [this] { repaint(); };
}

void Knob::resized()
{
    slider.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), getWidth()));
}

void Knob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float square = juce::jmin (w, h);
    const float rest = h - square;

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

Thumbwheel::Thumbwheel (juce::RangedAudioParameter& p)
    : parameter (p)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v)
    {
        value = (int) std::lround (v);
        repaint();
    }, nullptr);
    attachment->sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Thumbwheel::mouseUp (const juce::MouseEvent& e)
{
    step (e.getPosition().y < getHeight() / 2 ? 1 : -1);
}

void Thumbwheel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    step ((wheel.deltaY > 0.0f) != wheel.isReversed ? 1 : -1);
}

// One detent, clamped to the range: the wheel has no wrap-around.
void Thumbwheel::step (int delta)
{
    const auto& range = parameter.getNormalisableRange();
    const int lowest = (int) std::trunc (range.start);
    const int highest = (int) std::trunc (range.end);
    const int v = value + delta;
    attachment->setValueAsCompleteGesture ((float) (v < lowest ? lowest : juce::jmin (v, highest)));
}

void Thumbwheel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float h0 = juce::jmax (h, 0.0f);
    const float half = w / 2.0f;

    for (int k = 0; k < 2; ++k)
    {
        const juce::Rectangle<float> wheel ((float) k * half + 2.0f, 0.0f, juce::jmax (half - 4.0f, 0.0f), h0);

        // Lighter in the middle, like a cylinder.
        juce::ColourGradient body (juce::Colour (0xff2a2a2a), wheel.getX(), 0.0f, juce::Colour (0xff2a2a2a), wheel.getX(), h0, false);
        body.addColour (0.5, juce::Colour (0xff5a5a5a));
        g.setGradientFill (body);
        g.fillRoundedRectangle (wheel, 3.0f);

        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.setFont (panelFont (0.62f * h0));
        g.drawText (juce::String (k == 0 ? value / 10 : value % 10), wheel, juce::Justification::centred, true);

        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawRoundedRectangle (wheel, 3.0f, 1.0f);
    }

    // The plus marks the half that counts up.
    g.setColour (noteColour);
    g.setFont (panelFont (13.0f));
    g.drawText ("+", juce::Rectangle<float> (w - 10.0f, 0.0f, 10.0f, juce::jmin (h, 12.0f)), juce::Justification::centred, true);
}
} // namespace qvl::panel
