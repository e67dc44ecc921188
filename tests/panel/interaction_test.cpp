/*
 * Runs the editor's Content against a live processor, checking nudges, typed values, accelerated
 * drags, thumbwheels, the left-button rule, keyboard steps, tooltips, accessibility handlers and
 * the window-size helpers. The helpers from panel_test_support build fake mouse and key events and
 * read or set plain parameter values. GestureCounter's begun and ended counts check that each edit
 * forms one host gesture.
 */
#include "tests/panel/panel_test_support.h"

#include "panel/accessibility.h"
#include "panel/content.h"
#include "panel/drag_speed.h"
#include "panel/screen_scale.h"
#include "panel/value_entry.h"
#include "params/parameter_ids.h"

#include <gtest/gtest.h>

// Editing the way players expect: arrows that step at the press, typing a
// value, accelerated drags, thumbwheels that spin, the left button only, the
// keyboard and the accessibility layer.

using namespace qvl::panel;
using qvl::test::dragVertically;
using qvl::test::key;
using qvl::test::mouseAt;
using qvl::test::raw;
using qvl::test::setRaw;
namespace ids = qvl::ids;

namespace
{
// The base class is constructed before this member, so the processor already exists when content
// is built from it.
class PanelInteraction : public qvl::test::ProcessorFixture
{
protected:
    // The content under test, built over the fixture's processor.
    QuorvanelEditor::Content content { processor };
};

// ---- nudge arrows

TEST_F (PanelInteraction, NudgeStepsAtThePressAndNeverAtTheRelease)
{
    juce::Component& up = *content.nudges[0];  // TAP 1 up
    juce::Component& down = *content.nudges[1];
    qvl::test::GestureCounter gestures (parameter (ids::tapTime (1)));

    // The step happens on the press: 125 becomes 126. The release adds nothing, and each press and
    // release counts as one gesture.
    up.mouseDown (mouseAt (up, 10.0f, 10.0f));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 126.0f);
    up.mouseUp (mouseAt (up, 10.0f, 10.0f));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 126.0f);

    down.mouseDown (mouseAt (down, 10.0f, 10.0f));
    down.mouseUp (mouseAt (down, 10.0f, 10.0f));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 125.0f);
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    // A right-button press leaves the value alone.
    up.mouseDown (mouseAt (up, 10.0f, 10.0f, qvl::test::rightButton));
    up.mouseUp (mouseAt (up, 10.0f, 10.0f, qvl::test::rightButton));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 125.0f);
}

TEST (Nudge, RepeatsCountTenStepsOnceHeldForASecond)
{
    // Held under a second, a repeat counts one step; from 1000 ms on it counts ten.
    for (const auto& [heldMs, steps] : { std::pair<juce::uint32, int> { 0, 1 }, { 400, 1 }, { 999, 1 }, { 1000, 10 }, { 5000, 10 } })
        EXPECT_EQ (Nudge::stepsAfter (heldMs), steps) << heldMs;

    QuorvanelProcessor processor;
    SegDisplay display (*processor.parameterTree().getParameter (ids::tapTime (1)), processor, 0, timeFormat, 1.0f);
    // Ten steps up from 125 give 135.
    display.nudge (1, Nudge::fastSteps);
    EXPECT_FLOAT_EQ (display.value, 135.0f);
}

// ---- typing a value

struct TypedCase
{
    const char* id;
    const char* typed;
    std::optional<float> expected;
};

TEST (TypedValue, ReadsTheParametersOwnTexts)
{
    QuorvanelProcessor processor;
    // Unit text may differ in case and may have spaces around it. A wrong unit, a word, empty text
    // or "nan" gives no value. 375.01 snaps to the 0.025 ms grid and 9999 clamps to the top of the
    // range.
    const std::array<TypedCase, 16> cases { {
        { "/Quorvanel/Tap1/Time", "375", 375.0f },
        { "/Quorvanel/Tap1/Time", "375 ms", 375.0f },
        { "/Quorvanel/Tap1/Time", " 375MS ", 375.0f },
        { "/Quorvanel/Tap1/Time", "375.01", 375.0f },     // snapped to a sample step of 0.025 ms
        { "/Quorvanel/Tap1/Time", "9999", 1638.375f },     // clamped to the range
        { "/Quorvanel/Tap1/Time", "375 dB", std::nullopt },
        { "/Quorvanel/Tap1/Time", "fast", std::nullopt },
        { "/Quorvanel/Tap1/Time", "", std::nullopt },
        { "/Quorvanel/Slide/Position", "-2.5", -2.5f },
        { "/Quorvanel/Slide/Position", "+12.000 ms", 12.0f },
        { "/Quorvanel/Plugin/Output_Trim", "-2.5", -2.5f },
        { "/Quorvanel/Plugin/Output_Trim", "+3.0 dB", 3.0f },
        { "/Quorvanel/Front/Input_Level", "off", -60.0f },
        { "/Quorvanel/Tap1/Level", "6.5", 6.5f },
        { "/Quorvanel/Tap1/Output", "L+R", 1.0f },
        { "/Quorvanel/Slide/Auto_Rate", "nan", std::nullopt } } };

    for (const auto& c : cases)
    {
        const auto value = readTypedValue (*processor.parameterTree().getParameter (c.id), c.typed);
        // Asserts presence first, so both optionals are dereferenced only when both hold a value.
        ASSERT_EQ (value.has_value(), c.expected.has_value()) << c.id << " '" << c.typed << "'";
        if (value.has_value())
        {
            EXPECT_NEAR (*value, *c.expected, 1e-3f) << c.id << " '" << c.typed << "'";
        }
    }
}

TEST_F (PanelInteraction, ClickingAnExactTextOpensItForTyping)
{
    auto& exact = *content.exactTexts[0];  // TAP 1, under its display
    auto& entry = exact.entry;
    qvl::test::GestureCounter gestures (parameter (ids::tapTime (1)));

    // A right-button release does not open the entry.
    exact.mouseUp (mouseAt (exact, 30.0f, 9.0f, qvl::test::rightButton));
    EXPECT_FALSE (entry.isVisible());

    // A left release opens the entry over the whole text, holding the formatted current value.
    exact.mouseUp (mouseAt (exact, 30.0f, 9.0f));
    ASSERT_TRUE (entry.isVisible());
    EXPECT_EQ (entry.getText(), "125.00 ms");
    EXPECT_EQ (entry.getBounds(), exact.getLocalBounds());

    entry.setText ("375", false);
    // Return commits the value and closes the entry, as one gesture.
    entry.keyPressed (key (juce::KeyPress::returnKey));
    EXPECT_FALSE (entry.isVisible());
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 375.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // Escape cancels, and Return on unreadable text closes without a change. Neither starts a
    // gesture, so the begun count stays at 1.
    for (const auto& [typed, closing] : { std::pair<const char*, int> { "200", juce::KeyPress::escapeKey },
                                          { "two hundred", juce::KeyPress::returnKey } })
    {
        exact.mouseUp (mouseAt (exact, 30.0f, 9.0f));
        entry.setText (typed, false);
        entry.keyPressed (key (closing));
        EXPECT_FALSE (entry.isVisible());
        EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 375.0f) << typed;
    }
    EXPECT_EQ (gestures.begun, 1);
}

TEST_F (PanelInteraction, ClickingAKnobsValueBoxOpensItForTyping)
{
    auto& trim = *content.knobs[13];  // TRIM, 80 x 122
    ASSERT_EQ (trim.slider.getTitle(), "Output Trim");
    // The value box spans y 81 to 101. A release at y 110 falls on the label, and one at y 90
    // falls inside the box.
    EXPECT_EQ (trim.valueBox(), juce::Rectangle<int> (2, 81, 76, 20));

    trim.mouseUp (mouseAt (trim, 40.0f, 110.0f));  // the label: nothing
    EXPECT_FALSE (trim.entry.isVisible());

    trim.mouseUp (mouseAt (trim, 40.0f, 90.0f));
    ASSERT_TRUE (trim.entry.isVisible());
    EXPECT_EQ (trim.entry.getText(), "0.0 dB");
    trim.entry.setText ("-2.5", false);
    trim.entry.keyPressed (key (juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ (raw (processor, ids::outputTrim), -2.5f);
    // The slider follows the typed value.
    EXPECT_FLOAT_EQ ((float) trim.slider.getValue(), -2.5f);
}

// ---- accelerated drags

TEST (DragSpeed, SlowMovesCountAsTheyGoFastOnesMore)
{
    // The listed cases fit 4 * speed - 1, held between 1 and 10: speed 1.5 gives 5.
    for (const auto& [speed, gain] : { std::pair<float, float> { 0.0f, 1.0f }, { 0.5f, 1.0f }, { 1.0f, 3.0f },
                                       { 2.0f, 7.0f }, { 2.75f, 10.0f }, { 50.0f, 10.0f } })
        EXPECT_FLOAT_EQ (dragGain (speed), gain) << speed;
}

TEST_F (PanelInteraction, DisplayDragsAccelerateWithSpeedButShiftStaysFine)
{
    auto& display = *content.displays[0];  // 125 ms

    // Moves from y 300 to 60 in 20 moves, 40 ms apart. That is 0.3 units per ms, so the gain is 1
    // and 240 units add 240 ms.
    dragVertically (display, 20.0f, 300.0f, 60.0f, 20, 40.0);  // 12 units per 40 ms
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 365.0f);

    setRaw (processor, ids::tapTime (1), 125.0f);
    dragVertically (display, 20.0f, 300.0f, 60.0f, 20, 8.0);  // 1.5 units per ms: five times as far
    // 1.5 units per ms gives a gain of 5, so 240 units add 1200 ms.
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 125.0f + 5.0f * 240.0f);

    setRaw (processor, ids::tapTime (1), 125.0f);
    dragVertically (display, 20.0f, 300.0f, 60.0f, 20, 1.0);  // moves sharing a timestamp count as 8 ms apart
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 125.0f + 5.0f * 240.0f);

    setRaw (processor, ids::tapTime (1), 125.0f);
    // Shift ignores speed and steps finely: 240 units add 6 ms, 0.025 ms each.
    dragVertically (display, 20.0f, 300.0f, 60.0f, 20, 8.0, qvl::test::shiftLeftButton);
    EXPECT_NEAR (raw (processor, ids::tapTime (1)), 131.0f, 1e-3f);

    // Pushed past the top, the way back starts at once.
    dragVertically (display, 20.0f, 2000.0f, 0.0f, 100, 40.0);
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 1638.375f);
    auto time = juce::Time::getCurrentTime();
    display.mouseDown (mouseAt (display, 20.0f, 0.0f, qvl::test::leftButton, 1, time));
    display.mouseDrag (mouseAt (display, 20.0f, -500.0f, qvl::test::leftButton, 1, time + juce::RelativeTime::seconds (2)));
    display.mouseDrag (mouseAt (display, 20.0f, -490.0f, qvl::test::leftButton, 1, time + juce::RelativeTime::seconds (3)));
    display.mouseUp (mouseAt (display, 20.0f, -490.0f));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 1628.375f);
}

TEST_F (PanelInteraction, KnobDragsAccelerateWithSpeedButShiftStaysFine)
{
    auto& feedback = content.knobs[10]->slider;  // 0 to 10
    ASSERT_EQ (feedback.getTitle(), "Feedback");
    qvl::test::GestureCounter gestures (parameter (ids::feedback));

    // 110 units at 0.1 units per ms keep a gain of 1, so 110 units cover half the 0-to-10 range.
    dragVertically (feedback, 40.0f, 300.0f, 190.0f, 22, 50.0);  // 110 units slowly: half the range
    EXPECT_NEAR (raw (processor, ids::feedback), 5.0f, 0.011f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    setRaw (processor, ids::feedback, 0.0f);
    // 1.375 units per ms gives a gain of 4.5, and 44 * 4.5 = 198 units come to about 9.
    dragVertically (feedback, 40.0f, 300.0f, 256.0f, 4, 8.0);  // 44 units at 1.375 per ms: 4.5 times as far
    EXPECT_NEAR (raw (processor, ids::feedback), 9.0f, 0.011f);

    setRaw (processor, ids::feedback, 0.0f);
    // Shift stays fine even at this speed: 110 units give 0.5, a tenth of the plain drag.
    dragVertically (feedback, 40.0f, 300.0f, 190.0f, 22, 2.0, qvl::test::shiftLeftButton);
    EXPECT_NEAR (raw (processor, ids::feedback), 0.5f, 0.011f);
}

// ---- thumbwheels

TEST_F (PanelInteraction, ThumbwheelsSpinByDragAndTheDelayTensWheelStepsByTen)
{
    auto& delay = *content.thumbwheels[QuorvanelEditor::Content::delayMemoryWheel];
    auto& reverb = *content.thumbwheels[0];
    EXPECT_EQ (delay.tensStep, 10);
    EXPECT_EQ (reverb.tensStep, 1);

    struct Click { Thumbwheel* wheel; float x, y; int expected; };
    // The upper half steps up and the lower half steps down. The left part moves by tensStep and
    // the right part by 1. Delay runs 0, 10, 20, 21, 11, 1, then clamps at 0. Reverb starts at 7.
    for (const auto& c : { Click { &delay, 10.0f, 5.0f, 10 }, Click { &delay, 10.0f, 5.0f, 20 }, Click { &delay, 50.0f, 5.0f, 21 },
                           Click { &delay, 10.0f, 40.0f, 11 }, Click { &delay, 10.0f, 40.0f, 1 }, Click { &delay, 10.0f, 40.0f, 0 },
                           Click { &reverb, 10.0f, 5.0f, 8 }, Click { &reverb, 50.0f, 40.0f, 7 } })
    {
        c.wheel->mouseDown (mouseAt (*c.wheel, c.x, c.y));
        c.wheel->mouseUp (mouseAt (*c.wheel, c.x, c.y));
        EXPECT_EQ (c.wheel->value, c.expected) << c.x << ", " << c.y;
    }

    setRaw (processor, ids::delayMemory, 75.0f);
    delay.mouseDown (mouseAt (delay, 10.0f, 5.0f));
    delay.mouseUp (mouseAt (delay, 10.0f, 5.0f));
    // 75 plus 10 stops at 79 rather than wrapping round to a low value.
    EXPECT_EQ (delay.value, 79);  // no wrap-around

    // A drag counts a detent per 10 units on the wheel it started on, and the
    // release that ends it does not step.
    qvl::test::GestureCounter gestures (parameter (ids::reverbMemory));
    // 35 units up make 3 detents, 7 to 10. Then 43 units down make 4 detents, 10 to 6. That is two
    // gestures in all.
    dragVertically (reverb, 50.0f, 40.0f, 5.0f, 7, 30.0);
    EXPECT_EQ (reverb.value, 10);
    dragVertically (reverb, 50.0f, 5.0f, 48.0f, 7, 30.0);
    EXPECT_EQ (reverb.value, 6);
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    setRaw (processor, ids::delayMemory, 5.0f);
    // 25 units on the tens part make 2 detents of 10: 5 becomes 25.
    dragVertically (delay, 10.0f, 40.0f, 15.0f, 5, 30.0);
    EXPECT_EQ (delay.value, 25);
}

// ---- only the left button

TEST_F (PanelInteraction, OtherButtonsChangeNothing)
{
    // Snapshot of every parameter, compared after the right-button clicks.
    const auto before = processor.parameterTree().copyState().toXmlString();
    // Presses, drags 40 units up, releases and double-clicks, all with the right button.
    const auto rightClick = [] (juce::Component& c, float x, float y)
    {
        c.mouseDown (mouseAt (c, x, y, qvl::test::rightButton));
        c.mouseDrag (mouseAt (c, x, y - 40.0f, qvl::test::rightButton));
        c.mouseUp (mouseAt (c, x, y - 40.0f, qvl::test::rightButton));
        c.mouseDoubleClick (mouseAt (c, x, y, qvl::test::rightButton, 2));
    };

    for (auto* k : content.keys)
        rightClick (*k, 30.0f, 30.0f);
    rightClick (content.enableKey, 30.0f, 30.0f);
    for (auto* w : content.thumbwheels)
        rightClick (*w, 40.0f, 40.0f);
    for (auto* r : content.routeSwitches)
        rightClick (*r, 70.0f, 60.0f);
    for (auto* d : content.displays)
        rightClick (*d, 20.0f, 40.0f);
    for (auto* k : content.knobs)
        rightClick (k->slider, 40.0f, 60.0f);

    EXPECT_EQ (processor.parameterTree().copyState().toXmlString(), before);
    // Right clicks on the keys and on ENABLE recall no memory.
    EXPECT_EQ (processor.memoryInForce(), 0);
    for (auto* k : content.keys)
        EXPECT_FALSE (k->pressed);
}

// ---- keyboard

TEST_F (PanelInteraction, FocusedControlsMoveWithTheArrowKeys)
{
    auto& display = *content.displays[0];
    // Up and right each step +1 and report the key as handled. Shift steps by 0.025, and an
    // unrelated key returns false so it can go elsewhere.
    EXPECT_TRUE (display.keyPressed (key (juce::KeyPress::upKey)));
    EXPECT_TRUE (display.keyPressed (key (juce::KeyPress::rightKey)));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 127.0f);
    display.keyPressed (key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (raw (processor, ids::tapTime (1)), 126.975f, 1e-3f);
    EXPECT_FALSE (display.keyPressed (key ('a')));

    auto& rate = *content.displays[10];
    rate.keyPressed (key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    // Shift does not give rates a finer step.
    EXPECT_FLOAT_EQ (raw (processor, ids::autoRate), 1899.0f);  // rates step whole units

    auto& level = content.knobs[0]->slider;  // 0 to 10 in hundredths
    const float levelBefore = raw (processor, ids::tapLevel (1));
    level.keyPressed (key (juce::KeyPress::upKey));
    // Level steps by 0.1, or by 0.01 with Shift.
    EXPECT_NEAR (raw (processor, ids::tapLevel (1)), levelBefore + 0.1f, 1e-4f);
    level.keyPressed (key (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (raw (processor, ids::tapLevel (1)), levelBefore + 0.09f, 1e-4f);

    content.thumbwheels[0]->keyPressed (key (juce::KeyPress::upKey));
    EXPECT_EQ (raw (processor, ids::reverbMemory), 8.0f);

    content.routeSwitches[0]->keyPressed (key (juce::KeyPress::rightKey));
    content.routeSwitches[0]->keyPressed (key (juce::KeyPress::rightKey));
    content.routeSwitches[0]->keyPressed (key (juce::KeyPress::rightKey));
    EXPECT_EQ (raw (processor, ids::tapOutput (1)), 2.0f);

    auto& echo = *content.keys[3];
    // Space toggles the key on and Return toggles it off.
    EXPECT_TRUE (echo.keyPressed (key (juce::KeyPress::spaceKey)));
    EXPECT_EQ (raw (processor, ids::echoMode), 1.0f);
    echo.keyPressed (key (juce::KeyPress::returnKey));
    EXPECT_EQ (raw (processor, ids::echoMode), 0.0f);

    // Nudges take no keyboard focus, so they are never part of the keyboard order.
    for (auto* nudge : content.nudges)
        EXPECT_FALSE (nudge->getWantsKeyboardFocus());
}

// ---- tooltips and accessibility

std::unique_ptr<juce::AccessibilityHandler> createHandler (juce::Component& component)
{
    // Tries each widget type in turn. Other types give nullptr, which the tests assert against.
    if (auto* display = dynamic_cast<SegDisplay*> (&component))
        return display->createAccessibilityHandler();
    if (auto* wheel = dynamic_cast<Thumbwheel*> (&component))
        return wheel->createAccessibilityHandler();
    if (auto* route = dynamic_cast<RouteSwitch*> (&component))
        return route->createAccessibilityHandler();
    if (auto* station = dynamic_cast<Station*> (&component))
        return station->createAccessibilityHandler();
    return nullptr;
}

TEST_F (PanelInteraction, EveryControlHasATooltipWithNameAndValue)
{
    content.refresh();
    // Set after refresh, yet the tooltips below already show 375, so they read the current value.
    setRaw (processor, ids::tapTime (2), 375.0f);

    EXPECT_TRUE (content.displays[1]->getTooltip().startsWith ("Tap 2 Time: 375.00 ms"));
    EXPECT_TRUE (content.exactTexts[1]->getTooltip().startsWith ("Tap 2 Time: 375.00 ms"));
    EXPECT_TRUE (content.nudges[2]->getTooltip().startsWith ("Tap 2 Time: 375.00 ms"));
    EXPECT_TRUE (content.knobs[13]->slider.getTooltip().startsWith ("Output Trim: 0.0 dB"));
    EXPECT_TRUE (content.routeSwitches[1]->getTooltip().startsWith ("Tap 2 Output: R"));
    EXPECT_TRUE (content.thumbwheels[0]->getTooltip().startsWith ("Reverb Memory: 07"));
    EXPECT_TRUE (content.keys[5]->getTooltip().startsWith ("Time Edits: Sweep"));
    EXPECT_TRUE (content.keys[5]->getTooltip().contains ("SWEEP"));
    EXPECT_TRUE (content.keys[5]->getTooltip().contains ("JUMP"));
    EXPECT_TRUE (content.keys[4]->getTooltip().contains ("plug-in"));
    EXPECT_TRUE (content.enableKey.getTooltip().contains ("memory 00 in use"));
    EXPECT_TRUE (content.loadButton.getTooltip().isNotEmpty());

    // Every key says what it does, beyond its name and state.
    for (auto* k : content.keys)
        EXPECT_GT (k->getTooltip().fromFirstOccurrenceOf ("\n", false, false).length(), 10) << k->text;
}

TEST_F (PanelInteraction, ControlsReportNameAndValueToAccessibility)
{
    setRaw (processor, ids::tapTime (3), 375.0f);

    struct Expected { juce::Component* component; juce::AccessibilityRole role; const char* title; const char* value; };
    for (const auto& e : { Expected { content.displays[2], juce::AccessibilityRole::slider, "Tap 3 Time", "375.00 ms" },
                           Expected { content.thumbwheels[1], juce::AccessibilityRole::slider, "Delay Memory", "00" },
                           Expected { content.routeSwitches[0], juce::AccessibilityRole::slider, "Tap 1 Output", "L" } })
    {
        // Handlers are made for components on the desktop; these are made directly.
        const auto owned = createHandler (*e.component);
        auto* handler = owned.get();
        ASSERT_NE (handler, nullptr) << e.title;
        EXPECT_EQ (handler->getRole(), e.role) << e.title;
        EXPECT_EQ (handler->getTitle(), e.title);
        ASSERT_NE (handler->getValueInterface(), nullptr) << e.title;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), e.value) << e.title;
    }

    // A knob is JUCE's slider, whose handler reads the slider's title and value text.
    auto& trim = content.knobs[13]->slider;
    EXPECT_EQ (trim.getTitle(), "Output Trim");
    EXPECT_EQ (trim.getTextFromValue (trim.getValue()), "0.0 dB");

    // Setting through the value interface moves the parameter.
    createHandler (*content.displays[2])->getValueInterface()->setValueAsString ("400 ms");
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (3)), 400.0f);
    createHandler (*content.routeSwitches[0])->getValueInterface()->setValue (2.0);
    EXPECT_EQ (raw (processor, ids::tapOutput (1)), 2.0f);

    const auto companderHandler = createHandler (*content.keys[4]);
    auto* compander = companderHandler.get();
    ASSERT_NE (compander, nullptr);
    EXPECT_EQ (compander->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (compander->getTitle(), "Compander");
    // The key shows as checked while compander is 0. Toggling sets it to 1 and clears the check.
    EXPECT_TRUE (compander->getCurrentState().isChecked());
    EXPECT_TRUE (compander->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (raw (processor, ids::compander), 1.0f);
    EXPECT_FALSE (compander->getCurrentState().isChecked());

    // Refreshes before the ENABLE handler is made, so its description is current.
    content.refresh();
    const auto enable = createHandler (content.enableKey);
    ASSERT_NE (enable, nullptr);
    EXPECT_EQ (enable->getTitle(), "ENABLE");
    EXPECT_EQ (enable->getDescription(), "memory 00 in use");
}

// ---- window size

TEST (ScreenScale, ComesFromGdkScaleOrXftDpi)
{
    struct Case { const char* gdkScale; const char* resources; double scale; };
    // The cases fit a positive numeric GDK_SCALE winning; otherwise Xft.dpi / 96 is used, not
    // below 1 (144 gives 1.5, 72 gives 1). The value "0", text that is not a number, and the
    // misspelt key "Xft.dpis" all leave the scale at 1.
    for (const auto& c : { Case { nullptr, "", 1.0 }, Case { "2", "", 2.0 }, Case { "2", "Xft.dpi:\t144\n", 2.0 },
                           Case { "x", "Xft.dpi:\t144\n", 1.5 }, Case { "", "Xft.antialias:\t1\nXft.dpi: 192\n", 2.0 },
                           Case { nullptr, "Xft.dpi:\t72\n", 1.0 }, Case { "0", "", 1.0 }, Case { nullptr, "Xft.dpis: 200", 1.0 } })
        EXPECT_DOUBLE_EQ (screenScale (c.gdkScale, c.resources), c.scale) << (c.gdkScale ? c.gdkScale : "-") << " " << c.resources;
}

TEST (Editor, PanelWidthKeepsTheProportionsAndTheLimits)
{
    QuorvanelProcessor processor;
    QuorvanelEditor editor (processor);

    // Width is 1003 * scale, held between 708 and 2360, and height keeps the ratio. At 1.5, 1505 *
    // 561 / 1003 = 841.75, which gives 842.
    for (const auto& [scale, width, height] : { std::tuple<double, int, int> { 1.0, 1003, 561 }, { 1.5, 1505, 842 },
                                                { 2.0, 2006, 1122 }, { 3.0, 2360, 1320 }, { 0.25, 708, 396 } })
    {
        editor.setPanelWidth (QuorvanelEditor::widthForScale (scale));
        EXPECT_EQ (editor.getWidth(), width) << scale;
        EXPECT_EQ (editor.getHeight(), height) << scale;
    }
}
} // namespace
