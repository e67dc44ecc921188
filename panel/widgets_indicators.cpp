/*
 * Draws the panel's tap time line, the output route switches and the input meter. TapStrip reads
 * raw parameter values and the PROM images from the PanelReadout at each paint and places times
 * with timeToX, which wraps around the delay memory; its upper row shows the delay taps, its lower
 * row the echo tap in echo mode or else the eight taps of the selected reverb program. RouteSwitch
 * is a SteppedControl whose clicks and arrow keys send complete gestures for 0, 1 or 2. Bargraph
 * lights segments from the level and overload its owner sets.
 */
#include "panel/widgets_indicators.h"

#include "engine/engine.h"
#include "panel/accessibility.h"
#include "panel/look_and_feel.h"
#include "params/parameter_ids.h"

#include <array>
#include <cmath>

namespace qvl::panel
{
namespace
{
constexpr double memoryLengthMs = 1638.375;  // 65536 frames of 1/40 ms

struct Segment
{
    float threshold;  // dB
    juce::Colour colour;
};

// Bottom to top; the top segment is the overload lamp and has no threshold.
const std::array<Segment, 10> meterSegments { { { -36.0f, greenColour }, { -30.0f, greenColour }, { -24.0f, greenColour },
                                                { -18.0f, greenColour }, { -15.0f, greenColour }, { -12.0f, greenColour },
                                                { -9.0f, greenColour }, { -6.0f, amberColour }, { -3.0f, amberColour },
                                                { 0.0f, redColour } } };
} // namespace

TapStrip::TapStrip (const PanelReadout& panelReadout)
    : readout (panelReadout)
{
}

float TapStrip::timeToX (double ms, float width)
{
    // 16 pixels of border and a 46-pixel label column are left off the axis, which starts at x =
    // 54: width 462 gives an axis of 400, so 819.1875 ms, half the memory, lands at 254.
    const float axisWidth = juce::jmax (width - 16.0f, 0.0f) - 46.0f;
    // Adding twice the memory length keeps times down to -3276.75 ms in range.
    return 54.0f + axisWidth * (float) (std::fmod (ms + 2.0 * memoryLengthMs, memoryLengthMs) / memoryLengthMs);
}

float TapStrip::raw (const juce::String& parameterId) const
{
    return readout.rawValue (parameterId);
}

void TapStrip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The height of one row inside the 4-pixel borders: delay taps above, echo or reverb taps
    // below.
    const float half = juce::jmax (h - 8.0f, 0.0f) / 2.0f;

    g.fillAll (recessColour);

    if (h - 8.0f > 0.0f)
    {
        g.setColour (noteColour.withAlpha (0.25f));
        // Grid lines every 200 ms from 0 to 1600, cut to whole pixels so they stay one pixel wide.
        for (int t = 0; t <= 1600; t += 200)
            g.fillRect (juce::Rectangle<float> ((float) (int) timeToX (t, w), 4.0f, 1.0f, h - 8.0f));
    }

    g.setColour (labelColour.withAlpha (0.8f));
    g.setFont (panelFont (15.0f));
    g.drawText ("DELAY", juce::Rectangle<float> (8.0f, 4.0f, 44.0f, half), juce::Justification::centredLeft, true);
    g.drawText (raw (ids::echoMode) > 0.5f ? "ECHO" : "REVERB", juce::Rectangle<float> (8.0f, 4.0f + half, 44.0f, half),
                juce::Justification::centredLeft, true);

    paintDelayTaps (g, w, half);
    paintLowerRow (g, w, half);

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 2.0f);
}

// All eight taps move with the slide; louder taps are brighter.
void TapStrip::paintDelayTaps (juce::Graphics& g, float w, float half) const
{
    // While autoSlide is on, the readout's live slide frames, each 1/40 ms, are added to the set
    // slide position.
    const double liveMs = raw (ids::autoSlide) > 0.5f ? readout.liveSlideFrames() / 40.0 : 0.0;
    const double offset = raw (ids::slidePosition) + liveMs;
    const auto base = raw (ids::delayMode) > 0.5f ? greenColour : noteColour;

    for (int n = 1; n <= 8; ++n)
    {
        // Alpha runs from 0.25 at tap level 0 to 1 at level 10.
        g.setColour (base.withAlpha (0.75f * (raw (ids::tapLevel (n)) / 10.0f) + 0.25f));
        // Each tap sits at its time less the slide; a negative result wraps to the right end
        // through timeToX.
        g.fillRect (juce::Rectangle<float> (timeToX (raw (ids::tapTime (n)) - offset, w) - 1.5f, 7.0f, 3.0f, half - 6.0f));
    }
}

void TapStrip::paintLowerRow (juce::Graphics& g, float w, float half) const
{
    if (raw (ids::echoMode) > 0.5f)
    {
        g.setColour (valueColour);
        g.fillRect (juce::Rectangle<float> (timeToX (raw (ids::echoTime), w) - 2.0f, half + 7.0f, 4.0f, half - 6.0f));
        return;
    }

    const auto& images = readout.images();
    // Without the needed images the row stays empty.
    if (! requiredImagesPresent (images))
        return;

    // IC3 holds the high bytes and IC4 the low bytes of eight complemented
    // tap delays (1/40 ms) per program, at 8 x program + tap.
    const int memory = (int) raw (ids::reverbMemory);
    // The memory number's tens and units digits are passed apart: memory 23 passes 2 and 3.
    const auto reverb = reverbBytes (images, reverbProgramFor (images, memory / 10, memory % 10));
    g.setColour (raw (ids::reverbMode) > 0.5f ? valueColour : noteColour.withAlpha (0.4f));

    for (int k = 0; k < 8; ++k)
    {
        // Complementing the stored word gives the delay in 1/40 ms, so word / 40 is its time in
        // ms.
        const auto word = (std::uint16_t) ~reverb.word (k);
        g.fillRect (juce::Rectangle<float> (timeToX (word / 40.0, w) - 1.0f, half + 7.0f, 2.0f, half - 6.0f));
    }
}

RouteSwitch::RouteSwitch (juce::RangedAudioParameter& p)
    : SteppedControl (p)
{
}

// Thirds of the width select L, L+R, R; a release beyond either end selects
// that end. Only the left button selects.
void RouteSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    // Integer thirds: width 90 and x 45 give 1, L+R; jmax keeps a zero width from dividing by
    // zero.
    const int third = juce::jlimit (0, 2, e.getPosition().x * 3 / juce::jmax (getWidth(), 1));
    attachment->setValueAsCompleteGesture ((float) third);
}

void RouteSwitch::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float cellWidth = w / 3.0f;
    static const std::array<const char*, 3> labels { "L", "L+R", "R" };

    g.setColour (recessColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    g.setFont (panelFont (17.0f));
    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<float> cell ((float) i * cellWidth + 2.0f, 2.0f,
                                           juce::jmax (cellWidth - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
        // Only the cell whose index equals value is filled and its label brightened.
        if (i == value)
        {
            g.setColour (accentColour.withAlpha (0.55f));
            g.fillRoundedRectangle (cell, 3.0f);
        }
        g.setColour (i == value ? labelColour : noteColour);
        g.drawText (labels[(std::size_t) i], cell, juce::Justification::centred, true);
    }

    g.setColour (trimColour.withAlpha (0.35f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);

    if (hasKeyboardFocus (false))
        paintFocusRing (g, getLocalBounds().toFloat());
}

bool RouteSwitch::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const int direction = (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey) ? 1
                        : (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey) ? -1 : 0;
    if (direction == 0)
        return false;
    // Clamped, so an arrow at either end keeps the value yet still reports the key as handled.
    attachment->setValueAsCompleteGesture ((float) juce::jlimit (0, 2, value + direction));
    return true;
}

juce::String RouteSwitch::getTooltip()
{
    return nameAndValue (parameter) + "\nthe output this tap feeds: left, both or right";
}

std::unique_ptr<juce::AccessibilityHandler> RouteSwitch::createAccessibilityHandler()
{
    return parameterAccessibility (*this, parameter, juce::AccessibilityRole::slider,
                                   [this] (float v) { attachment->setValueAsCompleteGesture (v); });
}

bool Bargraph::segmentLit (int i) const
{
    // Segment 9 follows only the overload flag; the others light once level reaches their
    // threshold, so -20 dB lights the three lowest.
    return i == 9 ? overload : level >= meterSegments[(std::size_t) i].threshold;
}

void Bargraph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // Ten equal rows inside 3-pixel borders; segment i is drawn i + 1 rows up from the bottom,
    // inset 1.5 pixels at top and bottom of its row.
    const float pitch = (h - 6.0f) / 10.0f;

    g.setColour (recessColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    for (int i = 0; i < 10; ++i)
    {
        const auto colour = meterSegments[(std::size_t) i].colour;
        // Unlit segments keep their colour at low alpha, so the whole scale stays visible.
        g.setColour (segmentLit (i) ? colour : colour.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (4.0f, (h - 3.0f) - (float) (i + 1) * pitch + 1.5f,
                                juce::jmax (w - 8.0f, 0.0f), juce::jmax (pitch - 3.0f, 0.0f), 2.0f);
    }
}
} // namespace qvl::panel
