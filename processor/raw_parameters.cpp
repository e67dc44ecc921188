/*
 * Maps an index into the engine's raw parameter array to its parameter ID. The three per-tap
 * ranges come first, each numbered from 1, followed by the remaining single parameters in a fixed
 * table.
 */
#include "raw_parameters.h"

#include "engine.h"
#include "parameter_ids.h"

namespace qvl
{
juce::String rawParameterId (int rawIndex)
{
    if (rawIndex < rawTapLevel1)
        return ids::tapTime (rawIndex - rawTapTime1 + 1);
    if (rawIndex < rawTapOutput1)
        return ids::tapLevel (rawIndex - rawTapLevel1 + 1);
    if (rawIndex < rawEchoTime)
        return ids::tapOutput (rawIndex - rawTapOutput1 + 1);

    static const juce::String* const others[] {
        &ids::echoTime, &ids::slidePosition, &ids::autoSlide, &ids::autoLimit, &ids::autoRate,
        &ids::delayMode, &ids::reverbMode, &ids::echoMode, &ids::reverbMemory, &ids::inputLevel,
        &ids::feedback, &ids::hfResponse, &ids::lfResponse, &ids::bypassLevel, &ids::bypass,
        &ids::compander, &ids::timeEdits, &ids::outputTrim
    };
    // Keeps the table's length equal to the number of indices from rawEchoTime on.
    static_assert (std::size (others) == rawParamCount - rawEchoTime);
    return *others[rawIndex - rawEchoTime];
}
} // namespace qvl
