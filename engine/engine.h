#pragma once

// The emulation engine: one record holding the whole state of the modelled unit
// for one PROM set, and the free functions that run it. Plain C++, no framework.
//
// Declarations are grouped by the file that implements them.

#include "engine/micro_op.h"
#include "engine/parameter_table.h"
#include "engine/prom_sockets.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qvl
{
constexpr double frameRate = 40000.0;  // machine frames per second (one 128-step pass each)

//==============================================================================
// Parameter values as the processor reads them: raw indices in parameter_table.h.

using RawParameters = std::array<float, rawParamCount>;

//==============================================================================
// Rate conversion (rate_conversion.cpp)

struct Kernel
{
    double cutoff = 0.0;      // Hz
    int zeroCrossings = 24;
    double halfWidth = 0.0;   // seconds
    int points = 8192;
    std::vector<float> table; // points + 2 values at tau = i * halfWidth / points
};

/** Allocates on cache-line boundaries, so that a row of weights starting on one
    never has a vector load straddle two lines. */
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::align_val_t line { 64 };

    CacheLineAllocator() = default;
    template <typename U> CacheLineAllocator (const CacheLineAllocator<U>&) {}

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), line)); }
    void deallocate (T* p, std::size_t) { ::operator delete (p, line); }
    bool operator== (const CacheLineAllocator&) const = default;
};

constexpr int phaseRowAlignment = 16;  // taps: a row is whole rounds of every path's partial sums
constexpr int maxPhaseRowWidth = 1024;  // taps: wider rows (very high host rates) are looked up

/** One way of computing the converters' dot products, for one kind of vector unit:
    weights times taps over a row's padded width. */
struct PhaseSumPath
{
    const char* name;
    bool (*available)();  // whether this processor runs it
    float (*dot) (const float* weights, const float* taps, int width);
    std::pair<float, float> (*dotPair) (const float* weights, const float* left, const float* right, int width);
};

/** A converter's weights for every phase of a fixed rate ratio. Output number m sits
    at input position (m - lag) * step / phases; at phase r (the position's fraction
    times phases) the taps run from the position's whole part + first[r], count[r] of
    them, each weight the kernel value times the input period as the tap-by-tap sum
    computes it. Each row is padded with zero weights to `width`. */
struct PhaseWeights
{
    std::int64_t step = 0;
    std::int64_t phases = 0;    // 0: no table for this ratio, every weight is looked up
    std::int64_t lag = 0;
    std::int64_t stepWhole = 0;     // step / phases
    std::int64_t stepFraction = 0;  // step % phases
    int width = 0;              // row stride in weights, a multiple of phaseRowAlignment
    const PhaseSumPath* path = nullptr;  // the fastest the processor runs; tests pick each
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float, CacheLineAllocator<float>> values;  // phases * width, each row on a cache line

    // The position of output number `at`, moved on by one step per output.
    std::int64_t at = 0;
    std::int64_t whole = 0;
    std::int64_t phase = 0;
};

struct InputConverter
{
    double hostRate = 0.0;
    double frameRate = qvl::frameRate;
    double timeOffset = 0.0;  // seconds
    Kernel kernel;
    std::vector<float> ring;  // twice the ring length: each input at its position and one length on
    std::int64_t written = 0;
    std::int64_t frames = 0;
    double frameNeeds = 0.0;  // the next frame's taps are in once written - 1 exceeds this
    int mask = 0;             // ring length - 1
    PhaseWeights perPhase;
};

struct OutputConverter
{
    double frameRate = qvl::frameRate;
    double hostRate = 0.0;
    double timeOffset = 0.0;  // seconds, latency / host rate
    Kernel kernel;
    std::vector<float> left, right;  // twice the ring length, as the input ring
    std::int64_t written = 0;
    std::int64_t read = 0;
    double outputNeeds = 0.0;  // the next output's taps are in once written - 1 exceeds this
    int mask = 0;
    PhaseWeights perPhase;
};

/** Modified Bessel function of order zero, by its power series. */
double besselI0 (double z);
/** Kaiser-windowed sinc low-pass value at tau seconds from its centre. */
double windowedSinc (double tau, double cutoff, double halfWidth);
/** Table lookup with linear interpolation; 0 beyond the half-width. */
float kernelAt (const Kernel& kernel, double distanceSeconds);

/** Designs both converters for a host rate; returns the latency in host samples. */
int designConverters (InputConverter& input, OutputConverter& output, double hostRate);

/** Host samples are appended a run at a time before the frames they complete run and
    their outputs are taken. A sum's taps are all in before it is taken, and whatever is
    written past them meets zero weights, so runs give the same output as single samples. */
constexpr int hostSamplesPerRun = 32;

void appendInput (InputConverter& input, float x);
bool frameAvailable (const InputConverter& input);
double takeFrameInput (InputConverter& input);
void appendOutput (OutputConverter& output, double left, double right);
std::pair<float, float> takeOutput (OutputConverter& output);

/** The next frame's input summed tap by tap, each weight looked up at its own distance, in
    input order: what takeFrameInput computes without a phase table. Takes nothing. */
float lookedUpFrameInput (const InputConverter& input);
/** The next output pair summed tap by tap, as lookedUpFrameInput; zeros while not ready. Takes nothing. */
std::pair<float, float> lookedUpOutput (const OutputConverter& output);

//==============================================================================
// Per-phase converter sums (phase_weights.cpp)

/** The taps of one output: the first one's input number and their weights, count of
    them and zeros up to width. */
struct PhaseRow
{
    std::int64_t firstTap;
    const float* weights;
    int count;
    int width;
};

/** Every path this build has, fastest first; the last runs on any processor. */
std::span<const PhaseSumPath> phaseSumPaths();
/** The fastest path this processor runs (phase_sum_paths.cpp). */
const PhaseSumPath& fastestPhaseSumPath();

/** Tabulates the weights for a kernel over inputs at inputRate, read at outputRate with
    output m at input time (m - lag) / outputRate; no table unless both rates are whole
    numbers whose ratio keeps it small. */
void designPhaseWeights (PhaseWeights& weights, const Kernel& kernel, double inputRate, double outputRate, std::int64_t lag);
/** The row of output m, or nothing without a table or when a tap falls outside [oldest, end). */
std::optional<PhaseRow> phaseRow (PhaseWeights& weights, std::int64_t m, std::int64_t oldest, std::int64_t end);
/** Output m summed by its phase row in single precision by the weights' path, over a ring
    of mask + 1 inputs stored twice over (one ring length apart); nothing as phaseRow. */
std::optional<float> phaseSum (PhaseWeights& weights, std::int64_t m, std::int64_t oldest, std::int64_t end,
                               const float* ring, int mask);
std::optional<std::pair<float, float>> phaseSums (PhaseWeights& weights, std::int64_t m, std::int64_t oldest, std::int64_t end,
                                                  const float* left, const float* right, int mask);

//==============================================================================
// Control PROM compiler (control_compiler.cpp); MicroOp in micro_op.h

struct ExecutionPlan;  // execution_plan.h

struct ControlProgram
{
    std::array<std::vector<MicroOp>, 2> ops;
    int latchStep = -1;
    int busConflicts = 0;
    std::array<std::vector<int>, 2> conflictSteps;
    std::array<int, 2> latchIndex {};
    std::array<std::array<int, 16>, 2> opCounts {};
    std::shared_ptr<const ExecutionPlan> plan;  // made from ops by the compile; without one, frames run op by op
    bool writesTimeWords = true;  // some op writes page words 0-11, the panel's times (taken so of a program not compiled)
};

/** Compiles IC72..IC76 (in that order) and plans their execution; false, with empty
    lists and no plan, unless all are 256 bytes. */
bool compileControlProms (ControlProgram& program, std::span<const PromImage, 5> images);

std::string describe (const MicroOp& op);
std::string describe (const ControlProgram& program);

//==============================================================================
// The record

struct DacQueue
{
    std::array<std::int16_t, 16> words {};
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;
};

/** Panel values as the engine uses them, converted from the raw parameters. */
struct PanelValues
{
    // The times in the order of their page words 0-11, which the panel write compares every frame.
    std::array<double, 8> tapTimeMs {};
    double slidePositionMs = 0.0;
    double autoLimitMs = 0.0;
    double autoRate = 0.0;
    double echoTimeMs = 0.0;
    bool autoSlideOn = false;
    bool delayModeOn = false;
    bool reverbModeOn = false;
    bool echoModeOn = false;
    int reverbTens = 0;
    int reverbUnits = 0;
    bool sweepEdits = false;
    std::array<float, 8> tapLevel {};  // 0..1
    std::array<int, 8> tapRoute {};    // 0 L, 1 both, 2 R
    float inputLevelDb = 0.0f;
    float feedback = 0.0f;             // 0..1
    float hfResponse = 0.0f;           // 0..1
    float lfResponse = 0.0f;           // 0..1
    float bypassLevelDb = 0.0f;
    bool footswitch = false;
    bool companderOn = false;
    float outputTrimDb = 0.0f;
};

/** Page words 0-11 as last encoded, with the panel values they came from, so that a
    frame encodes a time again only when it has moved (memory_pages.cpp). */
struct EncodedPanel
{
    std::array<double, 12> values;
    std::array<std::uint16_t, 12> words {};

    EncodedPanel() { values.fill (std::numeric_limits<double>::quiet_NaN()); }
};

/** A level's linear gain target with the dB value it came from (analogue.cpp). */
struct LevelTarget
{
    float db = std::numeric_limits<float>::quiet_NaN();
    double gain = 0.0;
};

/** The frame gains' targets as the panel showed them when a step last left every
    frame gain as it was. Smoothing has then reached its fixed point: while the panel
    shows the same targets, bit for bit, no step can move a gain, so steps are skipped.
    Whatever sets a gain or the smoothing other than by a step clears `settled`. */
struct SettledFrameGains
{
    bool settled = false;
    std::array<float, 8> tapLevel {};
    float feedback = 0.0f;
    bool footswitch = false;
};

/** One envelope follower of the compander. */
struct CompanderStage
{
    double envelope = 0.0;
    double coefficient = 0.0;
    double reference = 0.0;
    double floor = 0.0;
    double limit = 0.0;  // used by the compressor only
};

/** The 16 expanders after the held outputs, one lane each, so that a frame runs them side by side. */
struct ExpanderBank
{
    std::array<double, 16> envelope {};
    std::array<double, 16> coefficient {};
    std::array<double, 16> reference {};
    std::array<double, 16> floor {};
};

/** One way of running the expander bank over a frame's held outputs, for one kind
    of vector unit; every path gives the same bits. */
struct ExpanderPath
{
    const char* name;
    bool (*available)();  // whether this processor runs it
    void (*expand) (ExpanderBank& bank, const std::array<std::int16_t, 16>& held, std::array<double, 16>& out);
};

/** Transposed direct form II biquad. */
struct Biquad
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

struct Engine
{
    Engine();
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // PROM copies, slot order
    PromSet proms;
    ControlProgram program;

    // Memory pages: 128 pages of 16 words
    std::array<std::int16_t, 128 * 16> memoryPages {};

    // Machine inputs and registers
    int page = 0;           // BCD number of the memory in force; low 7 bits select the page
    int reverbProgram = 0;  // 0..31
    bool autoSlide = false;
    int modeSource = 0;
    int modeLatch = 0;
    std::int16_t baseCounter = 0;
    std::uint16_t addressSum = 0;
    std::int16_t counter = 0;
    std::uint16_t bus = 0;
    std::uint16_t addressOperand = 0;
    bool zeroFlag = false;
    bool slideUp = true;

    // Delay memory: 65536 frames, a 1.6384 s circular buffer
    std::array<std::int16_t, 65536> delayRam {};

    // Converters and outputs
    std::int16_t adcLatch = 0;
    double adcHold = 0.0;  // full scale +-1.0
    bool clipFlag = false;
    std::array<DacQueue, 2> dacFifo {};
    std::array<std::int16_t, 16> sampleHold {};  // DAC1 channels 0..7, then DAC2 channels 0..7
    std::array<std::int16_t, 16> outputLatches {};

    bool machineValid = false;
    int latency = 0;  // host samples

    PanelValues panel;
    EncodedPanel encodedPanel;

    // Smoothed gains and filter state
    std::array<double, 8> tapGain {};
    double feedbackGain = 0.0;
    double inputGain = 0.0;
    double bypassGain = 0.0;
    LevelTarget inputTarget, bypassTarget;
    bool hostGainsSettled = false;  // as SettledFrameGains, for the host gains and their LevelTargets
    double wetGain = 0.0;
    SettledFrameGains settledFrameGains;
    double frameSmoothing = 0.0;
    double hostSmoothing = 0.0;
    double cachedHf = 0.0;
    double cachedLf = 0.0;
    CompanderStage compressor;
    ExpanderBank expanders;
    const ExpanderPath* expanderPath;  // the fastest the processor runs; tests pick each
    Biquad lfFilter, hfFilter;
    double preFilterInput = 0.0;
    double feedbackValue = 0.0;

    // Rate converters
    InputConverter input;
    OutputConverter output;
    std::vector<float> directRing;
    int directIndex = 0;

    // Meter outputs
    float meterLevelDb = -120.0f;
    bool overloadIndicator = false;
    int slideExport = 0;
    int overloadHold = 0;
    float peak = 0.0f;
    int meterFrameCount = 0;
};

//==============================================================================
// Datapath and frame execution (datapath.cpp)

/** Page word n of the page in force. Inline: every frame reaches it several times. */
inline std::int16_t& pageWord (Engine& engine, int n)
{
    return engine.memoryPages[(std::size_t) (((engine.page & 0x7F) << 4) | (n & 15))];
}

/** The eight bytes of the selected reverb program in IC3 (high) and IC4 (low). */
struct ReverbBytes
{
    const std::uint8_t* high;
    const std::uint8_t* low;

    std::uint16_t word (int step) const { return (std::uint16_t) ((high[step & 7] << 8) | low[step & 7]); }
};

ReverbBytes reverbBytes (const PromSet& images, int program);
ReverbBytes reverbBytes (const Engine& engine);
/** Reverb PROM word for step s of the selected reverb program. */
std::uint16_t reverbWord (const Engine& engine, int step);
/** The selected reverb program's eight words, as a planned frame reads them. */
using ReverbWords = std::array<std::uint16_t, 8>;
ReverbWords reverbWords (const Engine& engine);

/** The reference interpreter: one micro-operation. */
void executeOp (Engine& engine, const MicroOp& op);
/** One frame of the compiled program through executeOp, switching halves at the latch step. */
void runOpByOp (Engine& engine);
/** One frame: by the plan when the program has one (the compile attaches it), else op by op. */
void runProgram (Engine& engine);
/** The same with the reverb program's words read before: they hold while the PROMs and the panel do. */
void runProgram (Engine& engine, const ReverbWords& reverb);
void resetMachine (Engine& engine);

//==============================================================================
// Memory pages, panel values, reverb programs (memory_pages.cpp)

/** BCD page number of a delay memory 0..79. */
int pageForMemory (int memory);
void syncParams (Engine& engine, const RawParameters& raw, int latchedMemory);
/** The panel's times into the page, then its switches latched. */
void writePanel (Engine& engine, bool initial);
/** The panel's times into the page: a word moved, or overwritten by the program, is
    written again (gliding with sweep edits, unless initial). */
void writePanelTimes (Engine& engine, bool initial);
/** Whether the page holds the words of the panel's times, as a frame's panel write
    would leave them. */
bool panelWritten (Engine& engine);
/** Auto slide, the mode source and the reverb program, from the panel's switches. */
void latchPanelSwitches (Engine& engine);
/** Reverb program 0..31 of a two-digit thumbwheel number, through IC81 when it is loaded. */
int reverbProgramFor (const PromSet& images, int tens, int units);
int reverbProgramFor (const Engine& engine, int tens, int units);

//==============================================================================
// Analogue stages (analogue.cpp)

/** Linear gain of a level in dB; exactly 0 at or below -60 dB. */
double levelTarget (double db);
/** The analogue share of design: smoothing coefficients, compander, filters. */
void designAnalogue (Engine& engine, double hostRate);
/** Every smoothed value jumps to its target; filters follow their settings. */
void refreshSmoothed (Engine& engine);
/** Whether a step would change nothing: then it returns at once, as it will until a setting moves. */
bool hostGainsResting (const Engine& engine);
bool frameGainsResting (const Engine& engine);
bool filtersResting (const Engine& engine);
void stepHostGains (Engine& engine);
void stepFrameGains (Engine& engine);
void redesignFiltersIfMoved (Engine& engine);
double converterInputStage (Engine& engine, double y);
std::pair<double, double> outputStage (Engine& engine);
void feedbackChain (Engine& engine, double left, double right);
void updateMeters (Engine& engine);

//==============================================================================
// Expander bank paths (expander_paths.cpp)

/** Every path this build has, fastest first; the last runs on any processor. */
std::span<const ExpanderPath> expanderPaths();
/** The fastest path this processor runs. */
const ExpanderPath& fastestExpanderPath();

//==============================================================================
// Block processing (block.cpp)

/** Designs the engine for a host rate; the machine and its memories keep running. */
void design (Engine& engine, double hostRate);
void runFrame (Engine& engine);
/** Processes host samples of mono input into the two output channels, direct path included. */
void processSamples (Engine& engine, const float* mono, float* left, float* right, int numSamples);
/** After a state restore: gains jump to their targets, then the page is rewritten at once. */
void applyRestoredState (Engine& engine);

//==============================================================================
// Construction and check (construction.cpp)

/** Builds a complete engine, ready to be published: images copied, program
    compiled, machine reset, designed, parameters and page written. */
void buildEngine (Engine& engine, const PromSet& images, double hostRate,
                  const RawParameters& raw, int latchedMemory);
bool checkSequence (const ControlProgram& program);
} // namespace qvl
