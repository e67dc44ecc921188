/*
 * Drives the panel widgets by calling their mouse, wheel, double-click and nudge handlers directly
 * with events built by mouseAt and wheel. Each test then reads the result back from the
 * processor's raw parameter values and from the widgets' public state. Each TEST_F gets a fresh
 * fixture, so every case starts from the parameter defaults, and several expectations rely on
 * them. The last two tests need no processor: Bargraph is driven through its fields, and
 * TapStrip::timeToX is called without an instance.
 */
#include "tests/panel/panel_test_support.h"

#include "panel/widgets_displays.h"
#include "panel/widgets_indicators.h"
#include "panel/widgets_keys.h"
#include "panel/widgets_knobs.h"
#include "params/parameter_ids.h"

#include <gtest/gtest.h>

using namespace qvl::panel;
using qvl::test::mouseAt;
using qvl::test::raw;
using qvl::test::setRaw;
using qvl::test::wheel;
namespace ids = qvl::ids;

namespace
{
using PanelWidgets = qvl::test::ProcessorFixture;

// Thumbwheel: a release in the upper half (y < height / 2) counts up, in the
// lower half down; a wheel event moves one step; nothing wraps.
struct WheelCase
{
    const char* name;
    bool delayMemory;  // else reverb memory
    float start;
    int y;             // release position, or -1 for a wheel event
    float wheelDelta;
    bool reversed;
    float expected;
};

// Lets gtest name each parameterised case by its description in failure output.
void PrintTo (const WheelCase& c, std::ostream* os) { *os << c.name; }

class ThumbwheelSteps : public PanelWidgets, public ::testing::WithParamInterface<WheelCase> {};

TEST_P (ThumbwheelSteps, StepsWithinTheRange)
{
    const auto& c = GetParam();
    const auto& id = c.delayMemory ? ids::delayMemory : ids::reverbMemory;
    setRaw (processor, id, c.start);
    Thumbwheel wheelSwitch (parameter (id));
    wheelSwitch.setSize (64, 46);
    ASSERT_EQ (wheelSwitch.value, (int) c.start);

    if (c.y >= 0)
    {
        // The press row is capped at 45, the wheel's last row, so the press always lands inside
        // while the release keeps the raw y. With y = 200 the release falls below the wheel and
        // still counts down.
        wheelSwitch.mouseDown (mouseAt (wheelSwitch, 30.0f, (float) juce::jmin (c.y, 45)));
        wheelSwitch.mouseUp (mouseAt (wheelSwitch, 30.0f, (float) c.y));
    }
    else
        wheelSwitch.mouseWheelMove (mouseAt (wheelSwitch, 30.0f, 20.0f), wheel (c.wheelDelta, c.reversed));

    EXPECT_EQ (raw (processor, id), c.expected);
    EXPECT_EQ (wheelSwitch.value, (int) c.expected);
}

// With a height of 46 the halves meet at 23: from 40, row 22 steps up to 41 and row 23 steps down
// to 39. Delay memory stops at 0 and 79, reverb memory at 0 and 31, and a delta of 3.0 moves one
// step just as 0.2 does.
INSTANTIATE_TEST_SUITE_P (Clicks, ThumbwheelSteps, ::testing::Values (
    WheelCase { "delay 79 upper half stays", true, 79, 10, 0, false, 79 },
    WheelCase { "delay 79 lower half", true, 79, 40, 0, false, 78 },
    WheelCase { "delay 0 lower half stays", true, 0, 40, 0, false, 0 },
    WheelCase { "delay 0 upper half", true, 0, 5, 0, false, 1 },
    WheelCase { "last row of the upper half", true, 40, 22, 0, false, 41 },
    WheelCase { "first row of the lower half", true, 40, 23, 0, false, 39 },
    WheelCase { "release below the wheel counts down", true, 40, 200, 0, false, 39 },
    WheelCase { "reverb 31 upper half stays", false, 31, 3, 0, false, 31 },
    WheelCase { "reverb 0 scroll down stays", false, 0, -1, -0.2f, false, 0 },
    WheelCase { "reverb 0 scroll up", false, 0, -1, 0.2f, false, 1 },
    WheelCase { "reversed scroll up counts down", false, 7, -1, 0.2f, true, 6 },
    WheelCase { "reversed scroll down counts up", false, 7, -1, -5.0f, true, 8 },
    WheelCase { "a big wheel event is one step", false, 7, -1, 3.0f, false, 8 }));

// No event reaches the widget: changing the parameter from its default 7 to 23 is enough for value
// to follow.
TEST_F (PanelWidgets, ThumbwheelFollowsTheParameter)
{
    Thumbwheel wheelSwitch (parameter (ids::reverbMemory));
    EXPECT_EQ (wheelSwitch.value, 7);
    setRaw (processor, ids::reverbMemory, 23.0f);
    EXPECT_EQ (wheelSwitch.value, 23);
}

// delayMode defaults to on, so delay starts lit. Clicking reverb and echo turns them on while
// delay stays on, and then clicking delay turns only delay off.
TEST_F (PanelWidgets, KeysToggleOnlyTheirOwnParameter)
{
    ToggleKey delay (parameter (ids::delayMode), "DELAY", {}, false, {});
    ToggleKey reverb (parameter (ids::reverbMode), "REVERB", {}, false, {});
    ToggleKey echo (parameter (ids::echoMode), "ECHO", {}, false, {});
    for (auto* key : { &delay, &reverb, &echo })
        key->setSize (102, 40);

    EXPECT_TRUE (delay.lit);
    EXPECT_FALSE (reverb.lit);

    for (auto* key : { &reverb, &echo })
    {
        key->mouseDown (mouseAt (*key, 50.0f, 20.0f));
        key->mouseUp (mouseAt (*key, 50.0f, 20.0f));
    }
    EXPECT_EQ (raw (processor, ids::delayMode), 1.0f);
    EXPECT_EQ (raw (processor, ids::reverbMode), 1.0f);
    EXPECT_EQ (raw (processor, ids::echoMode), 1.0f);
    EXPECT_TRUE (delay.lit && reverb.lit && echo.lit);

    delay.mouseDown (mouseAt (delay, 50.0f, 20.0f));
    delay.mouseUp (mouseAt (delay, 50.0f, 20.0f));
    EXPECT_EQ (raw (processor, ids::delayMode), 0.0f);
    EXPECT_FALSE (delay.lit);
    EXPECT_EQ (delay.text, "DELAY");
    EXPECT_EQ (raw (processor, ids::reverbMode), 1.0f);
}

// With the inverted flag, index 0 is the lit state. Time edits shows SWEEP at 0 and JUMP at 1.
// Compander has no second text, so at 1 it still shows COMPANDER.
TEST_F (PanelWidgets, InvertedKeysShowTheActiveStateFirst)
{
    ToggleKey compander (parameter (ids::compander), "COMPANDER", {}, true, "plug-in");
    ToggleKey timeEdits (parameter (ids::timeEdits), "SWEEP", "JUMP", true, "time edits");
    compander.setSize (104, 46);
    timeEdits.setSize (104, 46);

    EXPECT_TRUE (compander.lit);  // index 0, "On"
    EXPECT_EQ (compander.caption, "plug-in");
    EXPECT_TRUE (timeEdits.lit);
    EXPECT_EQ (timeEdits.text, "SWEEP");

    setRaw (processor, ids::timeEdits, 1.0f);
    EXPECT_FALSE (timeEdits.lit);
    EXPECT_EQ (timeEdits.text, "JUMP");

    timeEdits.mouseDown (mouseAt (timeEdits, 10.0f, 10.0f));
    timeEdits.mouseUp (mouseAt (timeEdits, 10.0f, 10.0f));
    EXPECT_EQ (raw (processor, ids::timeEdits), 0.0f);
    EXPECT_TRUE (timeEdits.lit);
    EXPECT_EQ (timeEdits.text, "SWEEP");

    compander.mouseDown (mouseAt (compander, 10.0f, 10.0f));
    compander.mouseUp (mouseAt (compander, 10.0f, 10.0f));
    EXPECT_EQ (raw (processor, ids::compander), 1.0f);  // "Off"
    EXPECT_FALSE (compander.lit);
    EXPECT_EQ (compander.text, "COMPANDER");
}

TEST_F (PanelWidgets, AKeyReleasedOutsideDoesNothing)
{
    ToggleKey bypass (parameter (ids::bypass), "BYPASS", {}, false, "footswitch");
    bypass.setSize (118, 46);

    bypass.mouseDown (mouseAt (bypass, 50.0f, 20.0f));
    EXPECT_TRUE (bypass.pressed);
    // The key is 118 by 46, so x = 118 is one past the right edge, and y = -1 and x = -3 are
    // outside too. Each release clears pressed and leaves bypass at 0, including the two that come
    // with no new press.
    for (const auto& outside : { juce::Point<float> (118.0f, 20.0f), juce::Point<float> (50.0f, -1.0f), juce::Point<float> (-3.0f, 50.0f) })
    {
        bypass.mouseUp (mouseAt (bypass, outside.x, outside.y));
        EXPECT_FALSE (bypass.pressed);
        EXPECT_EQ (raw (processor, ids::bypass), 0.0f);
    }

    // A press at the top-left corner and a release at the far corner are both inside, so this
    // click toggles bypass to 1.
    bypass.mouseDown (mouseAt (bypass, 0.0f, 0.0f));
    bypass.mouseUp (mouseAt (bypass, 117.0f, 45.0f));  // last pixel inside
    EXPECT_EQ (raw (processor, ids::bypass), 1.0f);
}

TEST_F (PanelWidgets, StationCallsItsActionOnlyOnACompletedClick)
{
    Station station;
    station.setSize (136, 46);
    int clicks = 0;
    station.onClick = [&] { ++clicks; };

    station.mouseDown (mouseAt (station, 10.0f, 10.0f));
    EXPECT_EQ (clicks, 0);
    station.mouseUp (mouseAt (station, 10.0f, 10.0f));
    EXPECT_EQ (clicks, 1);
}

// The 78-pixel width splits into thirds of 26: x 0 to 25 picks 0, 26 to 51 picks 1, and 52 to 77
// picks 2. x = -10 and 300 clamp to the end choices. y = 30 lies below the 22-pixel height yet
// still selects, and no press is needed before the release.
TEST_F (PanelWidgets, RouteSwitchSelectsByThirds)
{
    RouteSwitch route (parameter (ids::tapOutput (1)));
    route.setSize (78, 22);
    EXPECT_EQ (route.value, 0);

    const std::array<std::pair<float, float>, 6> releases { { { 26.0f, 1.0f }, { 25.0f, 0.0f }, { 77.0f, 2.0f },
                                                              { 52.0f, 2.0f }, { -10.0f, 0.0f }, { 300.0f, 2.0f } } };
    for (const auto& [x, expected] : releases)
    {
        route.mouseUp (mouseAt (route, x, 30.0f));
        EXPECT_EQ (raw (processor, ids::tapOutput (1)), expected) << x;
        EXPECT_EQ (route.value, (int) expected) << x;
    }
}

// Tap 1 time starts at its default of 125 ms. Moving up 10 pixels, from 30 to 20, gives 135, and
// moving on to 40 gives 115, one unit per pixel. Both drags belong to the one gesture begun by the
// press, and only the release ends it.
TEST_F (PanelWidgets, SegDisplayDragIsOneGestureOfOneUnitPerPixel)
{
    SegDisplay display (*processor.parameterTree().getParameter (ids::tapTime (1)), processor, 0, timeFormat, 1.0f);
    display.setSize (100, 50);
    qvl::test::GestureCounter gestures (parameter (ids::tapTime (1)));
    ASSERT_EQ (display.value, 125.0f);

    // Slow moves (10 units in 100 ms) count as far as they go.
    const auto start = juce::Time::getCurrentTime();
    const auto at = [start] (int ms) { return start + juce::RelativeTime::milliseconds (ms); };
    display.mouseDown (mouseAt (display, 20.0f, 30.0f, qvl::test::leftButton, 1, at (0)));
    display.mouseDrag (mouseAt (display, 20.0f, 20.0f, qvl::test::leftButton, 1, at (100)));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 135.0f);
    display.mouseDrag (mouseAt (display, 20.0f, 40.0f, qvl::test::leftButton, 1, at (300)));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (1)), 115.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 0);
    display.mouseUp (mouseAt (display, 20.0f, 40.0f));
    EXPECT_EQ (gestures.ended, 1);

    display.mouseDown (mouseAt (display, 20.0f, 30.0f));
    // With shift held, 10 pixels move 0.25 ms, which is 0.025 ms per pixel.
    display.mouseDrag (mouseAt (display, 20.0f, 20.0f, qvl::test::shiftLeftButton));
    display.mouseUp (mouseAt (display, 20.0f, 20.0f));
    EXPECT_NEAR (raw (processor, ids::tapTime (1)), 115.25f, 1e-3f);  // fine steps at any speed

    display.mouseDown (mouseAt (display, 20.0f, 30.0f));
    display.mouseDrag (mouseAt (display, 20.0f, 400.0f));
    display.mouseUp (mouseAt (display, 20.0f, 400.0f));
    EXPECT_EQ (raw (processor, ids::tapTime (1)), 0.0f);  // clamped to the range
}

TEST_F (PanelWidgets, RateDisplayIgnoresShift)
{
    // Auto rate starts at 1900. Ending at 1910, whole units above the default, shows that shift
    // gives no fine steps on this display.
    SegDisplay display (*processor.parameterTree().getParameter (ids::autoRate), processor, 10, rateFormat, 1.0f);
    display.setSize (94, 46);

    qvl::test::dragVertically (display, 20.0f, 30.0f, 20.0f, 10, 100.0, qvl::test::shiftLeftButton);
    EXPECT_EQ (raw (processor, ids::autoRate), 1910.0f);
}

TEST_F (PanelWidgets, SegDisplayWheelAndDoubleClick)
{
    SegDisplay display (*processor.parameterTree().getParameter (ids::slidePosition), processor, 8, slideFormat, 1.0f);
    display.setSize (94, 46);

    // Each wheel event moves one unit whatever its size: 0 goes to 1, reversed 0.1 goes back to 0,
    // reversed 4.0 goes to -1, and reversed -0.1 returns to 0.
    display.mouseWheelMove (mouseAt (display, 10.0f, 10.0f), wheel (0.1f, false));
    EXPECT_FLOAT_EQ (raw (processor, ids::slidePosition), 1.0f);
    display.mouseWheelMove (mouseAt (display, 10.0f, 10.0f), wheel (0.1f, true));
    display.mouseWheelMove (mouseAt (display, 10.0f, 10.0f), wheel (4.0f, true));
    EXPECT_FLOAT_EQ (raw (processor, ids::slidePosition), -1.0f);
    display.mouseWheelMove (mouseAt (display, 10.0f, 10.0f), wheel (-0.1f, true));
    EXPECT_FLOAT_EQ (raw (processor, ids::slidePosition), 0.0f);

    setRaw (processor, ids::slidePosition, -300.0f);
    // Double-click returns the parameter to its default: slide goes from -300 to 0. Echo time goes
    // from 12.5 to 300 on a display never given a size.
    display.mouseDoubleClick (mouseAt (display, 10.0f, 10.0f, qvl::test::leftButton, 2));
    EXPECT_FLOAT_EQ (raw (processor, ids::slidePosition), 0.0f);

    SegDisplay echo (*processor.parameterTree().getParameter (ids::echoTime), processor, 11, timeFormat, 1.0f);
    setRaw (processor, ids::echoTime, 12.5f);
    echo.mouseDoubleClick (mouseAt (echo, 10.0f, 10.0f, qvl::test::leftButton, 2));
    EXPECT_FLOAT_EQ (raw (processor, ids::echoTime), 300.0f);
}

TEST_F (PanelWidgets, NudgesStepOneUnitAsCompleteGestures)
{
    SegDisplay display (*processor.parameterTree().getParameter (ids::tapTime (2)), processor, 1, timeFormat, 1.0f);
    qvl::test::GestureCounter gestures (parameter (ids::tapTime (2)));

    // Tap 2 time starts at 250 ms. Each nudge moves one unit and is a begin and end gesture of its
    // own, so three nudges count three of each.
    display.nudge (1);
    display.nudge (1);
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (2)), 252.0f);
    display.nudge (-1);
    EXPECT_FLOAT_EQ (raw (processor, ids::tapTime (2)), 251.0f);
    EXPECT_EQ (gestures.begun, 3);
    EXPECT_EQ (gestures.ended, 3);

    // From 0.5, a nudge down stops at the range's low end of 0.
    setRaw (processor, ids::tapTime (2), 0.5f);
    display.nudge (-1);
    EXPECT_EQ (raw (processor, ids::tapTime (2)), 0.0f);
}

TEST_F (PanelWidgets, KnobDoubleClickReturnsToTheTapDefault)
{
    Knob knob (processor.parameterTree(), ids::tapLevel (3), "LEVEL");
    knob.setSize (86, 136);
    setRaw (processor, ids::tapLevel (3), 2.0f);
    EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), 2.0f);

    // Double-click on the slider itself resets tap 3 level to its default of 6.5. The slider takes
    // the top 86 by 86 square of the 86 by 136 knob.
    knob.slider.mouseDoubleClick (mouseAt (knob.slider, 40.0f, 40.0f, qvl::test::leftButton, 2));
    EXPECT_FLOAT_EQ (raw (processor, ids::tapLevel (3)), 6.5f);
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 86, 86));
}

TEST (Bargraph, LightsSegmentsAtTheirThresholds)
{
    Bargraph meter;
    // Counts lit segments upward from 0 and stops at the first dark one, never going past segment
    // 8.
    const auto litCount = [&meter]
    {
        int n = 0;
        while (n < 9 && meter.segmentLit (n))
            ++n;
        return n;
    };

    // -36 dB lights the first segment and -36.01 lights none, so -36 is an inclusive threshold.
    // -2.9 lights all nine lower segments.
    meter.level = -36.0f;
    EXPECT_EQ (litCount(), 1);
    meter.level = -36.01f;
    EXPECT_EQ (litCount(), 0);
    meter.level = -2.9f;
    EXPECT_EQ (litCount(), 9);
    meter.level = 6.0f;
    EXPECT_FALSE (meter.segmentLit (9));  // only the overload flag lights the top
    // Segment 9 follows the overload flag alone: it is dark at +6 dB without the flag and lit with
    // it even at -120 dB, where segment 0 is dark.
    meter.overload = true;
    meter.level = -120.0f;
    EXPECT_TRUE (meter.segmentLit (9));
    EXPECT_FALSE (meter.segmentLit (0));
}

TEST (TapStripAxis, WrapsAroundTheMemoryLength)
{
    // At a width of 410 the axis starts at x = 54, and one memory length of 1638.375 ms spans 348
    // pixels, so times wrap modulo that length. 1638.375 and -3276.75 land back on 54, minus half
    // a length lands at 54 + 174, and 1638.0, just short of a wrap, sits near 402.
    EXPECT_FLOAT_EQ (TapStrip::timeToX (0.0, 410.0f), 54.0f);
    EXPECT_FLOAT_EQ (TapStrip::timeToX (1638.375, 410.0f), 54.0f);
    EXPECT_FLOAT_EQ (TapStrip::timeToX (-1638.375 / 2.0, 410.0f), 54.0f + 174.0f);
    EXPECT_FLOAT_EQ (TapStrip::timeToX (-3276.75, 410.0f), 54.0f);
    EXPECT_NEAR (TapStrip::timeToX (1638.0, 410.0f), 54.0f + 348.0f, 0.1f);
}
} // namespace
