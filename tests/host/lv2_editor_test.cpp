#include "tests/host/lilv_host.h"
#include "tests/host/lv2_editor_host.h"
#include "tests/support/window_manager_atoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

// An edit made in the plug-in's own editor, shown by a host on its X display
// and worked with real mouse and key events, reaches the host as the new value
// of that parameter on the plug-in's control output.

namespace
{
using qvl::test::Lv2EditorWindow;
using qvl::test::Lv2Instance;
using qvl::test::Lv2World;

constexpr const char* pluginUri = "https://quorvanel.org/plugins/quorvanel";
constexpr double panelWidth = 1180.0;  // panel units, the editor's layout

using Sent = std::map<std::string, double>;  // property URI -> value

/** Gives the editor time, as a host's loop does, and runs blocks until the
    plug-in sends something or the wait is over; then a few more, to catch
    whatever else it sends. */
Sent sentAfterEdit (Lv2EditorWindow& editor, Lv2Instance& instance, std::chrono::milliseconds wait = std::chrono::seconds (5))
{
    Sent sent;
    const auto pause = std::chrono::milliseconds (20);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (sent.empty() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (pause);
        editor.idle();
        sent = instance.run();
    }
    for (int settle = 0; settle < 10; ++settle)
    {
        std::this_thread::sleep_for (pause);
        editor.idle();
        for (const auto& [property, value] : instance.run())
            sent[property] = value;
    }
    return sent;
}

/** The same properties, each value equal within the float rounding of the messages. */
::testing::AssertionResult sameValues (const Sent& sent, const Sent& expected)
{
    std::ostringstream differences;
    for (const auto& [property, value] : expected)
    {
        const auto found = sent.find (property);
        if (found == sent.end())
            differences << "\n" << property << " not sent";
        else if (std::abs (found->second - value) > 1.0e-4 * std::max (1.0, std::abs (value)))
            differences << "\n" << property << " sent as " << found->second << ", not " << value;
    }
    for (const auto& [property, value] : sent)
        if (expected.count (property) == 0)
            differences << "\n" << property << " sent as " << value << " unasked";

    if (differences.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.str();
}

TEST (Lv2Editor, SendsEachEditMadeInTheEditorToTheHost)
{
    qvl::test::internWindowManagerAtoms();
    Lv2World world { { QVL_LV2_CORE_BUNDLE, QVL_LV2_BUNDLE } };
    const LilvPlugin* plugin = world.plugin (pluginUri);
    ASSERT_NE (plugin, nullptr);
    std::map<std::string, std::string> uriOf;  // label -> property URI
    std::map<std::string, double> defaultOf;   // label -> default value
    for (const auto& property : world.writableProperties (plugin))
    {
        uriOf[property.label] = property.uri;
        defaultOf[property.label] = property.defaultValue.value_or (NAN);
    }
    const auto values = [&uriOf] (const std::map<std::string, double>& byLabel)
    {
        Sent byUri;
        for (const auto& [label, value] : byLabel)
            byUri[uriOf.at (label)] = value;
        return byUri;
    };

    Lv2Instance instance (world, plugin, 48000.0, 256);
    ASSERT_EQ (instance.run().size(), uriOf.size()) << "the first run sends every value";
    Lv2EditorWindow editor (world, plugin, instance);
    ASSERT_TRUE (sameValues (sentAfterEdit (editor, instance, std::chrono::seconds (1)), {})) << "opening the editor";

    // Points in panel units; the editor draws the panel across its width.
    const double scale = editor.width() / panelWidth;
    const auto click = [&editor, scale] (double x, double y) { editor.click ((int) (x * scale), (int) (y * scale)); };

    // ENABLE recalls memory 10, which holds the panel's times as it started.
    std::map<std::string, double> startingTimes;
    for (const auto* label : { "Tap 1 Time", "Tap 2 Time", "Tap 3 Time", "Tap 4 Time", "Tap 5 Time", "Tap 6 Time", "Tap 7 Time",
                               "Tap 8 Time", "Slide", "Auto Limit", "Auto Rate", "Echo Time" })
        startingTimes[label] = defaultOf.at (label);

    struct Edit
    {
        const char* what;
        std::function<void()> make;
        std::map<std::string, double> sent;  // by label
        bool changesMoreThanParameters = false;  // the memory in force
    };
    const Edit edits[] {
        { "a click on the DELAY key turns it off", [&] { click (525, 418); }, { { "Delay", 0 } } },
        { "a click on TAP 2's up arrow steps it once", [&] { click (289, 130); }, { { "Tap 2 Time", 251 } } },
        { "a value typed into TAP 4's display",
          [&] {
              click (488, 179);
              editor.pressKeys ({ "a" }, "Control_L");
              editor.pressKeys ({ "6", "0", "0", "Return" });
          },
          { { "Tap 4 Time", 600 } } },
        { "the Up key on the FEEDBACK knob, focused by a click",
          [&] {
              click (866, 560);
              editor.pressKeys ({ "Up" });
          },
          { { "Feedback", 0.1 } } },
        { "a click on DELAY MEMORY's tens wheel", [&] { click (490, 556); }, { { "Delay Memory", 10 } } },
        { "ENABLE recalls every time of the selected memory", [&] { click (614, 571); }, startingTimes, true },
        { "a second click on the DELAY key turns it on again", [&] { click (525, 418); }, { { "Delay", 1 } } },
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        const int stateChangesBefore = instance.stateChanges();
        edit.make();
        EXPECT_TRUE (sameValues (sentAfterEdit (editor, instance), values (edit.sent)));
        EXPECT_EQ (instance.stateChanges() - stateChangesBefore, edit.changesMoreThanParameters ? 1 : 0)
            << "state:StateChanged messages";
    }
}
} // namespace
