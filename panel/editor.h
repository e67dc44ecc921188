#pragma once

#include "look_and_feel.h"
#include "processor.h"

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

    class Content;
    Content& getContent() { return *content; }

private:
    void timerCallback() override;

    QuorvanelProcessor& processor;
    qvl::LookAndFeel lookAndFeel;
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvanelEditor)
};
