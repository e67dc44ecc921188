/*
 * Builds the whole panel in the constructor: four section frames, eight tap columns, then the
 * slide, mode and front sections, each widget bound to the processor parameter its id names.
 * Section frames and captions are stored as data for painting, while widgets become child
 * components. Call order also fixes each widget's index in its owned array, and the delay memory
 * thumbwheel lookup relies on that index.
 */
#include "panel/content.h"

#include "panel/accessibility.h"
#include "params/parameter_ids.h"

// Building the panel: every widget is created once, in a fixed order (which is
// also the children's z-order), and placed in panel units.

namespace ids = qvl::ids;
using namespace qvl::panel;

namespace
{
constexpr int centredLeft = juce::Justification::centredLeft;    // 33
constexpr int centredRight = juce::Justification::centredRight;  // 34
} // namespace

QuorvanelEditor::Content::Content (QuorvanelProcessor& p)
    : processor (p)
{
    // Every bounds below is given in this fixed coordinate space.
    setBounds (0, 0, 1180, 660);

    // Sections are stored only as frames and titles for paintSection. DELAY TAPS spans the top.
    // The other three share the lower row, split at x 462 and 812 with 10-unit gaps, ending at
    // 1164 like the top one.
    sections.add ({ { 16, 56, 1148, 300 }, "DELAY TAPS" });
    sections.add ({ { 16, 366, 436, 278 }, "TIME SLIDE" });
    sections.add ({ { 462, 366, 340, 278 }, "MODE  &  MEMORIES" });
    sections.add ({ { 812, 366, 352, 278 }, "INPUT  /  FEEDBACK  /  OUTPUT" });

    // Taps are numbered from 1 here; addTapColumn converts each to display index tap - 1.
    for (int tap = 1; tap <= 8; ++tap)
        addTapColumn (tap);

    // This order puts the reverb memory thumbwheel at index 0 and the delay memory one at index 1.
    addSlideSection();
    addModeSection();
    addFrontSection();
}

QuorvanelEditor::Content::~Content() = default;

void QuorvanelEditor::Content::addTapColumn (int tap)
{
    // Example: tap 3 starts at x0 = 52 + 284 = 336, so its display spans 312..446 and its knob
    // 336..422. Tap 4's display then starts at 454.
    const int x0 = 52 + 142 * (tap - 1);

    auto* route = routeSwitches.add (new RouteSwitch (*processor.parameterTree().getParameter (ids::tapOutput (tap))));
    addAndMakeVisible (route);
    route->setBounds (x0 + 32, 92, 78, 22);

    // Indices 0..7 for the taps, then 8, 9, 10 and 11 for slide, limit, rate and echo, follow the
    // MemoryWord order.
    addDisplay (ids::tapTime (tap), tap - 1, timeFormat, 1.0f, { x0 - 24, 118, 134, 50 }, "TAP " + juce::String (tap), true);
    addKnob (ids::tapLevel (tap), "LEVEL", { x0, 196, 86, 136 });
}

void QuorvanelEditor::Content::addSlideSection()
{
    tapStrip = std::make_unique<TapStrip> (processor);
    // Opaque tells JUCE the strip paints its whole area, so components behind it need not be
    // repainted under it.
    tapStrip->setOpaque (true);
    addAndMakeVisible (*tapStrip);

    addDisplay (ids::slidePosition, 8, slideFormat, 1.0f, { 30, 420, 128, 46 }, "SLIDE", false);
    addDisplay (ids::autoLimit, 9, timeFormat, 1.0f, { 172, 420, 128, 46 }, "LIMIT", false);
    addDisplay (ids::autoRate, 10, rateFormat, 1.0f, { 314, 420, 128, 46 }, "RATE", false);
    addKey (ids::autoSlide, "AUTO SLIDE", { 30, 484, 160, 46 }, {}, false, {},
            "sweeps the taps back and forth over LIMIT at RATE");
    addCaption ({ 204, 480, 236, 54 }, "limit = peak-to-peak sweep\nrate 1999 = one sample per frame", 15.0f, qvl::noteColour);

    tapStrip->setBounds (30, 544, 410, 88);
}

void QuorvanelEditor::Content::addModeSection()
{
    addKey (ids::delayMode, "DELAY", { 474, 398, 102, 40 }, {}, false, {}, "the eight delay taps");
    addKey (ids::reverbMode, "REVERB", { 582, 398, 102, 40 }, {}, false, {}, "the reverb program chosen on REVERB MEMORY");
    addKey (ids::echoMode, "ECHO", { 690, 398, 102, 40 }, {}, false, {}, "the echo tap at the ECHO time");
    addDisplay (ids::echoTime, 11, timeFormat, 1.0f, { 474, 470, 150, 46 }, "ECHO", false);

    addCaption ({ 640, 448, 150, 20 }, "REVERB MEMORY", 17.0f, qvl::labelColour);
    addThumbwheel (ids::reverbMemory, { 650, 470, 64, 46 });
    addCaption ({ 720, 470, 76, 46 }, "programs\n00-31", 14.0f, qvl::noteColour);
    addCaption ({ 474, 526, 160, 20 }, "DELAY MEMORY", 17.0f, qvl::labelColour);
    addThumbwheel (ids::delayMemory, { 474, 548, 64, 46 });
    // Index delayMemoryWheel is valid only because the reverb memory wheel was added just before,
    // at index 0.
    thumbwheels[delayMemoryWheel]->tensStep = 10;
    thumbwheels[delayMemoryWheel]->note = "selects a memory; ENABLE recalls it";

    // ENABLE: its texts arrive with the first refresh.
    enableKey.lampColour = qvl::redColour;
    enableKey.description = "recalls the memory selected on DELAY MEMORY, storing the panel into the one in force first;\n"
                            "the lamp blinks while the selection differs from the memory in force";
    // ENABLE is bound to no parameter: a click calls recallMemory directly.
    enableKey.onClick = [this] { processor.recallMemory(); };
    addAndMakeVisible (enableKey);
    enableKey.setBounds (546, 548, 136, 46);

    // Compander and time edits list their active state first, hence inverted.
    addKey (ids::compander, "COMPANDER", { 690, 530, 104, 46 }, {}, true, "plug-in",
            "plug-in setting: the compander around the delay memory (less noise when on)");
    // This is the only key given an off label, so it shows JUMP when off.
    addKey (ids::timeEdits, "SWEEP", { 690, 584, 104, 46 }, "JUMP", true, "time edits",
            "plug-in setting: a changed time SWEEPs to its new value (the pitch bends) or JUMPs there");
    addCaption ({ 474, 600, 210, 34 }, "panel writes into the latched\nmemory; ENABLE recalls one", 14.0f, qvl::noteColour);
}

void QuorvanelEditor::Content::addFrontSection()
{
    addKnob (ids::inputLevel, "I/P LEVEL", { 824, 398, 82, 124 });
    addAndMakeVisible (bargraph);
    // The bargraph fits between the I/P LEVEL knob, which ends at 906, and BYPASS LVL, which
    // starts at 946.
    bargraph.setBounds (912, 404, 26, 112);
    addKnob (ids::bypassLevel, "BYPASS LVL", { 946, 398, 82, 124 });
    addKey (ids::bypass, "BYPASS", { 1036, 410, 118, 46 }, {}, false, "footswitch",
            "the footswitch: only the direct signal, at BYPASS LVL");
    addKnob (ids::feedback, "FEEDBACK", { 826, 516, 80, 122 });
    addKnob (ids::lfResponse, "LF RESP", { 910, 516, 80, 122 });
    addKnob (ids::hfResponse, "HF RESP", { 994, 516, 80, 122 });
    addKnob (ids::outputTrim, "TRIM", { 1078, 516, 80, 122 });

    loadButton.onClick = [this] { choose(); };
    loadButton.setTooltip ("load a PROM set: files, a folder or a .zip");
    addAndMakeVisible (loadButton);
    // The button sits in the top strip, above the sections, which begin at y 56.
    loadButton.setBounds (1004, 12, 160, 30);

    addCaption ({ 1038, 462, 120, 54 }, "direct level;\nfootswitch = direct only", 14.0f, qvl::noteColour);
}

// One display unit: the seven-segment display with its label, the exact value
// text (below it, or at the right of the label row) and the two arrow buttons.
void QuorvanelEditor::Content::addDisplay (const juce::String& parameterId, int index, int format, float step,
                                           juce::Rectangle<int> area, const juce::String& label, bool textBelow)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The display's parameter is reused by the exact text and both nudge descriptions, so all
    // three describe the same parameter.
    auto* display = displays.add (new SegDisplay (*processor.parameterTree().getParameter (parameterId), processor, index, format, step));
    addAndMakeVisible (display);

    // The label takes the 22 units above the display. Without textBelow, the exact text shares
    // that row, right-justified against the left-justified label. With it, the text sits 2 units
    // below the display.
    addCaption ({ x, y - 22, w, 20 }, label, 18.0f, qvl::labelColour);

    auto* exact = exactTexts.add (new ExactText (*display->parameter, textBelow ? centredLeft : centredRight));
    addAndMakeVisible (exact);
    exact->setBounds (textBelow ? juce::Rectangle<int> (x, y + h + 2, w, 18) : juce::Rectangle<int> (x, y - 22, w, 20));

    // The display leaves 34 units on the right: 30 for the arrow buttons and a 4-unit gap.
    display->setBounds (x, y, w - 34, h);

    // The up button takes the top half and the down button the rest. A height of 47 would give up
    // 23 units and down 24.
    const int half = h / 2;
    for (const int direction : { 1, -1 })
    {
        auto* nudge = nudges.add (new Nudge (direction > 0 ? "up" : "down", direction));
        // A held nudge first repeats after 400 ms, then every 60 ms.
        nudge->setRepeatSpeed (400, 60);
        nudge->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The raw pointers refer to objects in Content's owned arrays, and the nudges array also
        // owns this callback. The step count is read from stepsNow at each click.
        nudge->onClick = [display, nudge, direction] { display->nudge (direction, nudge->stepsNow()); };
        nudge->describe = [display, direction]
        {
            // Built on each call, so it reports the parameter's current value.
            return qvl::panel::nameAndValue (*display->parameter) + (direction > 0 ? "\none step up" : "\none step down")
                 + "; hold to repeat, faster after a second";
        };
        addAndMakeVisible (nudge);
        nudge->setBounds (direction > 0 ? juce::Rectangle<int> (x + w - 30, y, 30, half)
                                        : juce::Rectangle<int> (x + w - 30, y + half, 30, h - half));
    }
}

void QuorvanelEditor::Content::addKnob (const juce::String& parameterId, const juce::String& label, juce::Rectangle<int> bounds)
{
    // Knob looks its parameter up from the tree and id, unlike the other widgets, which receive
    // the parameter itself.
    auto* knob = knobs.add (new Knob (processor.parameterTree(), parameterId, label));
    addAndMakeVisible (knob);
    knob->setBounds (bounds);
}

void QuorvanelEditor::Content::addKey (const juce::String& parameterId, const juce::String& label, juce::Rectangle<int> bounds,
                                       const juce::String& offLabel, bool inverted, const juce::String& caption,
                                       const juce::String& description)
{
    // The parameter lookup is dereferenced without a check, so parameterId must name a parameter
    // in the tree.
    auto* key = keys.add (new ToggleKey (*processor.parameterTree().getParameter (parameterId), label, offLabel, inverted, caption));
    key->description = description;
    addAndMakeVisible (key);
    key->setBounds (bounds);
}

void QuorvanelEditor::Content::addThumbwheel (const juce::String& parameterId, juce::Rectangle<int> bounds)
{
    // Wheels are appended in call order, which is the order delayMemoryWheel indexes.
    auto* wheel = thumbwheels.add (new Thumbwheel (*processor.parameterTree().getParameter (parameterId)));
    addAndMakeVisible (wheel);
    wheel->setBounds (bounds);
}

void QuorvanelEditor::Content::addCaption (juce::Rectangle<int> bounds, const juce::String& text, float height, juce::Colour colour)
{
    // Every caption added here is left-justified. Nothing is drawn here; the stored list is read
    // at paint time.
    captions.add ({ bounds, text, height, colour, centredLeft });
}
