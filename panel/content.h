#pragma once

#include "panel/editor.h"
#include "panel/widgets_displays.h"
#include "panel/widgets_indicators.h"
#include "panel/widgets_keys.h"
#include "panel/widgets_knobs.h"

#include <functional>
#include <vector>

/** The panel in its own 1180 x 660 units: artwork, every widget bound to its
    parameter, the refresh from the processor and the PROM loading dialog. */
class QuorvanelEditor::Content : public juce::Component
{
public:
    explicit Content (QuorvanelProcessor&);
    ~Content() override;

    void paint (juce::Graphics&) override;

    /** Pulls the processor's published values into the widgets, repainting only what changed. */
    void refresh();

    /** Opens the PROM chooser; the chosen files, folders or archives are loaded in one pass. */
    void choose();

    struct Section
    {
        juce::Rectangle<int> bounds;
        juce::String title;
    };

    struct Caption
    {
        juce::Rectangle<int> bounds;
        juce::String text;
        float height;
        juce::Colour colour;
        int justification;
    };

    QuorvanelProcessor& processor;
    juce::OwnedArray<qvl::panel::Knob> knobs;
    juce::OwnedArray<qvl::panel::ToggleKey> keys;
    juce::OwnedArray<qvl::panel::SegDisplay> displays;
    juce::OwnedArray<qvl::panel::Nudge> nudges;
    juce::OwnedArray<qvl::panel::RouteSwitch> routeSwitches;
    juce::OwnedArray<qvl::panel::Thumbwheel> thumbwheels;
    juce::OwnedArray<qvl::panel::ExactText> exactTexts;
    qvl::panel::Station enableKey;
    qvl::panel::Bargraph bargraph;
    std::unique_ptr<qvl::panel::TapStrip> tapStrip;
    juce::TextButton loadButton { "LOAD PROMS..." };
    juce::String statusText;
    std::unique_ptr<juce::FileChooser> chooser;
    int lastMemory = -1;
    int enableBlinkTicks = 0;
    juce::Array<Caption> captions;
    juce::Array<Section> sections;

    static constexpr int delayMemoryWheel = 1;  // in thumbwheels: reverb, then delay memory

private:
    void addTapColumn (int tap);
    void addSlideSection();
    void addModeSection();
    void addFrontSection();
    void addDisplay (const juce::String& parameterId, int index, int format, float step,
                     juce::Rectangle<int> area, const juce::String& label, bool textBelow);
    void addKnob (const juce::String& parameterId, const juce::String& label, juce::Rectangle<int> bounds);
    void addKey (const juce::String& parameterId, const juce::String& label, juce::Rectangle<int> bounds,
                 const juce::String& offLabel, bool inverted, const juce::String& caption, const juce::String& description);
    void addThumbwheel (const juce::String& parameterId, juce::Rectangle<int> bounds);
    void addCaption (juce::Rectangle<int> bounds, const juce::String& text, float height, juce::Colour colour);

    void paintSection (juce::Graphics&, const Section&) const;
    void refreshDisplays();
    void refreshEnableKey();
    int selectedMemory() const;
    void loadChosenFiles (const juce::Array<juce::File>&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

namespace qvl::panel
{
/** The PROM set counts as complete when all seven required images are loaded. */
bool promSetComplete (const QuorvanelProcessor&);

/** Runs a PROM load into a fresh report; an exception leaving the load is
    caught and noted at the end of the report. */
juce::String runPromLoad (const std::function<void (juce::String& report)>& load);

/** Title of the load report alert: whether the set is complete afterwards. */
juce::String loadReportTitle (bool complete);

/** "memory 07 in use" */
juce::String memoryCaption (int memory);

/** Refresh ticks per half period of the ENABLE lamp's blinking (about 0.4 s). */
constexpr int blinkTicks = 12;

/** The ENABLE lamp is lit steadily while the selected memory is the one in
    force, and blinks at the given refresh tick while it is not. */
bool enableLampLit (int selected, int inForce, int tick);

/** Captions squeeze a line horizontally down to this scale rather than wrap it. */
constexpr float captionMinimumScale = 0.8f;

struct CaptionLine
{
    juce::String text;
    juce::Rectangle<int> bounds;
};

/** A caption's lines, each one line of the font's height, stacked and centred
    vertically in the caption's bounds: a caption breaks only at its line feeds. */
std::vector<CaptionLine> captionLines (juce::Rectangle<int> bounds, const juce::String& text, float height);
} // namespace qvl::panel
