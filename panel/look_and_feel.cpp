#include "look_and_feel.h"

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
    PanelTypeface()
        : typeface (juce::Typeface::createSystemTypefaceFor (QvlBinary::VT323_400Regular_ttf,
                                                             (size_t) QvlBinary::VT323_400Regular_ttfSize))
    {
    }

    ~PanelTypeface() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr typeface;

    JUCE_DECLARE_SINGLETON (PanelTypeface, false)
};

JUCE_IMPLEMENT_SINGLETON (PanelTypeface)
} // namespace

const juce::Typeface::Ptr& getPanelTypeface()
{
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

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return getPanelTypeface();
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return panelFont (20.0f);
}

namespace
{
juce::Point<float> onRadius (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

// Angles are radians clockwise from 12 o'clock.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float startAngle, float endAngle, juce::Slider&)
{
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f,
                                       (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));
    const float r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();

    g.setColour (recessColour);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (trimColour.withAlpha (0.55f));
    g.drawEllipse (cx - (r - 1.0f), cy - (r - 1.0f), 2.0f * r - 2.0f, 2.0f * r - 2.0f, 1.2f);

    g.setColour (noteColour.withAlpha ((juce::uint8) 0x99));
    for (int k = 0; k <= 10; ++k)
    {
        const float angle = startAngle + (float) k * (endAngle - startAngle) / 10.0f;
        const float inner = (k == 0 || k == 5 || k == 10) ? 0.80f : 0.86f;
        g.drawLine (juce::Line<float> (onRadius (cx, cy, 0.93f * r, angle), onRadius (cx, cy, inner * r, angle)), 1.0f);
    }

    const float valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    if (0.74f * r > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, 0.74f * r, 0.74f * r, 0.0f, startAngle, valueAngle, true);
        g.setColour (accentColour);
        g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float rc = 0.62f * r;
    g.setGradientFill (juce::ColourGradient (panelColour.brighter (0.35f), cx - 0.4f * rc, cy - 0.6f * rc,
                                             panelColour.darker (0.6f), cx + 0.5f * rc, cy + 0.8f * rc, true));
    g.fillEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc, 1.5f);

    juce::Path pointer;
    pointer.addRoundedRectangle (-2.0f, -0.95f * rc, 4.0f, 0.55f * rc, 2.0f);
    g.setColour (valueColour);
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (cx, cy));
}
} // namespace qvl
