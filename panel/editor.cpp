/*
 * Builds the plugin window. The editor owns a Content component drawn in fixed 1180-unit panel
 * coordinates and scales it to the window width with a transform. A 33 ms timer calls
 * Content::refresh, which polls the processor's panel feed, parameter texts, memory in force and
 * PROM status line, and repaints most parts only when their value has changed. Displays fall back
 * to words computed from their own values when blocks stop arriving or the PROM set is incomplete.
 * PROM images come in through an asynchronous file chooser, and an alert reports the outcome. The
 * free functions in qvl::panel hold the parts of this logic that need no component.
 */
#include "panel/content.h"

#include "engine/time_words.h"
#include "params/memory_bank.h"

#include <cmath>

using namespace qvl::panel;

namespace
{
// resized divides the window width by this to get the scale, so the default 1003 pixels gives 1003
// / 1180 = 0.85.
constexpr float panelWidth = 1180.0f;  // panel units; the height is 660
// 561 is 660 × 0.85, so the ratio 1003 : 561 matches the panel's 1180 : 660.
constexpr int defaultWidth = 1003;     // pixels, scale 0.85
constexpr int defaultHeight = 561;
} // namespace

// The processor's editor is made here, so that the processor never includes the panel.
juce::AudioProcessorEditor* QuorvanelProcessor::createEditor()
{
    // The host takes ownership of the returned editor.
    return new QuorvanelEditor (*this);
}

QuorvanelEditor::QuorvanelEditor (QuorvanelProcessor& p)
    : AudioProcessorEditor (p),
      processor (p)
{
    // Child components find this look-and-feel through their parent; the destructor clears it
    // before the lookAndFeel member is destroyed.
    setLookAndFeel (&lookAndFeel);
    content = std::make_unique<Content> (p);
    addAndMakeVisible (*content);

    setResizable (true, true);
    // With the ratio fixed, the height always follows the width, so a scale taken from the width
    // alone fills the window.
    getConstrainer()->setFixedAspectRatio ((double) defaultWidth / defaultHeight);
    // 708 × 396 is 1180 × 660 at 0.6, and 2360 × 1320 is the same panel at 2.0.
    setResizeLimits (708, 396, 2360, 1320);  // panel scale 0.6 to 2.0
    // setSize triggers resized, which installs the first transform.
    setSize (defaultWidth, defaultHeight);

    // The first paint already shows the processor's state.
    content->refresh();
    // About 30 refreshes a second.
    startTimer (33);
}

QuorvanelEditor::~QuorvanelEditor()
{
    // The timer stops before the members, content among them, are destroyed.
    stopTimer();
    setLookAndFeel (nullptr);
}

void QuorvanelEditor::resized()
{
    // Only the scale changes; for example, a 2360-pixel window draws the panel at 2.0.
    content->setTransform (juce::AffineTransform::scale ((float) getWidth() / panelWidth));
}

void QuorvanelEditor::setPanelWidth (int width)
{
    // The height is derived from the width, and setBoundsConstrained then applies the limits and
    // aspect ratio: 1180 gives round(1180 × 561 / 1003) = 660.
    setBoundsConstrained ({ getX(), getY(), width, juce::roundToInt (width * (double) defaultHeight / defaultWidth) });
}

int QuorvanelEditor::widthForScale (double scale)
{
    // lround rounds halves away from zero: scale 1.5 gives 1504.5, which becomes 1505.
    return (int) std::lround (defaultWidth * scale);
}

void QuorvanelEditor::timerCallback()
{
    content->refresh();
}

void QuorvanelEditor::Content::paint (juce::Graphics& g)
{
    g.fillAll (qvl::panelColour);

    // A fixed seed makes every repaint of a region reproduce the same texture.
    juce::Random random (1234);
    // One 1-pixel line is drawn on every second row, and each line takes two values from the
    // generator in a fixed order, so the pattern depends only on the height.
    for (int y = 0; y < getHeight(); y += 2)
    {
        const bool light = random.nextBool();
        const float strength = random.nextFloat();
        // Alpha lies between 0.012 and 0.030.
        g.setColour ((light ? juce::Colours::white : juce::Colours::black).withAlpha (0.012f + 0.018f * strength));
        g.fillRect (0, y, getWidth(), 1);
    }

    g.setColour (qvl::labelColour);
    g.setFont (qvl::panelFont (30.0f));
    g.drawText ("Q U O R V A N E L", juce::Rectangle<float> (22.0f, 10.0f, 300.0f, 34.0f), juce::Justification::centredLeft, true);

    // The status text is drawn in the value colour once the required images are present, and in a
    // brightened accent while they are missing.
    g.setColour (promSetComplete (processor) ? qvl::valueColour : qvl::accentColour.brighter (0.2f));
    g.setFont (qvl::panelFont (19.0f));
    // The text may be squeezed to 0.6 of its width before being cut short.
    g.drawFittedText (statusText, { 300, 12, 690, 30 }, juce::Justification::centred, 1, 0.6f);

    g.setColour (qvl::accentColour.withAlpha (0.7f));
    g.fillRect (16, 48, 1148, 1);

    for (const auto& section : sections)
        paintSection (g, section);

    for (const auto& caption : captions)
    {
        g.setColour (caption.colour);
        g.setFont (qvl::panelFont (caption.height));
        // captionLines splits a caption at its line breaks and centres the block vertically in the
        // caption's bounds.
        for (const auto& line : captionLines (caption.bounds, caption.text, caption.height))
            g.drawFittedText (line.text, line.bounds, juce::Justification (caption.justification), 1, captionMinimumScale);
    }
}

void QuorvanelEditor::Content::paintSection (juce::Graphics& g, const Section& section) const
{
    const auto b = section.bounds.toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRoundedRectangle (b, 6.0f);
    g.setColour (qvl::accentColour.withAlpha (0.75f));
    g.drawRoundedRectangle (b, 6.0f, 1.3f);
    g.setColour (qvl::trimColour.withAlpha (0.25f));
    // The inset frame is clamped to zero size for sections narrower or shorter than 8 units.
    g.drawRoundedRectangle (x + 4.0f, y + 4.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f), 4.0f, 0.8f);

    // The title band is 26 units high, or the whole section if it is shorter than that.
    const juce::Rectangle<float> titleBand (x + 12.0f, y, juce::jmax (w - 24.0f, 0.0f), juce::jlimit (0.0f, 26.0f, h));
    const auto font = qvl::panelFont (20.0f);
    g.setColour (qvl::labelColour.withAlpha (0.9f));
    g.setFont (font);
    g.drawText (section.title, titleBand, juce::Justification::centredLeft, true);

    // The rule runs from the end of the title to the frame's right edge.
    const float titleWidth = qvl::textWidth (font, section.title) + 10.0f;
    // 24 is the two 12-unit margins, and titleWidth includes a 10-unit gap. For example, w 300 and
    // a 100-wide title give 300 − 24 − 110 = 166; a title wider than the band leaves no rule.
    const float ruleWidth = (w - 24.0f) - titleWidth;
    if (ruleWidth > 0.0f)
    {
        g.setColour (qvl::accentColour.withAlpha (0.5f));
        g.fillRect (juce::Rectangle<float> (x + 12.0f + titleWidth, y + titleBand.getHeight() / 2.0f, ruleWidth, 1.0f));
    }
}

void QuorvanelEditor::Content::refresh()
{
    refreshDisplays();

    for (auto* exact : exactTexts)
    {
        const auto text = exact->parameter.getCurrentValueAsText();
        // Repaints only when the parameter's text has changed.
        if (text != exact->text)
        {
            exact->text = text;
            exact->repaint();
        }
    }

    const float meterDb = processor.panelFeed().meterDb.load();
    const bool overload = processor.panelFeed().overloadLit.load();
    // Changes smaller than 0.5 dB are ignored so the meter does not repaint on small fluctuations,
    // but any change of the overload lamp repaints it.
    if (std::abs (meterDb - bargraph.level) > 0.5f || overload != bargraph.overload)
    {
        bargraph.level = meterDb;
        bargraph.overload = overload;
        bargraph.repaint();
    }

    refreshEnableKey();

    const auto status = processor.promStatusLine();
    if (status != statusText)
    {
        statusText = status;
        // Only the header band above the divider at y 48 is repainted.
        repaint (0, 0, getWidth(), 50);
    }

    // Unlike the other parts, the tap strip is repainted on every tick.
    tapStrip->repaint();
}

// The engine's display words are shown while blocks arrive; on the sixth tick
// without a block (or without a complete PROM set) the displays show the
// words of their parameters instead.
void QuorvanelEditor::Content::refreshDisplays()
{
    const int counter = processor.panelFeed().blockCounter.load();
    const bool complete = promSetComplete (processor);

    for (auto* display : displays)
    {
        bool live = false;
        // A changed counter means at least one block arrived since the last tick.
        if (counter != display->lastCounter)
        {
            display->lastCounter = counter;
            display->staleTicks = 0;
            live = true;
        }
        else if (display->staleTicks < staleCeiling)
        {
            // staleTicks stops increasing at staleCeiling, so it stays bounded. Live stays true
            // for liveTicks ticks after the last block, and once staleTicks reaches the ceiling
            // live stays false.
            live = ++display->staleTicks <= liveTicks;
        }

        std::uint16_t word = 0;
        if (live && complete)
            word = processor.panelFeed().displayWords[(std::size_t) (display->index & 15)].load();
        else if (display->index == qvl::wordSlide)
            word = qvl::slideWord (display->value);
        else if (display->index == qvl::wordAutoRate)
            word = qvl::rateWord (display->value);
        else
            word = qvl::timeWord (display->value);

        if (word != display->word)
        {
            display->word = word;
            display->repaint();
        }
    }
}

// While DELAY MEMORY selects another memory than the one in force, the
// ENABLE lamp blinks until ENABLE recalls it.
void QuorvanelEditor::Content::refreshEnableKey()
{
    const int memory = processor.memoryInForce();
    // The blink counter advances on every tick, whether or not the lamp blinks.
    const bool lampOn = enableLampLit (selectedMemory(), memory, ++enableBlinkTicks);

    // The key's text and caption are rewritten only when the memory in force changes, and are
    // repainted only if something differs.
    if (memory != lastMemory)
    {
        lastMemory = memory;
        const auto caption = memoryCaption (memory);
        if (! (enableKey.lit == lampOn && enableKey.text == "ENABLE" && enableKey.caption == caption))
        {
            enableKey.lit = lampOn;
            enableKey.text = "ENABLE";
            enableKey.caption = caption;
            enableKey.repaint();
        }
    }

    // This handles blinking, since the lamp changes while the memory in force stays the same.
    if (enableKey.lit != lampOn)
    {
        enableKey.lit = lampOn;
        enableKey.repaint();
    }
}

int QuorvanelEditor::Content::selectedMemory() const
{
    return thumbwheels[delayMemoryWheel]->value;
}

void QuorvanelEditor::Content::choose()
{
    // The chooser must outlive launchAsync, so a member holds it; any earlier one is destroyed
    // here.
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> (
        "Select the PROM images (IC3 IC4 IC72-IC76, optional IC77 IC81 IC101): files, a folder or a .zip",
        juce::File(), "*", true);

    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems;

    // The SafePointer becomes null if Content is destroyed before the chooser returns.
    chooser->launchAsync (chooserFlags, [safeThis = juce::Component::SafePointer<Content> (this)] (const juce::FileChooser& fc)
    {
        if (safeThis == nullptr)
            return;

        const auto files = fc.getResults();
        // A cancelled dialog returns no files, so nothing is loaded.
        if (! files.isEmpty())
            safeThis->loadChosenFiles (files);
    });
}

void QuorvanelEditor::Content::loadChosenFiles (const juce::Array<juce::File>& files)
{
    // The loader writes its report into the string; runPromLoad turns any exception into a line of
    // that report.
    const auto report = runPromLoad ([&] (juce::String& text) { processor.loadPromFilesImpl (files, text); });
    const bool complete = promSetComplete (processor);

    const auto options = juce::MessageBoxOptions()
                             .withIconType (complete ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon)
                             .withTitle (loadReportTitle (complete))
                             .withMessage (report)
                             .withButton ("OK");
    // There is no callback, so dismissing the alert does nothing further.
    juce::AlertWindow::showAsync (options, static_cast<juce::ModalComponentManager::Callback*> (nullptr));
    // Repaints the whole panel, status line included, against the new images.
    repaint();
}

namespace qvl::panel
{
bool promSetComplete (const QuorvanelProcessor& processor)
{
    return requiredImagesPresent (processor.images());
}

juce::String runPromLoad (const std::function<void (juce::String&)>& load)
{
    juce::String report;
    try
    {
        load (report);
    }
    catch (...)
    {
        // Any text the loader wrote before throwing stays ahead of this line.
        report << "error while reading the files; PROMs unchanged\n";
    }
    return report;
}

juce::String loadReportTitle (bool complete)
{
    return complete ? "PROMs loaded" : "PROMs incomplete";
}

juce::String memoryCaption (int memory)
{
    // For example, memory 3 gives "memory 03 in use", and memory 12 gives "memory 12 in use".
    return "memory " + juce::String (memory).paddedLeft ('0', 2) + " in use";
}

bool enableLampLit (int selected, int inForce, int tick)
{
    // When the selected memory is in force, the lamp stays lit. Otherwise it alternates every
    // blinkTicks ticks; with blinkTicks 4, ticks 0–3 are lit and 4–7 dark.
    return selected == inForce || (tick / blinkTicks) % 2 == 0;
}

std::vector<CaptionLine> captionLines (juce::Rectangle<int> bounds, const juce::String& text, float height)
{
    const auto lines = juce::StringArray::fromLines (text);
    // Centres the block of lines: bounds at y 100, 40 high, with two 16-unit lines give top = 100
    // + (40 − 32) / 2 = 104. Too many lines start above the bounds.
    const float top = (float) bounds.getY() + ((float) bounds.getHeight() - height * (float) lines.size()) / 2.0f;

    std::vector<CaptionLine> laidOut;
    for (int i = 0; i < lines.size(); ++i)
        laidOut.push_back ({ lines[i], juce::Rectangle<float> ((float) bounds.getX(), top + height * (float) i,
                                                               (float) bounds.getWidth(), height).toNearestInt() });
    return laidOut;
}
} // namespace qvl::panel
