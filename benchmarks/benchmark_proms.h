#pragma once

#include "engine/engine.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string>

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

/** The images of a folder holding IC72.bin ... IC101.bin; a missing file leaves its slot empty. */
inline PromSet promSetFromFolder (const std::string& folder)
{
    PromSet set;
    for (int slot = 0; slot < socketCount; ++slot)
    {
        std::ifstream file (folder + "/IC" + std::to_string (promSockets[(size_t) slot].number) + ".bin", std::ios::binary);
        set[(size_t) slot].assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    }
    return set;
}

/** The project's reference set, as the build assembles it. */
inline PromSet referencePromSet()
{
    return promSetFromFolder (QVL_REFERENCE_PROMS_DIR);
}
} // namespace qvl::bench
