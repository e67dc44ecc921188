#pragma once

#include "panel/look_and_feel.h"
#include "processor/processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The front panel window: a 1180 x 660 panel scaled uniformly to the window,
    refreshed from the processor every 33 ms. */
class QuorvanelEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    explicit QuorvanelEditor (QuorvanelProcessor&);
    ~QuorvanelEditor() override;

    void resized() override;

    /** Sizes the window for a panel width in pixels, keeping the panel's
        proportions and the size limits. */
    void setPanelWidth (int width);

    /** The width of the panel at a scale: 1003 pixels at 1. */
    static int widthForScale (double scale);

    class Content;
    Content& getContent() { return *content; }

private:
    void timerCallback() override;

    QuorvanelProcessor& processor;
    qvl::LookAndFeel lookAndFeel;
    juce::SharedResourcePointer<qvl::DefaultLookAndFeel> defaultLookAndFeel;
    std::unique_ptr<Content> content;
    juce::TooltipWindow tooltipWindow { this, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvanelEditor)
};
