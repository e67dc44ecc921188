#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** What the audio thread publishes at the end of each processed block for the
    panel's timer to read: plain atomics, so neither side ever waits. */
struct PanelFeed
{
    std::array<std::atomic<std::uint16_t>, 16> displayWords {};
    std::atomic<float> meterDb { -120.0f };
    std::atomic<bool> overloadLit { false };
    std::atomic<int> liveSlide { 0 };  // 1/40 ms
    std::atomic<int> blockCounter { 0 };  // counts published blocks: the panel sees the audio thread run
};
