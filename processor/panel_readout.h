#pragma once

#include "engine/prom_sockets.h"

#include <juce_core/juce_core.h>

/** What the panel's displays read of the processor, on the message thread:
    parameter values, the slide the audio thread publishes, and the PROM images
    (the display PROMs decode the time displays, the reverb PROMs the tap strip). */
class PanelReadout
{
public:
    virtual ~PanelReadout() = default;

    /** A parameter's value in its units. */
    virtual float rawValue (const juce::String& parameterId) const = 0;
    /** The automatic slide in force, in 1/40 ms. */
    virtual int liveSlideFrames() const = 0;
    virtual const qvl::PromSet& images() const = 0;
};
