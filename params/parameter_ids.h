#pragma once

#include <juce_core/juce_core.h>

// Parameter IDs, shared by the layout, the processor, the state, the memory
// bank and the panel. Tap IDs are composed from the tap number 1..8.
namespace qvl::ids
{
inline const juce::String echoTime { "/Quorvanel/Echo/Time" };
inline const juce::String slidePosition { "/Quorvanel/Slide/Position" };
inline const juce::String autoSlide { "/Quorvanel/Slide/Auto" };
inline const juce::String autoLimit { "/Quorvanel/Slide/Auto_Limit" };
inline const juce::String autoRate { "/Quorvanel/Slide/Auto_Rate" };
inline const juce::String delayMode { "/Quorvanel/Mode/Delay" };
inline const juce::String reverbMode { "/Quorvanel/Mode/Reverb" };
inline const juce::String echoMode { "/Quorvanel/Mode/Echo" };
inline const juce::String reverbMemory { "/Quorvanel/Reverb/Memory" };
inline const juce::String delayMemory { "/Quorvanel/Delay/Memory" };
inline const juce::String inputLevel { "/Quorvanel/Front/Input_Level" };
inline const juce::String feedback { "/Quorvanel/Front/Feedback" };
inline const juce::String hfResponse { "/Quorvanel/Front/HF_Response" };
inline const juce::String lfResponse { "/Quorvanel/Front/LF_Response" };
inline const juce::String bypassLevel { "/Quorvanel/Front/Bypass_Level" };
inline const juce::String bypass { "/Quorvanel/Front/Bypass" };
inline const juce::String compander { "/Quorvanel/Plugin/Compander" };
inline const juce::String timeEdits { "/Quorvanel/Plugin/Time_Edits" };
inline const juce::String outputTrim { "/Quorvanel/Plugin/Output_Trim" };

inline juce::String tapTime (int tap)   { return "/Quorvanel/Tap" + juce::String (tap) + "/Time"; }
inline juce::String tapLevel (int tap)  { return "/Quorvanel/Tap" + juce::String (tap) + "/Level"; }
inline juce::String tapOutput (int tap) { return "/Quorvanel/Tap" + juce::String (tap) + "/Output"; }
} // namespace qvl::ids
