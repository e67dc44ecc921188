#include "panel/drag_speed.h"

namespace qvl::panel
{
namespace
{
constexpr float gainFreeSpeed = 0.5f;  // panel units per ms
constexpr float gainSlope = 4.0f;      // per unit per ms beyond that
constexpr float maximumGain = 10.0f;

// Motion events can share a timestamp; a move is taken to last at least one
// frame of a 125 Hz pointer.
constexpr double shortestMoveMs = 8.0;
} // namespace

float dragGain (float unitsPerMs)
{
    return juce::jlimit (1.0f, maximumGain, 1.0f + gainSlope * (unitsPerMs - gainFreeSpeed));
}

void DragSpeed::begin (const juce::MouseEvent& e)
{
    lastY = e.position.y;
    lastTime = e.eventTime;
}

float DragSpeed::move (const juce::MouseEvent& e, bool accelerate)
{
    const float moved = lastY - e.position.y;
    const double ms = juce::jmax (shortestMoveMs, (double) (e.eventTime - lastTime).inMilliseconds());
    lastY = e.position.y;
    lastTime = e.eventTime;
    return accelerate ? moved * dragGain (std::abs (moved) / (float) ms) : moved;
}
} // namespace qvl::panel
