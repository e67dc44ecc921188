/*
 * Turns a display word into four seven-segment digits and draws them, and provides the widgets
 * around a display. decodeDisplayWord shifts out the count, takes digits from the IC77 or IC101
 * images when those have their exact sizes or computes them otherwise, then blanks leading zeros.
 * SegDisplay paints the digits of its public word member with the geometry from digitCell and the
 * segments from segmentBits; it edits its parameter through a ParameterAttachment, wrapping drags
 * in begin and end gestures and sending other edits as complete gestures. ExactText opens a
 * ValueEntry over itself on click, and Nudge reports how many steps its current repeat counts.
 */
#include "panel/widgets_displays.h"

#include "panel/accessibility.h"
#include "panel/look_and_feel.h"

#include <cmath>
#include <utility>

namespace qvl::panel
{
namespace
{
// Indexed by glyph code 0..10 as segmentBits reads it; bit i lights segment i in paintDigit's
// order.
constexpr std::array<std::uint8_t, 11> glyphSegments { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x40 };

// The sizes an image must have for its table to be used; any other size, empty included, falls
// back to computed digits.
constexpr std::size_t ic77Size = 8192;
constexpr std::size_t ic101Size = 4096;

Glyphs decimalDigits (int n)
{
    // Four decimal digits, thousands first; higher digits are dropped, so 12345 gives 2, 3, 4, 5.
    return { n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10 };
}

// IC77 is four 2048-entry tables of BCD pairs addressed by the word's top 11
// bits; the table at 6144 drives the leftmost digit. Times use the low
// nibbles, the slide display the high ones.
Glyphs ic77Digits (const PromImage& ic77, int address, int shift)
{
    // address is the 11-bit count, so address + 6144 stays inside the 8192 entries for counts
    // 0..2047; shift 0 keeps the low nibble, 4 the high one.
    const auto nibble = [&] (int offset) { return (ic77[(std::size_t) (address + offset)] >> shift) & 15; };
    return { nibble (6144), nibble (4096), nibble (2048), nibble (0) };
}

// IC101 holds the two high digits at word + 2048 and the two low ones at word.
Glyphs ic101Digits (const PromImage& ic101, int word)
{
    // Reached only for words 0..2047, since decodeDisplayWord dashes larger rate words, so word +
    // 2048 stays inside the 4096 entries.
    const int hi = ic101[(std::size_t) word + 2048];
    const int lo = ic101[(std::size_t) word];
    return { hi >> 4, hi & 15, lo >> 4, lo & 15 };
}

void blankLeadingZeros (Glyphs& glyphs)
{
    // At most the three left digits blank, so zero still shows one 0; 0, 0, 4, 2 becomes blank,
    // blank, 4, 2.
    for (std::size_t k = 0; k < 3 && glyphs[k] == 0; ++k)
        glyphs[k] = blankGlyph;
}

// The 11-bit count steps by 32 word units, 0.8 ms.
Glyphs timeGlyphs (int count, const PromImage& ic77)
{
    if (ic77.size() == ic77Size)
        return ic77Digits (ic77, count, 0);
    // Computed, count 2047 is 0 and each count below adds 0.8: count 2000 gives floor(47 * 0.8) =
    // 37. The 1e-9 keeps products that should be whole from flooring one low.
    return decimalDigits ((int) std::floor ((2047 - count) * 0.8 + 1e-9));
}

Glyphs slideGlyphs (int count, const PromImage& ic77)
{
    if (ic77.size() == ic77Size)
        return ic77Digits (ic77, count, 4);
    // Counts above 1023 mirror about 2048: count 2038 gives magnitude 10, shown as 8;
    // decodeDisplayWord supplies the sign.
    const int magnitude = count <= 1023 ? count : 2048 - count;
    return decimalDigits ((int) std::floor (magnitude * 0.8 + 1e-9));
}

Glyphs rateGlyphs (int word, const PromImage& ic101)
{
    if (ic101.size() == ic101Size)
        return ic101Digits (ic101, word);
    // Computed rate: word 1023 gives round((2047 - 1023) * 1000 * 0.0009765625) = 1000, and word
    // 2047 gives 0.
    return decimalDigits ((int) std::lround ((2047 - word) * 1000 * 0.0009765625));
}

// The hexagonal bar of one segment from p to q, with pointed ends.
juce::Path segmentShape (juce::Point<float> p, juce::Point<float> q, float thickness)
{
    juce::Path shape;
    const auto along = q - p;
    const float length = along.getDistanceFromOrigin();
    // A zero-length segment returns an empty path, so a collapsed cell draws nothing instead of
    // dividing by zero.
    if (length <= 0.0f)
        return shape;

    const auto u = along / length;
    const juce::Point<float> n (-u.y, u.x);
    // With the ends pulled in by 0.55 thickness, each pointed tip sits 0.05 thickness inside its
    // endpoint, leaving a gap where two segments meet.
    const auto p1 = p + u * (0.55f * thickness);
    const auto q1 = q - u * (0.55f * thickness);
    const float halfT = 0.5f * thickness;

    shape.startNewSubPath (p1 - u * halfT);
    shape.lineTo (p1 + n * halfT);
    shape.lineTo (q1 + n * halfT);
    shape.lineTo (q1 + u * halfT);
    shape.lineTo (q1 - n * halfT);
    shape.lineTo (p1 - n * halfT);
    shape.closeSubPath();
    return shape;
}
} // namespace

DigitCell digitCell (float W, float H)
{
    DigitCell cell;
    cell.margin = 0.06f * W;
    // Four digits share the width inside the margins; a display too narrow gets pitch 0 and so
    // zero width, slant and base thickness.
    cell.pitch = W - 2.0f * cell.margin > 0.0f ? (W - 2.0f * cell.margin) / 4.0f : 0.0f;
    cell.width = 0.84f * cell.pitch;
    cell.slant = 0.12f * cell.width;
    const float baseThickness = 0.16f * cell.width;
    // 16% of the height is left above and below the digits.
    cell.height = juce::jmax (H - 0.32f * H, 0.0f);
    cell.top = 0.16f * H;
    // The stroke never draws thinner than 2 pixels; halfThickness is half the base thickness, or 1
    // once the base is 2 or less.
    cell.thickness = juce::jmax (baseThickness, 2.0f);
    cell.halfThickness = baseThickness > 2.0f ? baseThickness / 2.0f : 1.0f;
    return cell;
}

std::uint8_t segmentBits (int glyph)
{
    // Codes outside 0..10, blankGlyph among them, light no segment.
    return glyph >= 0 && glyph < (int) glyphSegments.size() ? glyphSegments[(std::size_t) glyph] : 0;
}

Glyphs decodeDisplayWord (std::uint16_t word, int format, const PromImage& ic77, const PromImage& ic101)
{
    // The low five bits never reach the digits of times or slides; rates read the whole word.
    const int count = word >> 5;

    if (format == slideFormat)
    {
        auto glyphs = slideGlyphs (count, ic77);
        blankLeadingZeros (glyphs);
        // The leftmost digit is replaced by the sign: words from 0x8000 up show a minus, all
        // others a blank.
        glyphs[0] = word >= 0x8000 ? minusGlyph : blankGlyph;
        return glyphs;
    }

    // Such rate words never reach ic101Digits or the computed rate.
    if (format == rateFormat && word > 2047)
        return { minusGlyph, minusGlyph, minusGlyph, minusGlyph };  // dashes: segment g only

    auto glyphs = format == rateFormat ? rateGlyphs (word, ic101) : timeGlyphs (count, ic77);
    blankLeadingZeros (glyphs);
    return glyphs;
}

SegDisplay::SegDisplay (juce::RangedAudioParameter& displayed, const PanelReadout& panelReadout, int displayIndex, int displayFormat, float displayStep)
    : readout (panelReadout),
      parameter (&displayed),
      index (displayIndex),
      format (displayFormat),
      step (displayStep)
{
    jassert (parameter != nullptr);
    // The callback brings the value in parameter units; editing starts from it, but paint draws
    // word, not value.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v)
    {
        value = v;
        repaint();
    }, nullptr);
    // Loads value from the parameter at once, so the first edit starts from the real value.
    attachment->sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);
    setTitle (parameter->getName (64));
}

float SegDisplay::snap (float v) const
{
    const auto& range = parameter->getNormalisableRange();
    // Snap, then clamp, so every edit lands on a legal value inside the range.
    return juce::jlimit (range.start, range.end, range.snapToLegalValue (v));
}

// Shift gives one sample step of a time; rates move by whole units only.
bool SegDisplay::fineEditing (const juce::ModifierKeys& mods) const
{
    return mods.isShiftDown() && format != rateFormat;
}

// Only the left button edits.
void SegDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press with another button leaves dragging false, so the drag and release that follow do
    // nothing and no gesture opens.
    dragging = e.mods.isLeftButtonDown();
    if (! dragging)
        return;

    dragStartValue = value;
    dragStartY = e.getPosition().y;
    dragOffset = 0.0f;
    dragSpeed.begin (e);
    // Opens the gesture that mouseUp closes; every setValueAsPartOfGesture between them belongs to
    // it.
    attachment->beginGesture();
}

// Upwards one unit per pixel while the pointer moves slowly, more when it
// moves fast; with Shift 0.025 units per pixel at any speed.
void SegDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const bool fine = fineEditing (e.mods);
    const auto& range = parameter->getNormalisableRange();
    // The offset grows from the press value rather than the last snapped value, so small Shift
    // moves add up over many events even when each alone would snap back.
    dragOffset += dragSpeed.move (e, ! fine) * (fine ? 0.025f : 1.0f);
    // Pushing past an end does not wind up: the way back starts at once.
    dragOffset = juce::jlimit (range.start, range.end, dragStartValue + dragOffset) - dragStartValue;
    attachment->setValueAsPartOfGesture (snap (dragStartValue + dragOffset));
}

void SegDisplay::mouseUp (const juce::MouseEvent&)
{
    // exchange clears the flag and returns its old state, so endGesture runs only for a drag that
    // began one.
    if (! std::exchange (dragging, false))
        return;

    attachment->endGesture();
}

void SegDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        attachment->setValueAsCompleteGesture (snap (parameter->convertFrom0to1 (parameter->getDefaultValue())));
}

void SegDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One step per wheel event whatever its size; a reversed wheel flips the direction.
    nudge ((wheel.deltaY > 0.0f) != wheel.isReversed ? 1 : -1);
}

void SegDisplay::nudge (int direction, int steps)
{
    // steps multiplies the step: step 1 and 10 steps moves 10 units before snapping.
    const float distance = step * (float) steps;
    attachment->setValueAsCompleteGesture (snap (direction > 0 ? value + distance : value - distance));
}

// Up and right count up, down and left down; Shift steps finely like a Shift-drag.
bool SegDisplay::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const int direction = (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey) ? 1
                        : (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey) ? -1 : 0;
    // Other keys, and arrows with Ctrl or Alt, return false so they pass on to other handlers.
    if (direction == 0 || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return false;

    // Rates ignore Shift and always move by step.
    const float distance = fineEditing (key.getModifiers()) ? 0.025f : step;
    attachment->setValueAsCompleteGesture (snap (value + (float) direction * distance));
    return true;
}

juce::String SegDisplay::getTooltip()
{
    return nameAndValue (*parameter) + "\ndrag, wheel or arrow keys; Shift for fine steps";
}

std::unique_ptr<juce::AccessibilityHandler> SegDisplay::createAccessibilityHandler()
{
    return parameterAccessibility (*this, *parameter, juce::AccessibilityRole::slider,
                                   [this] (float v) { attachment->setValueAsCompleteGesture (v); });
}

void SegDisplay::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 4.0f);
    g.setColour (trimColour.withAlpha (0.35f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), 4.0f, 1.0f);

    const auto& images = readout.images();
    // The PROM images are fetched from the readout at each paint, so a change to them shows at the
    // next repaint.
    const auto glyphs = decodeDisplayWord (word, format, images[slotIC77], images[slotIC101]);
    const auto cell = digitCell (W, H);

    for (int k = 0; k < 4; ++k)
        paintDigit (g, cell, cell.margin + (float) k * cell.pitch + 0.08f * cell.pitch, glyphs[(std::size_t) k]);

    if (hasKeyboardFocus (false))
        paintFocusRing (g, getLocalBounds().toFloat());
}

// The digit leans right: its slant offset at height y is slant * (bottom - y) / height.
void SegDisplay::paintDigit (juce::Graphics& g, const DigitCell& cell, float left, int glyph)
{
    const float s = cell.slant;
    const float hh = cell.halfThickness;
    // lean is half a stroke over the height, so the top and bottom points, inset by hh, get the
    // slant offset the formula gives at their heights: s * (1 - lean) and s * lean.
    const float lean = cell.height > 0.0f ? hh / cell.height : 0.0f;
    const float xl = left + hh;
    // The right column stops short of the full width by the slant, so the leaning digit still fits
    // its width.
    const float xr = left + (cell.width - s) - hh;
    const float mid = cell.top + cell.height / 2.0f;
    const float bottom = cell.top + cell.height;

    const juce::Point<float> tl (xl + s * (1.0f - lean), cell.top + hh), tr (xr + s * (1.0f - lean), cell.top + hh);
    const juce::Point<float> ml (xl + s / 2.0f, mid), mr (xr + s / 2.0f, mid);
    const juce::Point<float> bl (xl + s * lean, bottom - hh), br (xr + s * lean, bottom - hh);

    // Order matches segmentBits: a top, b upper right, c lower right, d bottom, e lower left, f
    // upper left, g middle.
    const std::array<juce::Line<float>, 7> segments { { { tl, tr }, { tr, mr }, { mr, br }, { bl, br },
                                                        { ml, bl }, { tl, ml }, { ml, mr } } };
    const auto litColour = greenColour.brighter (0.15f);
    const auto bits = segmentBits (glyph);

    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        // Unlit segments are drawn faintly rather than skipped, so every cell shows the full
        // figure.
        g.setColour ((bits >> i) & 1 ? litColour : litColour.withAlpha (0.07f));
        g.fillPath (segmentShape (segments[i].getStart(), segments[i].getEnd(), cell.thickness));
    }
}

ExactText::ExactText (juce::RangedAudioParameter& p, int textJustification)
    : parameter (p),
      justification (textJustification),
      entry (p, 15.0f, juce::Justification (textJustification))
{
    // Added hidden; it covers the text only while open.
    addChildComponent (entry);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    setTitle (parameter.getName (64));
}

void ExactText::mouseUp (const juce::MouseEvent& e)
{
    // Acts only on a release inside the bounds, so pressing and dragging off does not open the
    // box.
    if (e.mods.isLeftButtonDown() && getLocalBounds().contains (e.getPosition()))
        entry.open (getLocalBounds());
}

juce::String ExactText::getTooltip()
{
    return nameAndValue (parameter) + "\nclick to type a value";
}

void ExactText::paint (juce::Graphics& g)
{
    g.setColour (noteColour);
    g.setFont (panelFont (15.0f));
    // Draws text as the owner last set it; nothing here reads the parameter.
    g.drawText (text, getLocalBounds().toFloat(), juce::Justification (justification), true);
}

Nudge::Nudge (const juce::String& name, int arrowDirection)
    : juce::Button (name),
      direction (arrowDirection)
{
    setTriggeredOnMouseDown (true);  // the first step comes with the press
    setWantsKeyboardFocus (false);
}

void Nudge::mouseDown (const juce::MouseEvent& e)
{
    // Other buttons never reach Button's handling, so they neither press nor repeat it.
    if (e.mods.isLeftButtonDown())
        juce::Button::mouseDown (e);
}

void Nudge::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        juce::Button::mouseDrag (e);
}

juce::String Nudge::getTooltip()
{
    return describe != nullptr ? describe() : juce::String();
}

int Nudge::stepsAfter (juce::uint32 heldMs)
{
    // Held 1000 ms or more, a repeat counts 10 steps; before that, 1.
    return heldMs >= fastAfterMs ? fastSteps : 1;
}

int Nudge::stepsNow() const
{
    // Not held, one step.
    return isDown() ? stepsAfter (getMillisecondsSinceButtonDown()) : 1;
}

void Nudge::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float W = juce::jmax ((float) getWidth() - 4.0f, 0.0f);
    const float H = juce::jmax ((float) getHeight() - 4.0f, 0.0f);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (2.0f, 3.5f, W, H, 3.0f);

    g.setColour (down ? panelColour.darker (0.4f) : panelColour.brighter (highlighted ? 0.35f : 0.2f));
    g.fillRoundedRectangle (2.0f, 2.0f, W, H, 3.0f);
    g.setColour (trimColour.withAlpha (0.45f));
    g.drawRoundedRectangle (2.0f, 2.0f, W, H, 3.0f, 1.0f);

    const float cx = W / 2.0f + 2.0f;
    const float cy = H / 2.0f + 2.0f;
    const float r = 0.22f * juce::jmin (W, H);
    // direction 1 or more points the arrow up; anything else, down.
    const float sign = direction >= 1 ? 1.0f : -1.0f;  // up points to smaller y

    juce::Path arrow;
    // The base lies 0.6 r to one side of the centre and the tip 0.8 r to the other.
    arrow.addTriangle (cx - r, cy + sign * 0.6f * r, cx + r, cy + sign * 0.6f * r, cx, cy - sign * 0.8f * r);
    g.setColour (valueColour);
    g.fillPath (arrow);
}
} // namespace qvl::panel
