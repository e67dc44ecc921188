/*
 * Drives the processor through the reference PROM set's automatic slide, echo and reverb, and
 * measures what comes out. Each fixture's SetUp first runs ReferenceMachine::SetUp, which silences
 * every mode and tap, and then turns on one mode. A test sets further raw parameters and then
 * calls start(), which installs a fresh engine carrying them, before any block is processed. The
 * auto-slide tests read the live offset published in panelFeed after each block. The echo and
 * reverb tests find pulses and their sizes relative to arrival() with pulseNear, componentNear and
 * energyOf.
 */
#include "tests/processor/reference_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

// The reference PROM set's automatic slide, echo and reverb, through the processor.

namespace qvl
{
namespace
{
using namespace test;

//==============================================================================
class ReferenceAutoSlide : public ReferenceMachine
{
protected:
    // The base SetUp goes first so that its silencing and prepareToPlay are already in place when
    // auto-slide is switched on.
    void SetUp() override
    {
        ReferenceMachine::SetUp();
        setRaw (processor, ids::autoSlide, 1.0f);
    }

    /** The published live offset (frames) after each of a number of silent blocks. */
    std::vector<int> trace (int blocks, int blockSize)
    {
        std::vector<int> offsets;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // processBlock writes its output into the same buffer, so it is cleared every block;
            // without this, each block's output would come back as the next block's input.
            buffer.clear();
            processor.processBlock (buffer, midi);
            // Entry b is the offset at the end of block b, not a per-frame trace.
            offsets.push_back (processor.panelFeed().liveSlide.load());
        }
        return offsets;
    }
};

TEST_F (ReferenceAutoSlide, TheOffsetSweepsOverThePeakToPeakLimitOneStepPerFrameAtFullRate)
{
    // The rate of 1999 gives one step per frame, as the test name says.
    setRaw (processor, ids::autoLimit, 10.0f);  // 400 frames peak to peak: turns at -200 and +200
    setRaw (processor, ids::autoRate, 1999.0f);
    start();

    // 12 host samples at 48 kHz are 10 frames of 0.025 ms, so a block moves the offset by at most
    // 10 steps.
    const auto offsets = trace (420, 12);  // 10 frames per block, 4200 frames
    // A turn is counted whenever a nonzero step points against the last known direction, except
    // the first one, which only sets that direction. Zero steps leave the direction as it was.
    // Over 4200 frames, with a 400-frame leg between turns, this gives 10 turns.
    int turns = 0, lastDirection = 0;
    for (std::size_t b = 1; b < offsets.size(); ++b)
    {
        const int step = offsets[b] - offsets[b - 1];
        ASSERT_LE (std::abs (step), 10) << "block " << b;
        if (step != 0 && (step > 0 ? 1 : -1) != lastDirection)
        {
            turns += lastDirection != 0 ? 1 : 0;
            lastDirection = step > 0 ? 1 : -1;
        }
    }

    EXPECT_EQ (turns, 10) << "a turn every 400 frames";
    // Integer division pins the largest sampled offset to 190..199: within one block of the +200
    // turn, but never sampled exactly on it.
    EXPECT_EQ (*std::max_element (offsets.begin(), offsets.end()) / 10, 19) << "tops out within a block of +200";
    EXPECT_LE (*std::max_element (offsets.begin(), offsets.end()), 200);
    EXPECT_GE (*std::min_element (offsets.begin(), offsets.end()), -200);
    EXPECT_LE (*std::min_element (offsets.begin(), offsets.end()), -190);
}

TEST_F (ReferenceAutoSlide, ALowerRateStepsOnceEveryRateWordPlusOneFrames)
{
    setRaw (processor, ids::autoLimit, 200.0f);
    // The warm-up trace below runs 10 blocks of 480 samples, or 4000 frames. The measured trace
    // that follows is 10200 frames, which at 102 frames per step is 100 steps. The tolerance of
    // one covers a step that falls on either edge of the window.
    setRaw (processor, ids::autoRate, 1900.0f);  // rate word 101: one step every 102 frames
    start();

    trace (10, 480);
    const int before = processor.panelFeed().liveSlide.load();
    trace (51, 240);  // 10200 frames
    EXPECT_NEAR (processor.panelFeed().liveSlide.load() - before, 100, 1);
}

TEST_F (ReferenceAutoSlide, TheTapsFollowTheLiveOffsetOnlyWhileAutoSlideIsOn)
{
    setRaw (processor, ids::delayMode, 1.0f);
    setRaw (processor, ids::tapTime (1), 50.0f);
    setRaw (processor, ids::tapLevel (1), 10.0f);
    setRaw (processor, ids::autoLimit, 20.0f);
    setRaw (processor, ids::autoRate, 1900.0f);
    start();

    // Blocks of 48 samples are 40 frames, or 1 ms, so offsets holds one value per millisecond of
    // the run.
    auto buffer = impulse (62 * 48, impulseAt);
    juce::MidiBuffer midi;
    std::vector<int> offsets;
    for (int start = 0; start < buffer.getNumSamples(); start += 48)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 48);
        processor.processBlock (block, midi);
        offsets.push_back (processor.panelFeed().liveSlide.load());
    }

    const double still = arrival (50.0);
    // Taking the latency out of the expected arrival gives the host sample at which the machine
    // reads the tap. Dividing by 48 turns it into the index of the block running at that moment.
    const int offsetAtRead = offsets[(std::size_t) ((still - processor.getLatencySamples()) / 48.0)];
    ASSERT_GT (offsetAtRead, 15) << "the sweep has moved by the time the tap reads";
    // The offset is in frames, and 40 frames make one ms. The offset is subtracted from the tap
    // time, as the slide position is in the slide test of the other file.
    const double moved = arrival (50.0 - offsetAtRead / 40.0);
    // The radius of 20 keeps the window on the moved pulse and away from the unmoved arrival.
    EXPECT_NEAR (pulseNear (buffer, 0, moved, 20).position, moved, 1.5);

    setRaw (processor, ids::autoSlide, 0.0f);
    // No start() follows, so the engine stays in place and must react to auto-slide turning off
    // while it runs.
    const auto after = respond (3000);
    EXPECT_NE (processor.panelFeed().liveSlide.load(), 0) << "the offset is held";
    EXPECT_NEAR (pulseNear (after, 0, still).position, still, 0.25) << "but no longer added";
}

//==============================================================================
class ReferenceEcho : public ReferenceMachine
{
protected:
    void SetUp() override
    {
        ReferenceMachine::SetUp();
        // Each later repeat lands one period after this 30 ms echo.
        setRaw (processor, ids::echoMode, 1.0f);
        setRaw (processor, ids::echoTime, 30.0f);
    }

    /** The response long enough for the echo and three repeats. */
    juce::AudioBuffer<float> run()
    {
        start();
        // The length reaches past the first echo by four periods, enough to hold three repeats.
        return respond ((int) (arrival (30.0) + 4 * period));
    }

    /** Where echo k arrives: each repeat takes the echo time plus two frames. */
    double echoAt (int k) const { return arrival (30.0) + k * period; }

    // (30 + 0.05) ms at 48 kHz is 1442.4 samples.
    const double period = (30.0 + 2.0 * frameMs) * hostRate / 1000.0;
};

TEST_F (ReferenceEcho, OneEchoOnBothChannelsWithoutFeedback)
{
    const auto buffer = run();
    const double expected = echoAt (0);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto pulse = pulseNear (buffer, channel, expected);
        EXPECT_NEAR (pulse.position, expected, 0.25);
        // An area of 0.5 equals the impulse amplitude of respond, so the single echo has unity
        // gain.
        EXPECT_NEAR (pulse.area, 0.5, 0.01);
        const double total = energyOf (buffer, channel, 0, buffer.getNumSamples());
        // Everything outside ±80 samples of the echo must be below a millionth of the energy; a
        // repeat would break this.
        EXPECT_LT (total - energyOf (buffer, channel, (int) expected - 80, (int) expected + 81), 1e-6 * total);
    }
}

TEST_F (ReferenceEcho, FeedbackRepeatsTheEchoAndEachRepeatLosesTheFeedbackGain)
{
    setRaw (processor, ids::feedback, 5.0f);  // loop gain 1.1 x 0.5, flat across the middle of the band
    const auto buffer = run();

    for (int k = 1; k < 4; ++k)
    {
        const double spacing = pulseNear (buffer, 0, echoAt (k)).position - pulseNear (buffer, 0, echoAt (k - 1)).position;
        // The lower bound allows 0.25 samples of centroid error. The upper bound allows up to 1.2
        // samples, which is one frame at 48 kHz.
        EXPECT_GE (spacing, period - 0.25) << k;
        EXPECT_LE (spacing, period + 1.2) << k << ": the loop filters delay by less than a frame";
        // The 1 kHz components are compared, and each repeat should carry 0.55 of the one before
        // it.
        EXPECT_NEAR (componentNear (buffer, 0, echoAt (k), 1000.0) / componentNear (buffer, 0, echoAt (k - 1), 1000.0), 0.55, 0.02) << k;
    }
}

TEST_F (ReferenceEcho, TheResponseControlsShapeTheRepeats)
{
    setRaw (processor, ids::feedback, 8.0f);
    // Each call goes through run(), which calls start(), so the hf and lf values set just before
    // it are built into a new engine.
    const auto ratio = [this] (double hz)
    {
        const auto buffer = run();
        // The radius of 480 samples (10 ms) gives a window of 961 samples. At 200 Hz that spans
        // about four cycles, so the low-frequency component is resolved.
        return componentNear (buffer, 0, echoAt (1), hz, 480) / componentNear (buffer, 0, echoAt (0), hz, 480);
    };

    // Loop gain 1.1 x 0.8 times the pre-filter and the two response filters at each frequency.
    struct Case { float hf, lf; double hz, ratio; const char* what; };
    // For example, fully open at 8 kHz, the loop's 1.1 x 0.8 = 0.88 comes down to the expected
    // 0.804 through the filters.
    const Case cases[] { { 10.0f, 10.0f, 8000.0, 0.804, "open: the highs repeat" },
                         { 0.0f, 10.0f, 8000.0, 0.0094, "HF 0: the 1 kHz low-pass takes the highs" },
                         { 0.0f, 10.0f, 200.0, 0.879, "HF 0 keeps the lows" },
                         { 10.0f, 0.0f, 200.0, 0.035, "LF 0: the 1 kHz high-pass takes the lows" },
                         { 10.0f, 0.0f, 8000.0, 0.803, "LF 0 keeps the highs" } };

    for (const auto& c : cases)
    {
        setRaw (processor, ids::hfResponse, c.hf);
        setRaw (processor, ids::lfResponse, c.lf);
        // The tolerance is 10% of the expected ratio plus 0.005 absolute, so the near-zero 0.0094
        // case is not held to a 0.00094 margin.
        EXPECT_NEAR (ratio (c.hz), c.ratio, 0.1 * c.ratio + 0.005) << c.what;
    }
}

//==============================================================================
class ReferenceReverb : public ReferenceMachine
{
protected:
    void SetUp() override
    {
        ReferenceMachine::SetUp();
        setRaw (processor, ids::reverbMode, 1.0f);
    }

    juce::AudioBuffer<float> programResponse (int program, int length, float amplitude = 0.5f)
    {
        // The program is chosen before start(), so the new engine is built with it.
        setRaw (processor, ids::reverbMemory, (float) program);
        start();
        return respond (length, amplitude);
    }
};

// Gives the normalised cross-correlation at zero lag over [from, to). Samples past the end of
// either buffer count as zero, so responses of different lengths can be compared. If either side
// is silent in the range, the result is 0 rather than a division by zero.
double correlation (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB, int from, int to)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int n = from; n < to; ++n)
    {
        const double x = n < a.getNumSamples() ? a.getSample (channelA, n) : 0.0;
        const double y = n < b.getNumSamples() ? b.getSample (channelB, n) : 0.0;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

/** The gap in samples from one tap to the nearest other tap of the same output side. */
double sameSideGap (const std::array<double, 8>& taps, std::size_t step)
{
    double gap = 1.0e9;
    // Starting at step % 2 and stepping by two visits only taps of the same parity, and so the
    // same output side. The ms difference becomes samples by multiplying with 48.
    for (std::size_t other = step % 2; other < taps.size(); other += 2)
        if (other != step)
            gap = std::min (gap, std::abs (taps[other] - taps[step]) * hostRate / 1000.0);
    return gap;
}

TEST_F (ReferenceReverb, EveryProgramSoundsItsEightTapsEvenStepsLeftOddStepsRight)
{
    std::vector<juce::AudioBuffer<float>> responses;

    for (int program = 0; program < 32; ++program)
    {
        const auto taps = reverbTapsMs (referenceSet(), program);
        // The response runs 200 samples past the arrival of the latest tap.
        const auto buffer = programResponse (program, (int) arrival (*std::max_element (taps.begin(), taps.end())) + 200);
        SCOPED_TRACE ("program " + std::to_string (program));

        std::array<double, 2> inPulses {};
        for (std::size_t step = 0; step < 8; ++step)
        {
            const int channel = (int) (step % 2);
            // Half the gap to the nearest tap on the same side, capped at 72, keeps each window
            // off the neighbouring pulse.
            const int radius = (int) std::min (72.0, sameSideGap (taps, step) / 2.0);
            const auto pulse = pulseNear (buffer, channel, arrival (taps[step]), radius);
            EXPECT_NEAR (pulse.position, arrival (taps[step]), 0.3) << "step " << step;
            // Each tap has a gain of 0.25, and the impulse amplitude is 0.5.
            EXPECT_NEAR (pulse.area, 0.25 * 0.5, 0.01) << "step " << step;
            inPulses[(std::size_t) channel] += energyOf (buffer, channel, (int) arrival (taps[step]) - radius, (int) arrival (taps[step]) + radius + 1);
        }

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (inPulses[(std::size_t) channel] / energyOf (buffer, channel, 0, buffer.getNumSamples()), 1.0, 0.02)
                << "nothing but the four taps of side " << channel;
        EXPECT_LT (std::abs (correlation (buffer, 0, buffer, 1, 0, buffer.getNumSamples())), 0.05) << "left and right differ";
        responses.push_back (buffer);
    }

    // Every pair of the 32 programs is compared, averaging the left and right correlations. Each
    // pair must stay below 0.5, so no two programs sound alike.
    for (std::size_t p = 0; p < responses.size(); ++p)
        for (std::size_t q = p + 1; q < responses.size(); ++q)
        {
            const int length = std::max (responses[p].getNumSamples(), responses[q].getNumSamples());
            const double similarity = 0.5 * (correlation (responses[p], 0, responses[q], 0, 0, length)
                                             + correlation (responses[p], 1, responses[q], 1, 0, length));
            EXPECT_LT (similarity, 0.5) << "programs " << p << " and " << q;
        }
}

/** Decay time from the Schroeder integral of both channels: twice the time from -5 dB to -35 dB. */
double decaySeconds (const juce::AudioBuffer<float>& buffer)
{
    // remaining[n] is the energy of both channels from sample n to the end, built backwards. The
    // extra zero entry at the end lets the loop start from n + 1.
    std::vector<double> remaining ((std::size_t) buffer.getNumSamples() + 1, 0.0);
    for (int n = buffer.getNumSamples() - 1; n >= 0; --n)
        remaining[(std::size_t) n] = remaining[(std::size_t) n + 1] + energyOf (buffer, 0, n, n + 1) + energyOf (buffer, 1, n, n + 1);

    // Returns the first index at which the curve is at or below db relative to the total. If it
    // never gets there, it returns the last index.
    const auto firstBelow = [&remaining] (double db)
    {
        std::size_t n = 0;
        while (n + 1 < remaining.size() && 10.0 * std::log10 (remaining[n] / remaining[0]) > db)
            ++n;
        return (double) n;
    };
    // Doubling the span from -5 dB to -35 dB, which is 30 dB, extends it to a 60 dB decay, and
    // dividing by the host rate gives seconds.
    return 2.0 * (firstBelow (-35.0) - firstBelow (-5.0)) / hostRate;
}

TEST_F (ReferenceReverb, WithFeedbackTheTailDecaysLongerFromRoomsToHalls)
{
    setRaw (processor, ids::feedback, 8.0f);
    double previous = 0.0;

    // The programs are taken in an order where each decay must be longer than the one before,
    // starting from zero.
    for (int program : { 4, 12, 20, 28 })
    {
        const auto taps = reverbTapsMs (referenceSet(), program);
        const double longest = *std::max_element (taps.begin(), taps.end());
        // The response runs five times the longest tap plus 4800 samples (100 ms).
        const auto buffer = programResponse (program, (int) arrival (5.0 * longest) + 4800);
        const double decay = decaySeconds (buffer);

        EXPECT_GT (decay, previous) << "program " << program;
        // 0.003 x longest ms is three times the longest tap expressed in seconds.
        EXPECT_GT (decay, 0.003 * longest) << "program " << program << ": several passes through the loop";
        EXPECT_LT (std::abs (correlation (buffer, 0, buffer, 1, 0, buffer.getNumSamples())), 0.3) << "program " << program;
        previous = decay;
    }
    EXPECT_GT (previous, 1.0) << "the longest hall rings for more than a second";
}

TEST_F (ReferenceReverb, WithFeedbackTheTailFillsInAndFallsSmoothly)
{
    constexpr int program = 23;
    constexpr int window = 480;  // 10 ms
    const auto taps = reverbTapsMs (referenceSet(), program);
    const double longest = *std::max_element (taps.begin(), taps.end());

    setRaw (processor, ids::feedback, 8.0f);
    // Amplitude 0.9, above the default 0.5 that respond uses.
    const auto buffer = programResponse (program, (int) arrival (6.0 * longest), 0.9f);

    std::vector<double> levels;  // dB per window, from one and a half passes on
    // Windows start at one and a half times the longest tap. The 1e-30 keeps log10 away from zero
    // for silent windows.
    for (int start = (int) arrival (1.5 * longest); start + window <= buffer.getNumSamples(); start += window)
        levels.push_back (10.0 * std::log10 (energyOf (buffer, 0, start, start + window) + energyOf (buffer, 1, start, start + window) + 1e-30));

    // quiet marks the first window 30 dB below the first one; the fit below uses only the windows
    // before it.
    const auto quiet = std::find_if (levels.begin(), levels.end(), [&levels] (double db) { return db < levels.front() - 30.0; });
    ASSERT_GT (quiet - levels.begin(), 20) << "the tail lasts more than 200 ms before falling 30 dB";

    // A straight line in dB through the tail: no window is a gap or an isolated echo.
    const auto count = (double) (quiet - levels.begin());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (auto it = levels.begin(); it != quiet; ++it)
    {
        const auto x = (double) (it - levels.begin());
        sx += x; sy += *it; sxx += x * x; sxy += x * *it;
    }
    // This is the least-squares line: slope = (N Σxy − Σx Σy) / (N Σx² − (Σx)²), with offset as
    // its intercept. Each window must then lie within 6 dB of that line.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    const double offset = (sy - slope * sx) / count;

    EXPECT_LT (slope, 0.0);
    for (auto it = levels.begin(); it != quiet; ++it)
        EXPECT_NEAR (*it, offset + slope * (double) (it - levels.begin()), 6.0) << "window " << (it - levels.begin());
}
} // namespace
} // namespace qvl
