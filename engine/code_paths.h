#pragma once

#include <span>

// Code paths for the vector units a processor may have, chosen once at run time:
// a table per kind of work, fastest first, ending in a baseline that runs on any
// x86-64. Each entry has `available`, which asks the processor.

namespace qvl
{
/** The baseline's test: it runs everywhere. */
inline bool alwaysAvailable() { return true; }

/** The first path of the table that this processor runs. */
template <typename Path>
const Path& fastestAvailable (std::span<const Path> paths)
{
    for (const auto& path : paths)
        if (path.available())
            return path;

    return paths.back();
}
} // namespace qvl
