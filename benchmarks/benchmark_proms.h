#pragma once

#include "engine.h"

#include <random>

namespace qvl::bench
{
/** Dense control images: every control line toggles at random, so nearly every
    operation kind runs on most steps, more than a real sequence asks for. */
inline PromSet densePromSet()
{
    std::mt19937 random (1234);
    PromSet set;
    for (int slot = 0; slot < requiredSocketCount; ++slot)
    {
        set[(size_t) slot].resize (256);
        for (auto& byte : set[(size_t) slot])
            byte = (std::uint8_t) random();
    }
    return set;
}
} // namespace qvl::bench
