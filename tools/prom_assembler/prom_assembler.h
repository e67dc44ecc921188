#pragma once

// The PROM assembler: turns a microprogram source (one line per step and half,
// plus reverb programs and the lookup tables) into the unit's ten PROM images.
// Plain C++, no framework; the build runs it to make the reference set.
//
// Declarations are grouped by the file that implements them.

#include "engine/prom_sockets.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qvl
{
constexpr int stepsPerHalf = 128;
constexpr int reverbProgramCount = 32;
constexpr int reverbTapsPerProgram = 8;

enum class BusSource { none, page, reverb, counter };
enum class OperandSource { none, base, counter };
enum class CountKind { none, load, loadIfZero, down, slide, hold };
enum class AddKind { none, always, autoSlide };  // autoSlide: gated by operand bit 2
enum class RamAccess { none, read, write };

/** The operations one source line asks for at one step. */
struct StepFields
{
    int line = 0;  // source line, for messages
    bool convert = false;
    BusSource bus = BusSource::none;
    int busWord = 0;                       // page word 0..15 or reverb step 0..7
    OperandSource operand = OperandSource::none;
    bool addressClear = false;
    AddKind add = AddKind::none;
    bool zeroTest = false;
    bool limitCompare = false;
    int pageWrite = -1;                    // page word, -1 for none
    int latchWrite = -1;                   // output latch, -1 for none
    RamAccess ram = RamAccess::none;
    int ramDac = 0;                        // 0 no DAC, 1 DAC1, 2 DAC2
    std::array<int, 2> window { -1, -1 };  // demultiplexer channel per DAC, -1 for none
    CountKind count = CountKind::none;
    bool modeLatch = false;
    int nibble = 0;                        // IC75 operand nibble, resolved by the parser
};

using HalfSteps = std::array<std::optional<StepFields>, stepsPerHalf>;

/** Reverb tap delays in ms, in step order. */
using ReverbProgram = std::array<double, reverbTapsPerProgram>;

struct MicroprogramSource
{
    std::array<HalfSteps, 2> halves;
    std::array<std::optional<ReverbProgram>, reverbProgramCount> reverb;
    std::array<int, reverbProgramCount> reverbLines {};
    bool bcdTable = false;      // IC81
    bool displayTable = false;  // IC77
    bool rateTable = false;     // IC101
};

struct SourceError
{
    int line;  // 0 when the error belongs to the source as a whole
    std::string message;
};

//==============================================================================
// Source parser (source_parser.cpp)

/** Reads a source text; every problem found is appended to errors. */
MicroprogramSource parseMicroprogram (const std::string& text, std::vector<SourceError>& errors);

//==============================================================================
// Control images (control_images.cpp)

/** Encodes the steps into IC72..IC76. Edge-triggered lines rest between
    requests; a request on the step right after another of the same line is an
    error, because the line could not return to rest in between. */
std::array<PromImage, 5> encodeControlImages (const MicroprogramSource& source, std::vector<SourceError>& errors);

//==============================================================================
// Reverb and lookup tables (lookup_tables.cpp)

/** IC3 (high bytes) and IC4 (low bytes); programs not defined stay blank (0xFF). */
std::pair<PromImage, PromImage> encodeReverbImages (const MicroprogramSource& source);

/** IC81: the BCD reverb number shifted right by one bit, converted to binary. */
PromImage bcdToBinaryTable();
/** IC77: four 2048-entry digit tables, time digits in the low nibbles, slide digits in the high ones. */
PromImage displayDigitTable();
/** IC101: the rate display's two 2048-entry tables of BCD digit pairs. */
PromImage rateDigitTable();

//==============================================================================
// Whole set (prom_assembler.cpp)

struct AssemblyResult
{
    PromSet images;  // slots of absent optional tables stay empty
    std::vector<SourceError> errors;

    bool ok() const { return errors.empty(); }
};

AssemblyResult assembleMicroprogram (const std::string& text);

/** "name:line: message" lines, one per error. */
std::string formatErrors (const std::vector<SourceError>& errors, const std::string& sourceName);

/** Writes every non-empty image as IC<n>.bin into folder (created if needed);
    returns false with a message when a file cannot be written. */
bool writePromSet (const PromSet& images, const std::string& folder, std::string& message);
} // namespace qvl
