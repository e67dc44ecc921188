#include "tests/panel/panel_test_support.h"

#include "panel/content.h"
#include "panel/look_and_feel.h"
#include "tests/support/window_manager_atoms.h"

#include <gtest/gtest.h>

// Every text the program draws uses the panel face and palette, also in
// windows without an owner; captions break only where their text does.

namespace
{
// The alert below is a window of its own. JUCE looks the window manager's atoms
// up when it first opens the display, so they are made before main runs.
const bool atomsInterned = (qvl::test::internWindowManagerAtoms(), true);

juce::String faceOf (const juce::Font& font)
{
    return font.getTypefacePtr()->getName();
}

TEST (PanelLook, ReachesWindowsWithoutAnOwnerWhileAnEditorIsOpen)
{
    const auto panelFace = qvl::getPanelTypeface()->getName();
    ASSERT_EQ (panelFace, "VT323");
    const auto systemFace = faceOf (juce::Font (15.0f));
    ASSERT_NE (systemFace, panelFace);

    QuorvanelProcessor processor;
    {
        auto editor = std::make_unique<QuorvanelEditor> (processor);
        auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
        ASSERT_NE (dynamic_cast<qvl::LookAndFeel*> (&look), nullptr);

        // A plain font, as JUCE's own widgets make them, finds the panel face.
        EXPECT_EQ (faceOf (juce::Font (15.0f)), panelFace);
        EXPECT_EQ (faceOf (juce::Font (juce::Font::getDefaultSansSerifFontName(), 18.0f, juce::Font::bold)), panelFace);

        // The load report: an alert without an owner.
        juce::AlertWindow alert ("PROMs loaded", "IC72.bin: IC72 control", juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (alert.findColour (juce::AlertWindow::backgroundColourId), qvl::panelColour);
        EXPECT_EQ (alert.findColour (juce::AlertWindow::textColourId), qvl::labelColour);
        EXPECT_EQ (faceOf (alert.getLookAndFeel().getAlertWindowMessageFont()), panelFace);
        EXPECT_EQ (faceOf (alert.getLookAndFeel().getAlertWindowTitleFont()), panelFace);

        juce::TextButton ok ("OK");
        EXPECT_EQ (faceOf (ok.getLookAndFeel().getTextButtonFont (ok, 30)), panelFace);
        EXPECT_EQ (ok.findColour (juce::TextButton::textColourOffId), qvl::valueColour);

        auto& loadButton = editor->getContent().loadButton;
        EXPECT_EQ (faceOf (loadButton.getLookAndFeel().getTextButtonFont (loadButton, 30)), panelFace);

        juce::Component holder;  // a desktop tooltip window would need a window manager
        juce::TooltipWindow tooltip (&holder);
        EXPECT_EQ (tooltip.findColour (juce::TooltipWindow::backgroundColourId), qvl::recessColour);
        EXPECT_EQ (tooltip.findColour (juce::TooltipWindow::textColourId), qvl::labelColour);
        EXPECT_EQ (faceOf (look.getPopupMenuFont()), panelFace);

        // A second editor shares the default; closing one keeps it.
        {
            QuorvanelEditor second (processor);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
    }

    EXPECT_EQ (dynamic_cast<qvl::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (faceOf (juce::Font (15.0f)), systemFace);
}

TEST (PanelLook, TooltipsUseThePanelFaceAtAReadableSize)
{
    qvl::LookAndFeel look;
    const auto oneLine = look.getTooltipBounds ("Tap 1 Time: 125.000 ms", { 100, 100 }, { 0, 0, 1000, 600 });
    const auto twoLines = look.getTooltipBounds ("Tap 1 Time: 125.000 ms\nclick to type a value", { 100, 100 }, { 0, 0, 1000, 600 });
    EXPECT_GE (oneLine.getHeight(), 18 + 8);
    EXPECT_GE (twoLines.getHeight(), 2 * 18);
    EXPECT_GT (oneLine.getWidth(), qvl::textWidth (qvl::panelFont (18.0f), "Tap 1 Time: 125.000 ms"));

    // Near the bottom right it opens towards the middle and stays inside.
    const auto corner = look.getTooltipBounds ("Tap 1 Time: 125.000 ms", { 990, 590 }, { 0, 0, 1000, 600 });
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1000, 600).contains (corner));
}

// A caption's lines are its text's lines: each fits its width at the
// squeeze captions allow, and the lines fit the caption's height.
TEST (PanelLook, CaptionsBreakOnlyAtTheirLineFeeds)
{
    QuorvanelProcessor processor;
    QuorvanelEditor::Content content (processor);

    for (const auto& caption : content.captions)
    {
        const auto font = qvl::panelFont (caption.height);
        const auto lines = qvl::panel::captionLines (caption.bounds, caption.text, caption.height);
        ASSERT_EQ ((int) lines.size(), juce::StringArray::fromLines (caption.text).size()) << caption.text;

        for (const auto& line : lines)
        {
            EXPECT_LE (qvl::textWidth (font, line.text) * qvl::panel::captionMinimumScale, (float) caption.bounds.getWidth())
                << "'" << line.text << "' at " << caption.height;
            EXPECT_TRUE (caption.bounds.expanded (0, 1).contains (line.bounds)) << line.text;
        }
    }

    const auto direct = std::find_if (content.captions.begin(), content.captions.end(),
                                      [] (const auto& c) { return c.text.startsWith ("direct level"); });
    ASSERT_NE (direct, content.captions.end());
    const auto lines = qvl::panel::captionLines (direct->bounds, direct->text, direct->height);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0].text, "direct level;");
    EXPECT_EQ (lines[1].text, "footswitch = direct only");
    EXPECT_EQ (lines[1].bounds.getY() - lines[0].bounds.getY(), 14);
}
} // namespace
