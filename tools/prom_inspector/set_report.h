#pragma once

// The text quorvanel-inspect prints for a PROM set: images, status line,
// compiled control program, sequence check and reverb programs.

#include "engine/prom_sockets.h"

#include <array>
#include <string>

namespace qvl
{
/** Where each slot's image came from; empty for a slot without one. */
using ImageNames = std::array<std::string, socketCount>;

std::string imageTable (const PromSet& images, const ImageNames& names);
/** The compiled program, one line per step that does more than hold the bus. */
std::string programListing (const PromSet& images);
/** checkSequence's verdict and the counts it judges, per half. */
std::string sequenceReport (const PromSet& images);
/** Tap delays of the 32 reverb programs, and the program each reverb memory selects. */
std::string reverbReport (const PromSet& images);
} // namespace qvl
