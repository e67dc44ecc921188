#pragma once

#include "engine/prom_sockets.h"
#include "panel/drag_speed.h"
#include "panel/value_entry.h"
#include "processor/panel_readout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// Panel-internal widgets: the four-digit seven-segment displays, their exact
// value texts and their arrow buttons.
namespace qvl::panel
{
enum DisplayFormat : int
{
    timeFormat = 0,
    slideFormat = 1,  // signed; the leftmost digit is the sign
    rateFormat = 2
};

// Refresh ticks without a new audio block: a display keeps showing the engine's
// word for liveTicks of them, and the count stops at staleCeiling. A new
// display starts stale, so it shows its parameter until a block arrives.
constexpr int liveTicks = 5;
constexpr int staleCeiling = 100;

constexpr int blankGlyph = -1;
constexpr int minusGlyph = 10;

/** Glyph codes of the four digits, left to right: 0..9, minusGlyph, or anything else for an empty digit. */
using Glyphs = std::array<int, 4>;

/** Segments a (bit 0, top) to g (bit 6, middle) lit by a glyph code. */
std::uint8_t segmentBits (int glyph);

/** The digits a display word shows. The IC77 display PROM and the IC101 rate
    display PROM are used only when they have their exact sizes; otherwise the
    digits are computed. */
Glyphs decodeDisplayWord (std::uint16_t word, int format, const PromImage& ic77, const PromImage& ic101);

/** Geometry of the digit cells of a W x H display. */
struct DigitCell
{
    float margin = 0.0f;
    float pitch = 0.0f;  // from one digit to the next
    float width = 0.0f;
    float slant = 0.0f;  // horizontal lean over the digit's height
    float height = 0.0f;
    float top = 0.0f;
    float thickness = 0.0f;
    float halfThickness = 0.0f;
};

DigitCell digitCell (float width, float height);

/** Four slanted seven-segment digits showing a display word; edits its parameter
    by vertical drag (faster the faster the pointer moves, fine with Shift),
    mouse wheel, double-click and, when focused, the arrow keys. */
class SegDisplay : public juce::Component,
                   public juce::TooltipClient
{
public:
    SegDisplay (juce::RangedAudioParameter&, const PanelReadout&, int index, int format, float step);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Steps up (+1) or down (-1) as a complete gesture, by a number of steps. */
    void nudge (int direction, int steps = 1);

    const PanelReadout& readout;
    juce::RangedAudioParameter* parameter;
    const int index;
    const int format;
    const float step;
    float value = 0.0f;  // the parameter's value in its units
    float dragStartValue = 0.0f;
    int dragStartY = 0;
    std::uint16_t word = 0;
    int lastCounter = 0;
    int staleTicks = staleCeiling;

private:
    float snap (float v) const;
    bool fineEditing (const juce::ModifierKeys&) const;
    void paintDigit (juce::Graphics&, const DigitCell&, float left, int glyph);

    std::unique_ptr<juce::ParameterAttachment> attachment;
    DragSpeed dragSpeed;
    float dragOffset = 0.0f;  // parameter units moved since the press
    bool dragging = false;    // a left-button press is held
};

/** The parameter's exact value text beside a display; the owner keeps text
    current. A click opens a box to type a value in. */
class ExactText : public juce::Component,
                  public juce::TooltipClient
{
public:
    ExactText (juce::RangedAudioParameter&, int justification);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::String getTooltip() override;

    juce::RangedAudioParameter& parameter;
    juce::String text;
    const int justification;
    ValueEntry entry;
};

/** Small auto-repeating arrow button beside a display: it steps at the press,
    again after 400 ms and then every 60 ms while held, never at the release;
    held for a second, each repeat counts fastSteps steps. Only the left button
    presses it, and it leaves the keyboard to its display. */
class Nudge : public juce::Button
{
public:
    Nudge (const juce::String& name, int direction);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::String getTooltip() override;

    /** Steps one repeat should count, for a button held that long. */
    static int stepsAfter (juce::uint32 heldMs);

    /** Steps the repeat now due counts. */
    int stepsNow() const;

    const int direction;
    std::function<juce::String()> describe;  // the tooltip, set by the owner

    static constexpr juce::uint32 fastAfterMs = 1000;
    static constexpr int fastSteps = 10;
};
} // namespace qvl::panel
