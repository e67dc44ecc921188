#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qvl
{
// Panel palette.
inline const juce::Colour panelColour { 0xff1e3038 };
inline const juce::Colour recessColour { 0xff0e171b };
inline const juce::Colour labelColour { 0xffcfd6d8 };
inline const juce::Colour noteColour { 0xff7f8c90 };
inline const juce::Colour accentColour { 0xffc8763c };
inline const juce::Colour valueColour { 0xffd67c30 };
inline const juce::Colour trimColour { 0xffb89a5a };
inline const juce::Colour redColour { 0xffe0503c };
inline const juce::Colour amberColour { 0xffe0c050 };
inline const juce::Colour greenColour { 0xff7fbf6a };

/** The VT323 face compiled into the program, parsed once per process. */
const juce::Typeface::Ptr& getPanelTypeface();

/** The panel typeface at the given height; all panel text uses it. */
juce::Font panelFont (float height);

/** Width of a text in a font, measured over its laid-out glyphs. */
float textWidth (const juce::Font& font, const juce::String& text);

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Font getPopupMenuFont() override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float startAngle, float endAngle, juce::Slider&) override;

    // The panel face is smaller than a sans face of the same height: buttons,
    // alerts and tooltips get larger sizes of it.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};

/** While an editor is open, the panel's look-and-feel is also JUCE's default
    one. Text looks its typeface up through the default, and windows without an
    owner (the load report, tooltips, menus, the standalone window) draw with
    it, so all of them use the panel face and palette. Editors share one
    instance through a SharedResourcePointer; the last one to close restores
    JUCE's own default. */
class DefaultLookAndFeel
{
public:
    DefaultLookAndFeel();
    ~DefaultLookAndFeel();

    LookAndFeel lookAndFeel;
};
} // namespace qvl
