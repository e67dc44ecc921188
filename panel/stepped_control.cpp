/*
 * Binds a control to a parameter: the attachment stores the rounded value and repaints, and
 * sendInitialUpdate sets the value at once.
 */
#include "panel/stepped_control.h"

#include <cmath>

namespace qvl::panel
{
SteppedControl::SteppedControl (juce::RangedAudioParameter& p)
    : parameter (p)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v)
    {
        value = (int) std::lround (v);
        repaint();
    }, nullptr);
    attachment->sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setTitle (parameter.getName (64));
}
} // namespace qvl::panel
