/*
 * Checks what an LV2 host reads from the built bundles through lilv, and what a running instance
 * sends back on its control output. The Lv2Host fixture loads the core, plug-in and presets
 * bundles into one Lv2World, finds the plug-in by URI in SetUp, and indexes its writable
 * properties by label. Each test looks properties up by label to check their symbol, unit, range,
 * labelled values or defaults. The sending tests create Lv2Instance objects and call run() after
 * each change, comparing the property URIs and values it returns.
 */
#include "tests/host/lilv_host.h"
#include "tools/factory_presets/factory_presets.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>

// What an LV2 host reads from the built bundle through lilv, as Ardour and jalv
// do: the plug-in's classes, each parameter's symbol, unit, range and labelled
// values, and the values the plug-in tells its host on its control output.

namespace
{
using qvl::test::Lv2Instance;
using qvl::test::Lv2World;
using qvl::test::PropertyDescription;

constexpr const char* pluginUri = "https://quorvanel.org/plugins/quorvanel";
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;

class Lv2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = world.plugin (pluginUri);
        // A fatal failure here makes gtest skip the test body, which would otherwise use a null
        // plugin.
        ASSERT_NE (plugin, nullptr) << "no " << pluginUri << " in " << QVL_LV2_BUNDLE;
        // Keyed by label, so a second property with the same label would overwrite the first and
        // shrink the count the symbol test checks.
        for (const auto& property : world.writableProperties (plugin))
            properties[property.label] = property;
    }

    // A missing label throws instead of inserting an empty description, as operator[] would, so a
    // mistyped label fails the test.
    const PropertyDescription& property (const std::string& label)
    {
        const auto found = properties.find (label);
        if (found == properties.end())
            throw std::runtime_error ("no property labelled " + label);
        return found->second;
    }

    // The presets bundle must be loaded for world.presets and world.presetState to find the
    // factory presets.
    Lv2World world { { QVL_LV2_CORE_BUNDLE, QVL_LV2_BUNDLE, QVL_LV2_PRESETS_BUNDLE } };
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, PropertyDescription> properties;
};

// For what = "Time" this gives "Tap 1 Time" through "Tap 8 Time", the labels the plug-in uses.
std::vector<std::string> tapNames (const std::string& what)
{
    std::vector<std::string> names;
    for (int n = 1; n <= 8; ++n)
        names.push_back ("Tap " + std::to_string (n) + " " + what);
    return names;
}

TEST_F (Lv2Host, ListsThePluginAsADelayAndAReverb)
{
    const LilvPluginClass* pluginClass = lilv_plugin_get_class (plugin);
    ASSERT_NE (pluginClass, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), LV2_CORE__DelayPlugin);
    EXPECT_TRUE (world.isA (pluginUri, LV2_CORE__ReverbPlugin));
}

TEST_F (Lv2Host, DescribesEveryParameterWithAReadableSymbol)
{
    // One entry per distinct label, so 43 also means no two parameters share a label.
    ASSERT_EQ (properties.size(), 43u);
    std::set<std::string> symbols;
    for (const auto& [label, p] : properties)
    {
        EXPECT_TRUE (std::regex_match (p.symbol, std::regex ("[a-z][a-z0-9_]*"))) << label << ": " << p.symbol;
        symbols.insert (p.symbol);
        // Fatal, because the comparisons below dereference all three optionals.
        ASSERT_TRUE (p.minimum && p.maximum && p.defaultValue) << label;
        EXPECT_LE (*p.minimum, *p.defaultValue) << label;
        EXPECT_LE (*p.defaultValue, *p.maximum) << label;
    }
    // The set drops repeats, so fewer than 43 here means two properties share a symbol.
    EXPECT_EQ (symbols.size(), 43u) << "symbols are not unique";
    EXPECT_EQ (property ("Tap 1 Time").symbol, "tap1_time");
    EXPECT_EQ (property ("Auto Limit").symbol, "slide_auto_limit");
}

TEST_F (Lv2Host, GivesTimesInMillisecondsAndLevelsInDecibels)
{
    auto times = tapNames ("Time");
    // The echo time and both slide times share the millisecond unit with the taps.
    times.insert (times.end(), { "Echo Time", "Slide", "Auto Limit" });
    for (const auto& name : times)
        EXPECT_EQ (property (name).unit, LV2_UNITS__ms) << name;

    for (const auto* name : { "Input Level", "Bypass Level", "Output Trim" })
        EXPECT_EQ (property (name).unit, LV2_UNITS__db) << name;

    // Panel scale positions and the rate are plain numbers.
    auto plain = tapNames ("Level");
    plain.insert (plain.end(), { "Feedback", "HF Response", "LF Response", "Auto Rate" });
    for (const auto& name : plain)
        EXPECT_EQ (property (name).unit, "") << name;
}

// A host builds a menu from the labelled values and sends the value of the
// label chosen: each label must sit on the value the plug-in takes for it.
TEST_F (Lv2Host, LabelsEveryChoiceOnTheValueThePluginTakes)
{
    using Labels = std::map<double, std::string>;
    // Three routes on 0, 1 and 2, so the maximum checked below is 2.
    const Labels route { { 0, "L" }, { 1, "L+R" }, { 2, "R" } };
    const Labels offOn { { 0, "Off" }, { 1, "On" } };
    std::map<std::string, Labels> expected {
        { "Auto Slide", offOn }, { "Delay", offOn }, { "Reverb", offOn }, { "Echo", offOn }, { "Bypass", offOn },
        { "Compander", { { 0, "On" }, { 1, "Off" } } },
        { "Time Edits", { { 0, "Sweep" }, { 1, "Jump" } } },
    };
    for (const auto& name : tapNames ("Output"))
        expected[name] = route;

    std::set<std::string> labelled;
    for (const auto& [label, p] : properties)
        if (! p.scalePoints.empty())
            labelled.insert (label);
    std::set<std::string> choices;
    for (const auto& [label, labels] : expected)
        choices.insert (label);
    // Equal sets mean no unlisted property carries labels and every listed one has them.
    EXPECT_EQ (labelled, choices);

    for (const auto& [name, labels] : expected)
    {
        const auto& p = property (name);
        EXPECT_EQ (p.scalePoints, labels) << name;
        // An integer range keeps a host's menu on whole values from 0 to one less than the number
        // of labels.
        EXPECT_EQ (p.range, LV2_ATOM__Int) << name;
        EXPECT_EQ (p.minimum, 0.0) << name;
        EXPECT_EQ (p.maximum, (double) labels.size() - 1) << name;
    }
}

TEST_F (Lv2Host, OffersTheMemorySelectorsAsWholeNumbersInTheirRanges)
{
    struct Case { const char* name; double maximum, defaultValue; };
    // Reverb Memory runs 0 to 31 with 7 as default; Delay Memory runs 0 to 79 with 0 as default.
    for (const auto& c : { Case { "Reverb Memory", 31, 7 }, Case { "Delay Memory", 79, 0 } })
    {
        const auto& p = property (c.name);
        EXPECT_EQ (p.range, LV2_ATOM__Int) << c.name;
        EXPECT_EQ (p.minimum, 0.0) << c.name;
        EXPECT_EQ (p.maximum, c.maximum) << c.name;
        EXPECT_EQ (p.defaultValue, c.defaultValue) << c.name;
    }
}

/** A parameter's name in the bundle's description: its ID with "/" and other
    characters outside a Turtle name written as "_" and their hexadecimal code. */
std::string ttlName (const std::string& parameterId)
{
    std::string name;
    for (const char c : parameterId)
    {
        // Letters, digits and "_" pass through; any other byte becomes "_" and two uppercase hex
        // digits, so "/" (0x2F) becomes "_2F".
        if (std::isalnum ((unsigned char) c) || c == '_')
            name += c;
        else
        {
            // Room for "_", two hex digits and the terminator; the unsigned cast keeps bytes above
            // 0x7F to two digits.
            char code[4];
            std::snprintf (code, sizeof code, "_%02X", (unsigned char) c);
            name += code;
        }
    }
    return name;
}

// The tolerance scales with the expected value b but is never below 1e-4: for b = 1000 it is 0.1,
// for b = 0 it is 1e-4.
bool sameValue (double a, double b) { return std::abs (a - b) <= 1.0e-4 * std::max (1.0, std::abs (b)); }

// A host shows a parameter's value only after the plug-in sent it: every
// value goes out on the first run, and a restored state goes out whole.
TEST_F (Lv2Host, SendsEveryValueOnItsFirstRun)
{
    Lv2Instance instance (world, plugin, sampleRate, blockSize);
    const auto sent = instance.run();

    ASSERT_EQ (sent.size(), properties.size());
    for (const auto& [label, p] : properties)
    {
        ASSERT_EQ (sent.count (p.uri), 1u) << label << " was not sent";
        // EXPECT_PRED2 prints both values when they differ.
        EXPECT_PRED2 (sameValue, sent.at (p.uri), *p.defaultValue) << label;
    }
    struct Default { const char* name; double value; };
    // Literal numbers, so a wrong default in the bundle is caught, not only a mismatch between the
    // bundle and what is sent.
    for (const auto& d : { Default { "Tap 2 Output", 2 }, Default { "Tap 8 Time", 1000 }, Default { "Echo Time", 300 },
                           Default { "Auto Rate", 1900 }, Default { "Reverb Memory", 7 }, Default { "Delay", 1 },
                           Default { "Compander", 0 }, Default { "HF Response", 10 } })
        EXPECT_PRED2 (sameValue, sent.at (property (d.name).uri), d.value) << d.name;

    // After the first full send, a run with no change sends nothing.
    EXPECT_TRUE (instance.run().empty()) << "values sent again with nothing changed";
}

TEST_F (Lv2Host, SendsTheRestoredValuesAfterAStateRestore)
{
    struct Change { const char* name; float value; };
    const Change changes[] { { "Echo Time", 512.5f }, { "Tap 2 Output", 1.0f }, { "Reverb Memory", 12.0f },
                             { "Compander", 1.0f }, { "Input Level", -6.5f } };

    Lv2Instance edited (world, plugin, sampleRate, blockSize);
    // Consumes the initial full send, so the next run reflects only the changes below.
    edited.run();
    for (const auto& c : changes)
        edited.setProperty (property (c.name).uri, c.value);
    // The plug-in takes the changes in this run, before the state is saved.
    edited.run();
    // The state is freed with lilv_state_free even when an assertion returns early.
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> state (edited.saveState(), lilv_state_free);
    ASSERT_NE (state, nullptr);

    Lv2Instance fresh (world, plugin, sampleRate, blockSize);
    // Clears the fresh instance's initial send, so the full set on the next run comes from the
    // restore.
    fresh.run();
    fresh.restoreState (state.get());
    const auto sent = fresh.run();

    EXPECT_EQ (sent.size(), properties.size());
    for (const auto& c : changes)
    {
        ASSERT_EQ (sent.count (property (c.name).uri), 1u) << c.name;
        EXPECT_PRED2 (sameValue, sent.at (property (c.name).uri), c.value) << c.name;
    }
    // Tap 1 Time was not changed and keeps its 125 ms default.
    EXPECT_PRED2 (sameValue, sent.at (property ("Tap 1 Time").uri), 125.0) << "an unchanged value";
}
// The factory presets a host lists, each bringing back the values it was made
// with and every other parameter at its default.
TEST_F (Lv2Host, OffersTheFactoryPresetsAndEachRestoresItsValues)
{
    const auto listed = world.presets (plugin);
    std::set<std::string> labels;
    for (const auto& [uri, label] : listed)
        labels.insert (label);
    std::set<std::string> names;
    for (const auto& preset : qvl::factoryPresets())
        names.insert (preset.name);
    ASSERT_EQ (labels, names);

    for (const auto& [presetUri, label] : listed)
    {
        // The ASSERT on equal label sets above guarantees a preset with this name exists.
        const auto& preset = *std::find_if (qvl::factoryPresets().begin(), qvl::factoryPresets().end(), [&] (const auto& p) { return p.name == label; });
        std::map<std::string, double> expected;
        for (const auto& [name, p] : properties)
            expected[p.uri] = *p.defaultValue;
        for (const auto& setting : preset.settings)
            expected[std::string (pluginUri) + ":" + ttlName (setting.parameterId)] = setting.value;

        std::unique_ptr<LilvState, decltype (&lilv_state_free)> state (world.presetState (presetUri), lilv_state_free);
        ASSERT_NE (state, nullptr) << label;
        Lv2Instance instance (world, plugin, sampleRate, blockSize);
        instance.run();
        instance.restoreState (state.get());
        const auto sent = instance.run();

        // An equal count means the restore sent every parameter and nothing else.
        ASSERT_EQ (sent.size(), expected.size()) << label;
        for (const auto& [uri, value] : expected)
        {
            ASSERT_EQ (sent.count (uri), 1u) << label << ": " << uri;
            EXPECT_PRED2 (sameValue, sent.at (uri), value) << label << ": " << uri;
        }
    }
}
} // namespace

