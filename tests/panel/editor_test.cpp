/*
 * Tests the editor's size limits and how its content is scaled, and checks that Content creates
 * each widget once, in a fixed child order. It also checks where six display units are placed and
 * that the nudge click handlers step the parameter of their own display.
 */
#include "tests/panel/panel_test_support.h"

#include "panel/content.h"
#include "params/parameter_ids.h"

#include <gtest/gtest.h>

namespace
{
// The content stays 1180 x 660 in its own coordinates and is scaled by its transform; mat00 is the
// horizontal scale.
float contentScale (QuorvanelEditor& editor)
{
    return editor.getContent().getTransform().mat00;
}

TEST (Editor, OpensAtTheDefaultSizeWithTheFixedAspectRatio)
{
    QuorvanelProcessor processor;
    QuorvanelEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 1003);
    EXPECT_EQ (editor.getHeight(), 561);
    // 1003 / 1180 = 0.85.
    EXPECT_FLOAT_EQ (contentScale (editor), 0.85f);
    EXPECT_EQ (editor.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1180, 660));
    EXPECT_TRUE (editor.isResizable());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1003.0 / 561.0);

    // Too wide a request stops at 2360 x 1320, twice the content. Too narrow a request rises to
    // 708 x 396, 0.6 times. The content's own size passes unchanged.
    const std::array<std::pair<juce::Rectangle<int>, juce::Rectangle<int>>, 3> requests { {
        { { 0, 0, 5000, 2796 }, { 0, 0, 2360, 1320 } },
        { { 0, 0, 300, 168 }, { 0, 0, 708, 396 } },
        { { 0, 0, 1180, 660 }, { 0, 0, 1180, 660 } } } };
    for (const auto& [request, expected] : requests)
    {
        editor.setBoundsConstrained (request);
        EXPECT_EQ (editor.getBounds(), expected);
        // The scale follows the width: 2360 gives 2.0.
        EXPECT_FLOAT_EQ (contentScale (editor), (float) expected.getWidth() / 1180.0f);
    }
}

TEST (Editor, BuildsEveryWidgetOnce)
{
    QuorvanelProcessor processor;
    QuorvanelEditor::Content content (processor);

    EXPECT_EQ (content.knobs.size(), 14);
    EXPECT_EQ (content.keys.size(), 7);
    EXPECT_EQ (content.displays.size(), 12);
    EXPECT_EQ (content.nudges.size(), 24);
    EXPECT_EQ (content.routeSwitches.size(), 8);
    EXPECT_EQ (content.thumbwheels.size(), 2);
    EXPECT_EQ (content.exactTexts.size(), 12);
    EXPECT_EQ (content.sections.size(), 4);
    // The total equals the sum of the lists, so Content has no other children.
    EXPECT_EQ (content.getNumChildComponents(), 14 + 7 + 12 + 24 + 8 + 2 + 12 + 4);

    for (int i = 0; i < content.displays.size(); ++i)
        EXPECT_EQ (content.displays[i]->index, i);
    EXPECT_EQ (content.displays[8]->format, qvl::panel::slideFormat);
    EXPECT_EQ (content.displays[10]->format, qvl::panel::rateFormat);

    // Child order is creation order: the first tap column, then the rest.
    EXPECT_EQ (content.getChildComponent (0), content.routeSwitches[0]);
    EXPECT_EQ (content.getChildComponent (1), content.displays[0]);
    EXPECT_EQ (content.getChildComponent (2), content.exactTexts[0]);
    EXPECT_EQ (content.getChildComponent (5), content.knobs[0]);
    EXPECT_EQ (content.getChildComponent (48), content.tapStrip.get());
    EXPECT_TRUE (content.tapStrip->isOpaque());
    EXPECT_EQ (content.loadButton.getButtonText(), "LOAD PROMS...");
    EXPECT_EQ (content.loadButton.getName(), "LOAD PROMS...");
}

// Each display unit: display, "up" and "down" arrows, label row and exact text.
struct UnitGeometry
{
    // Index of the display this unit belongs to.
    int display;
    // Expected bounds of the display, its up and down arrows, and its exact-value text.
    juce::Rectangle<int> seg, up, down, exact;
    int exactJustification;
};

TEST (Editor, PlacesTheDisplayUnits)
{
    QuorvanelProcessor processor;
    QuorvanelEditor::Content content (processor);

    // On the top row (0 and 7) the exact text lies below the display. On the lower row (8 to 11)
    // it lies above, for example y 398 against 420.
    const std::array<UnitGeometry, 6> units { {
        { 0, { 28, 118, 100, 50 }, { 132, 118, 30, 25 }, { 132, 143, 30, 25 }, { 28, 170, 134, 18 }, 33 },
        { 7, { 1022, 118, 100, 50 }, { 1126, 118, 30, 25 }, { 1126, 143, 30, 25 }, { 1022, 170, 134, 18 }, 33 },
        { 8, { 30, 420, 94, 46 }, { 128, 420, 30, 23 }, { 128, 443, 30, 23 }, { 30, 398, 128, 20 }, 34 },
        { 9, { 172, 420, 94, 46 }, { 270, 420, 30, 23 }, { 270, 443, 30, 23 }, { 172, 398, 128, 20 }, 34 },
        { 10, { 314, 420, 94, 46 }, { 412, 420, 30, 23 }, { 412, 443, 30, 23 }, { 314, 398, 128, 20 }, 34 },
        { 11, { 474, 470, 116, 46 }, { 594, 470, 30, 23 }, { 594, 493, 30, 23 }, { 474, 448, 150, 20 }, 34 } } };

    for (const auto& unit : units)
    {
        SCOPED_TRACE (unit.display);
        // Each display owns two nudges: up at 2 * index and down at 2 * index + 1.
        auto* up = content.nudges[2 * unit.display];
        auto* down = content.nudges[2 * unit.display + 1];
        EXPECT_EQ (content.displays[unit.display]->getBounds(), unit.seg);
        EXPECT_EQ (up->getBounds(), unit.up);
        EXPECT_EQ (up->getName(), "up");
        EXPECT_EQ (down->getBounds(), unit.down);
        EXPECT_EQ (down->getName(), "down");
        EXPECT_EQ (content.exactTexts[unit.display]->getBounds(), unit.exact);
        EXPECT_EQ (content.exactTexts[unit.display]->justification, unit.exactJustification);
        bool clicks = false, childClicks = false;
        content.exactTexts[unit.display]->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_TRUE (clicks);  // a click opens it for typing
    }
}

TEST (Editor, NudgeButtonsStepTheirDisplay)
{
    QuorvanelProcessor processor;
    QuorvanelEditor::Content content (processor);

    // Calls the click handler directly. Echo steps from 300 to 301 and rate steps from 1900 to
    // 1899.
    content.nudges[2 * 11]->onClick();  // ECHO up
    EXPECT_FLOAT_EQ (qvl::test::raw (processor, qvl::ids::echoTime), 301.0f);
    content.nudges[2 * 10 + 1]->onClick();  // RATE down
    EXPECT_FLOAT_EQ (qvl::test::raw (processor, qvl::ids::autoRate), 1899.0f);
}
} // namespace
