/*
 * Models the analogue stages around the engine's memory at frameRate: a compressor on the input,
 * expanders or a fixed scaling on the held outputs, tap and mode mixing into left and right, and a
 * filtered, clamped feedback signal added to the next input. designAnalogue resets the state and
 * the smoothing constants, and refreshSmoothed jumps gains straight to the panel. stepHostGains
 * and stepFrameGains move gains one pole at a time towards the panel, and they return early once a
 * step changes no bits until a panel value moves. Filters are redesigned only when a response
 * moves by more than 1e-6.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qvl
{
namespace
{
// The level the compressor scales its envelope to, and the envelope's starting value.
constexpr double companderReference = 0.14;
constexpr double companderFloor = 0.0014;       // reference - 40 dB
constexpr double compressorLimit = 2.0;
constexpr double feedbackLimit = 4.0;
// feedbackGain is this times panel.feedback.
constexpr double maxFeedbackGain = 1.1;
constexpr double butterworthDivisor = 1.41421356;  // 2Q with Q = 1/sqrt 2
constexpr double maxLowPassHz = 19600.0;
constexpr int meterPeriodFrames = 400;          // 10 ms

CompanderStage restingCompander()
{
    // One-pole coefficient with a time constant of 400 frames; each frame the envelope closes
    // about 0.0025 of its gap.
    const double tenMs = 1.0 - std::exp (-1.0 / 400.0);
    return { companderReference, tenMs, companderReference, companderFloor, compressorLimit };
}

struct Corner
{
    double c, alpha;
};

// cos and alpha of the corner's angular frequency per frame. Both filters use the second-order
// Butterworth formulas normalised by 1 + alpha, so a0 is 1 and is not stored.
Corner cornerAt (double hz)
{
    const double omega = 2.0 * std::numbers::pi * hz / frameRate;
    return { std::cos (omega), std::sin (omega) / butterworthDivisor };
}

void designHighPass (Biquad& f, double hz)
{
    const auto [c, alpha] = cornerAt (hz);
    f.b0 = (1.0 + c) / 2.0 / (1.0 + alpha);
    f.b1 = -(1.0 + c) / (1.0 + alpha);
    f.b2 = f.b0;
    f.a1 = -2.0 * c / (1.0 + alpha);
    f.a2 = (1.0 - alpha) / (1.0 + alpha);
}

void designLowPass (Biquad& f, double hz)
{
    // Above this limit the fixed design is kept. The panel's 1 to 16 kHz range never reaches it;
    // only an hf above about 1.07 does.
    if (hz > maxLowPassHz)
    {
        f.b0 = f.b2 = 0.9565432254886402;  // the 19600 Hz design
        f.b1 = 1.9130864509772805;
        f.a1 = 1.911197067289735;
        f.a2 = 0.9149758346648258;
        return;
    }

    const auto [c, alpha] = cornerAt (hz);
    f.b0 = (1.0 - c) / 2.0 / (1.0 + alpha);
    f.b1 = (1.0 - c) / (1.0 + alpha);
    f.b2 = f.b0;
    f.a1 = -2.0 * c / (1.0 + alpha);
    f.a2 = (1.0 - alpha) / (1.0 + alpha);
}

// Transposed direct form II: s1 and s2 carry the state, and a1 and a2 are subtracted because they
// are stored with the denominator's sign.
double runBiquad (Biquad& f, double x)
{
    const double y = f.b0 * x + f.s1;
    f.s1 = f.b1 * x - f.a1 * y + f.s2;
    f.s2 = f.b2 * x - f.a2 * y;
    return y;
}

// E.g. target 1, current 0 and coefficient 0.99 give 0.01.
double smoothed (double target, double current, double coefficient)
{
    return target * (1.0 - coefficient) + coefficient * current;
}

// Smoothing is skipped only where it would give the same bits, so values are compared as bits.
template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

// The power only runs when the level has moved; NaN never compares equal.
double cachedTarget (LevelTarget& target, float db)
{
    if (target.db != db)
    {
        target.db = db;
        target.gain = levelTarget (db);
    }

    return target.gain;
}

// Kept out of line: most frames skip it, and the check before it stays small.
[[gnu::noinline]] void redesignMovedFilters (Engine& engine)
{
    const double lf = engine.panel.lfResponse;
    const double hf = engine.panel.hfResponse;

    // Each filter is redesigned only when its own control moved, and its cache takes the value
    // used, so a drift under 1e-6 keeps the old design.
    if (std::abs (lf - engine.cachedLf) > 1e-6)
    {
        // lf = 0.5 gives 1000*0.02^0.5, about 141 Hz.
        designHighPass (engine.lfFilter, 1000.0 * std::pow (0.02, lf));  // 1000 Hz down to 20 Hz
        engine.cachedLf = lf;
    }

    if (std::abs (hf - engine.cachedHf) > 1e-6)
    {
        // hf = 0.5 gives 1000*16^0.5 = 4000 Hz.
        designLowPass (engine.hfFilter, 1000.0 * std::pow (16.0, hf));   // 1 kHz up to 16 kHz
        engine.cachedHf = hf;
    }
}

void heldOutputs (Engine& engine, std::array<double, 16>& out)
{
    // With the compander off the held values are scaled by a fixed 1/2048; with it on, the
    // expander path maps all 16 in one call.
    if (! engine.panel.companderOn)
    {
        for (std::size_t i = 0; i < 16; ++i)
            out[i] = engine.sampleHold[i] / 2048.0;
        return;
    }

    engine.expanderPath->expand (engine.expanders, engine.sampleHold, out);
}

void addTaps (const Engine& engine, const std::array<double, 16>& out, double& left, double& right)
{
    for (int k = 0; k < 8; ++k)
    {
        // Route 0 sends the tap to the left only, route 2 to the right only, and any other value
        // to both.
        const double t = engine.tapGain[(std::size_t) k] * out[(std::size_t) k];
        const int route = engine.panel.tapRoute[(std::size_t) k];

        if (route != 2)
            left += t;

        if (route != 0)
            right += t;
    }
}
} // namespace

double levelTarget (double db)
{
    // At or below -60 dB the gain is exactly 0; -6 dB gives about 0.501 and 0 dB gives 1.
    return db > -60.0 ? std::pow (10.0, db / 20.0) : 0.0;
}

void designAnalogue (Engine& engine, double hostRate)
{
    engine.frameSmoothing = std::exp (-1.0 / 600.0);             // 15 ms at the frame rate
    // Per host sample: at 48000 Hz the time constant is 720 samples, so both kinds of gain settle
    // over 15 ms.
    engine.hostSmoothing = std::exp (-1.0 / (0.015 * hostRate));
    // Clearing both settled flags makes the next step calls smooth again.
    engine.hostGainsSettled = false;
    engine.settledFrameGains.settled = false;
    engine.compressor = restingCompander();
    const auto resting = restingCompander();
    engine.expanders.envelope.fill (resting.envelope);
    engine.expanders.coefficient.fill (resting.coefficient);
    engine.expanders.reference.fill (resting.reference);
    engine.expanders.floor.fill (resting.floor);
    // Filter and feedback state are zeroed so that no signal from before the reset is fed back.
    engine.lfFilter.s1 = engine.lfFilter.s2 = 0.0;
    engine.hfFilter.s1 = engine.hfFilter.s2 = 0.0;
    engine.preFilterInput = 0.0;
    engine.feedbackValue = 0.0;
    // Caches of -1 force both filters to be designed in the call below, unless a response lies
    // within 1e-6 of -1.
    engine.cachedHf = -1.0;
    engine.cachedLf = -1.0;
    redesignFiltersIfMoved (engine);
}

void refreshSmoothed (Engine& engine)
{
    const auto& panel = engine.panel;

    for (std::size_t k = 0; k < 8; ++k)
        engine.tapGain[k] = (double) panel.tapLevel[k] * panel.tapLevel[k];

    engine.feedbackGain = maxFeedbackGain * panel.feedback;
    engine.inputGain = levelTarget (panel.inputLevelDb);
    engine.bypassGain = levelTarget (panel.bypassLevelDb);
    // A set footswitch mutes the wet path.
    engine.wetGain = panel.footswitch ? 0.0 : 1.0;
    engine.hostGainsSettled = false;
    engine.settledFrameGains.settled = false;
    redesignFiltersIfMoved (engine);
}

// Once a step leaves both gains as they were, later steps towards the same levels
// would too: they are skipped until a level moves.
bool hostGainsResting (const Engine& engine)
{
    return engine.hostGainsSettled && sameBits (engine.inputTarget.db, engine.panel.inputLevelDb)
           && sameBits (engine.bypassTarget.db, engine.panel.bypassLevelDb);
}

void stepHostGains (Engine& engine)
{
    if (hostGainsResting (engine))
        return;

    const auto& panel = engine.panel;
    const double a = engine.hostSmoothing;
    // cachedTarget stores the dB value that hostGainsResting compares on the next call.
    const double input = smoothed (cachedTarget (engine.inputTarget, panel.inputLevelDb), engine.inputGain, a);
    const double bypass = smoothed (cachedTarget (engine.bypassTarget, panel.bypassLevelDb), engine.bypassGain, a);
    // Judged before the new values are stored: the gains rest only after a step that left both
    // unchanged in every bit.
    engine.hostGainsSettled = sameBits (input, engine.inputGain) && sameBits (bypass, engine.bypassGain);
    engine.inputGain = input;
    engine.bypassGain = bypass;
}

bool frameGainsResting (const Engine& engine)
{
    const auto& panel = engine.panel;
    const auto& last = engine.settledFrameGains;
    // Resting needs a step that changed nothing, and a panel identical bit for bit to the one that
    // step used.
    return last.settled && sameBits (last.tapLevel, panel.tapLevel) && sameBits (last.feedback, panel.feedback)
           && last.footswitch == panel.footswitch;
}

void stepFrameGains (Engine& engine)
{
    if (frameGainsResting (engine))
        return;

    const auto& panel = engine.panel;
    auto& last = engine.settledFrameGains;

    const double a = engine.frameSmoothing;
    const double b = 1.0 - a;
    std::array<double, 8> taps;

    for (std::size_t k = 0; k < 8; ++k)
        taps[k] = b * ((double) panel.tapLevel[k] * panel.tapLevel[k]) + a * engine.tapGain[k];

    const double feedback = b * maxFeedbackGain * panel.feedback + a * engine.feedbackGain;
    // Wet moves towards 0 with the footswitch set, and towards 1 otherwise.
    const double wet = a * engine.wetGain + (panel.footswitch ? 0.0 : b);

    // Records whether this step changed any bit, together with the panel values it aimed at,
    // before the gains are overwritten.
    last = { sameBits (taps, engine.tapGain) && sameBits (feedback, engine.feedbackGain) && sameBits (wet, engine.wetGain),
             panel.tapLevel, panel.feedback, panel.footswitch };
    engine.tapGain = taps;
    engine.feedbackGain = feedback;
    engine.wetGain = wet;
}

bool filtersResting (const Engine& engine)
{
    const auto& panel = engine.panel;
    // Written negated, so a NaN response makes both comparisons false and the filters count as
    // resting.
    return ! (std::abs (panel.lfResponse - engine.cachedLf) > 1e-6 || std::abs (panel.hfResponse - engine.cachedHf) > 1e-6);
}

void redesignFiltersIfMoved (Engine& engine)
{
    if (! filtersResting (engine))
        redesignMovedFilters (engine);
}

double converterInputStage (Engine& engine, double y)
{
    // The feedback that the previous frame's feedbackChain computed joins the input here.
    double v = y + engine.feedbackValue;

    if (engine.panel.companderOn)
    {
        auto& c = engine.compressor;
        // Gain is the reference over the envelope, which is floored so that quiet input gains at
        // most 100 times. E.g. an envelope of 0.28 halves the signal, and the result is then
        // clamped to plus or minus 2.
        v = std::clamp (v * c.reference / std::max (c.envelope, c.floor), -c.limit, c.limit);
        c.envelope += (std::abs (v) - c.envelope) * c.coefficient;  // follows its own output: 2:1
    }

    // Holds the largest stage output since updateMeters last halved it; with the compander off it
    // sees the raw sum.
    engine.peak = std::max (engine.peak, (float) std::abs (v));
    return v;
}

std::pair<double, double> outputStage (Engine& engine)
{
    alignas (16) std::array<double, 16> out;
    heldOutputs (engine, out);

    double left = 0.0, right = 0.0;

    if (engine.panel.delayModeOn)
        addTaps (engine, out, left, right);

    // Echo takes precedence over reverb when both are on, while taps are added independently of
    // either.
    if (engine.panel.echoModeOn)
    {
        left += out[15];
        right += out[15];
    }
    else if (engine.panel.reverbModeOn)
    {
        // Reverb averages the even outputs 8 to 14 on the left and the odd outputs 9 to 15 on the
        // right.
        left += (out[8] + out[10] + out[12] + out[14]) * 0.25;
        right += (out[9] + out[11] + out[13] + out[15]) * 0.25;
    }

    return { left, right };
}

void feedbackChain (Engine& engine, double left, double right)
{
    // A mono sum feeds the fixed blend with the previous input, then the LF high-pass and the HF
    // low-pass.
    const double x = (left + right) * 0.5;
    const double p = 0.8633 * x + 0.1367 * engine.preFilterInput;  // fixed RC pre-filter
    engine.preFilterInput = x;

    const double y1 = runBiquad (engine.lfFilter, p);
    const double y2 = runBiquad (engine.hfFilter, y1);
    // The result, clamped to plus or minus 4, is what converterInputStage adds on the next frame.
    engine.feedbackValue = std::clamp (y2 * engine.feedbackGain, -feedbackLimit, feedbackLimit);
}

void updateMeters (Engine& engine)
{
    // Every 400 frames the meter shows the peak in dB, or -120 when the peak is at most 1e-6. The
    // peak is then halved rather than cleared, so it decays across periods; a peak of 0.5 reads
    // about -6.02 dB.
    if (++engine.meterFrameCount >= meterPeriodFrames)
    {
        engine.meterLevelDb = engine.peak > 1e-6 ? (float) (20.0 * std::log10 (engine.peak)) : -120.0f;
        engine.meterFrameCount = 0;
        engine.peak *= 0.5f;
    }

    // The indicator stays on while the hold count is positive, and the count drops by one per
    // frame down to zero.
    if (engine.overloadHold > 0)
        --engine.overloadHold;

    engine.overloadIndicator = engine.overloadHold > 0;
    engine.slideExport = pageWord (engine, 14);
}
} // namespace qvl
