#pragma once

#include "processor.h"
#include "prom_sockets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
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
    by vertical drag, mouse wheel and double-click. */
class SegDisplay : public juce::Component
{
public:
    SegDisplay (QuorvanelProcessor&, const juce::String& parameterId, int index, int format, float step);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** One step up (+1) or down (-1) as a complete gesture. */
    void nudge (int direction);

    QuorvanelProcessor& processor;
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
    void paintDigit (juce::Graphics&, const DigitCell&, float left, int glyph);

    std::unique_ptr<juce::ParameterAttachment> attachment;
};

/** The parameter's exact value text beside a display; the owner keeps text current. */
class ExactText : public juce::Component
{
public:
    ExactText (juce::RangedAudioParameter&, int justification);

    void paint (juce::Graphics&) override;

    juce::RangedAudioParameter& parameter;
    juce::String text;
    const int justification;
};

/** Small auto-repeating arrow button beside a display. */
class Nudge : public juce::Button
{
public:
    Nudge (const juce::String& name, int direction);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const int direction;
};
} // namespace qvl::panel
