#pragma once

// The unit's ten PROM sockets. The row index is the socket slot, which is also
// the index into every image list of the program; slot order is not socket
// number order (control PROMs first, then the reverb pair, then IC81 before IC77).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvl
{
struct PromSocket
{
    int number;         // IC number on the board
    const char* label;  // shown in reports and the status line
    std::size_t size;   // image size in bytes (8-bit words)
    bool required;
};

constexpr int socketCount = 10;
constexpr int requiredSocketCount = 7;  // slots 0..6

constexpr std::array<PromSocket, socketCount> promSockets { {
    { 72, "IC72 control", 256, true },
    { 73, "IC73 control", 256, true },
    { 74, "IC74 control", 256, true },
    { 75, "IC75 control", 256, true },
    { 76, "IC76 control", 256, true },
    { 3, "IC3 reverb (high)", 256, true },
    { 4, "IC4 reverb (low)", 256, true },
    { 81, "IC81 BCD->binary", 32, false },
    { 77, "IC77 display", 8192, false },
    { 101, "IC101 rate display", 4096, false },
} };

enum SocketSlot : int
{
    slotIC72 = 0, slotIC73, slotIC74, slotIC75, slotIC76, slotIC3, slotIC4, slotIC81, slotIC77, slotIC101
};

using PromImage = std::vector<std::uint8_t>;
using PromSet = std::array<PromImage, socketCount>;

/** Slot of a socket number, or nothing for a number that is not on the board. */
constexpr std::optional<int> slotForSocket (int socketNumber)
{
    for (int slot = 0; slot < socketCount; ++slot)
        if (promSockets[(std::size_t) slot].number == socketNumber)
            return slot;
    return std::nullopt;
}

/** An image counts only when its length equals its socket's size exactly. */
inline bool imagePresent (const PromSet& images, int slot)
{
    return images[(std::size_t) slot].size() == promSockets[(std::size_t) slot].size;
}

inline bool requiredImagesPresent (const PromSet& images)
{
    for (int slot = 0; slot < requiredSocketCount; ++slot)
        if (! imagePresent (images, slot))
            return false;
    return true;
}

/** Settings key of a slot: "promIC" followed by the socket number. */
inline std::string settingsKey (int slot)
{
    return "promIC" + std::to_string (promSockets[(std::size_t) slot].number);
}

inline constexpr const char* acceptedSocketList = "IC3 IC4 IC72-IC76 IC77 IC81 IC101";
} // namespace qvl
