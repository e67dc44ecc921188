#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pointer acceleration shared by the displays and the knobs: a slow drag moves
// exactly as far as the pointer, a fast one covers more ground.
namespace qvl::panel
{
/** Multiplier for a drag moving at the given speed (panel units per ms): 1 up
    to half a unit per ms, then rising steadily to 10. */
float dragGain (float unitsPerMs);

/** Follows one vertical drag; each move returns how far it counts, in panel
    units, upwards positive: the distance moved times the gain of its speed. */
class DragSpeed
{
public:
    void begin (const juce::MouseEvent&);

    /** With accelerate false the move counts as far as it went. */
    float move (const juce::MouseEvent&, bool accelerate);

private:
    float lastY = 0.0f;
    juce::Time lastTime;
};
} // namespace qvl::panel
