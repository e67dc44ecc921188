/*
 * Provides the panel's typeface, fonts and look-and-feel. The VT323 font embedded in the binary is
 * parsed into a typeface held by a DeletedAtShutdown singleton, and panelFont builds panel fonts
 * from it. LookAndFeel sends every typeface lookup to that face, sets palette colours for menus,
 * tooltips, alerts and buttons, and draws tooltips and rotary knobs. DefaultLookAndFeel installs
 * one LookAndFeel as JUCE's default and clears the typeface cache when it is created and
 * destroyed.
 */
#include "panel/look_and_feel.h"

#include "BinaryData.h"

#include <cmath>

namespace qvl
{
namespace
{
// Released with JUCE's other shared objects at shutdown, before static
// destruction, so the typeface's glyph cache never outlives the leak checks.
class PanelTypeface : public juce::DeletedAtShutdown
{
public:
    // The typeface is parsed from the font data compiled into the binary.
    PanelTypeface()
        : typeface (juce::Typeface::createSystemTypefaceFor (QvlBinary::VT323_400Regular_ttf,
                                                             (size_t) QvlBinary::VT323_400Regular_ttfSize))
    {
    }

    // Clearing the instance pointer means a later getInstance builds a new object instead of
    // returning a deleted one.
    ~PanelTypeface() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr typeface;

    // false allows the singleton to be created again after it has been deleted.
    JUCE_DECLARE_SINGLETON (PanelTypeface, false)
};

JUCE_IMPLEMENT_SINGLETON (PanelTypeface)
} // namespace

const juce::Typeface::Ptr& getPanelTypeface()
{
    // The first call creates the singleton and parses the font.
    return PanelTypeface::getInstance()->typeface;
}

juce::Font panelFont (float height)
{
    return juce::Font (getPanelTypeface()).withHeight (height);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Indices 0 and −1 cover every glyph, and true counts trailing whitespace in the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

LookAndFeel::LookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, recessColour);
    setColour (juce::PopupMenu::textColourId, labelColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, valueColour.brighter (0.3f));
    setColour (juce::TooltipWindow::backgroundColourId, recessColour);
    setColour (juce::TooltipWindow::textColourId, labelColour);
    setColour (juce::AlertWindow::backgroundColourId, panelColour);
    setColour (juce::AlertWindow::textColourId, labelColour);
    setColour (juce::TextButton::buttonColourId, recessColour);
    setColour (juce::TextButton::textColourOffId, valueColour);
}

// Every font resolves to the panel face, whatever typeface name it asks for.
juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return getPanelTypeface();
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return panelFont (20.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 70% of the button height, up to 22: a height of 24 gives 16.8, and 40 gives 22.
    return panelFont (juce::jmin (22.0f, (float) buttonHeight * 0.7f));
}

juce::Font LookAndFeel::getAlertWindowTitleFont()
{
    return panelFont (24.0f);
}

juce::Font LookAndFeel::getAlertWindowMessageFont()
{
    return panelFont (19.0f);
}

juce::Font LookAndFeel::getAlertWindowFont()
{
    return panelFont (18.0f);
}

namespace
{
constexpr float tooltipFontHeight = 18.0f;
constexpr float tooltipMaxWidth = 420.0f;

juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString lines;
    lines.setJustification (juce::Justification::centredLeft);
    lines.append (text, panelFont (tooltipFontHeight), colour);

    juce::TextLayout layout;
    // Text wraps at 420 units, so long tips become several lines.
    layout.createLayout (lines, tooltipMaxWidth);
    return layout;
}
} // namespace

// Beside the pointer, on the side with more room.
juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    // Colour does not affect the measurement, so any colour works here.
    const auto layout = tooltipLayout (tipText, juce::Colours::black);
    // The padding is 8 on each side and 4 above and below, matching the reduced (8, 4) area
    // drawTooltip draws into.
    const int w = (int) std::ceil (layout.getWidth() + 16.0f);
    const int h = (int) std::ceil (layout.getHeight() + 8.0f);

    // A pointer right of the area's centre puts the tip to its left, and one below centre puts it
    // above; constrainedWithin then pulls the box back inside the area.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                                 w, h)
        .constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (accentColour.withAlpha (0.75f));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);

    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId)).draw (g, area.reduced (8.0f, 4.0f));
}

// Typefaces already looked up through the old default are forgotten, so every
// font finds its face through the new one.
DefaultLookAndFeel::DefaultLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();
}

DefaultLookAndFeel::~DefaultLookAndFeel()
{
    // A null default restores JUCE's own look-and-feel.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

namespace
{
juce::Point<float> onRadius (float cx, float cy, float radius, float angle)
{
    // Angle 0 gives the point directly above the centre, and π / 2 the point to its right.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

// Angles are radians clockwise from 12 o'clock.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float startAngle, float endAngle, juce::Slider&)
{
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f,
                                       (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));
    // The radius comes from the shorter side, so the knob stays round in a non-square area.
    const float r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();

    g.setColour (recessColour);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (trimColour.withAlpha (0.55f));
    g.drawEllipse (cx - (r - 1.0f), cy - (r - 1.0f), 2.0f * r - 2.0f, 2.0f * r - 2.0f, 1.2f);

    g.setColour (noteColour.withAlpha ((juce::uint8) 0x99));
    // Eleven ticks from start to end; the two ends and the middle one reach further inwards, to
    // 0.80 of the radius.
    for (int k = 0; k <= 10; ++k)
    {
        const float angle = startAngle + (float) k * (endAngle - startAngle) / 10.0f;
        const float inner = (k == 0 || k == 5 || k == 10) ? 0.80f : 0.86f;
        g.drawLine (juce::Line<float> (onRadius (cx, cy, 0.93f * r, angle), onRadius (cx, cy, inner * r, angle)), 1.0f);
    }

    // sliderPos runs from 0 to 1, so 0.5 puts the pointer halfway between startAngle and endAngle.
    const float valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    // Skips the arc when the area has collapsed to zero size.
    if (0.74f * r > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, 0.74f * r, 0.74f * r, 0.0f, startAngle, valueAngle, true);
        g.setColour (accentColour);
        g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float rc = 0.62f * r;
    // A radial gradient, light towards the upper left, shades the knob cap.
    g.setGradientFill (juce::ColourGradient (panelColour.brighter (0.35f), cx - 0.4f * rc, cy - 0.6f * rc,
                                             panelColour.darker (0.6f), cx + 0.5f * rc, cy + 0.8f * rc, true));
    g.fillEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc, 1.5f);

    juce::Path pointer;
    // The pointer is built pointing straight up from the origin, between 0.95 and 0.40 of the cap
    // radius, then rotated to the value and moved to the centre.
    pointer.addRoundedRectangle (-2.0f, -0.95f * rc, 4.0f, 0.55f * rc, 2.0f);
    g.setColour (valueColour);
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (cx, cy));
}
} // namespace qvl
