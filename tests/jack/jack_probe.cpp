/*
 * Chooses one of four jobs from the first argument and the argument count in main. For measure, it
 * opens two JACK clients that share one Probe. The source's process callback loops seeded noise
 * into the named client's two inputs and into the sink's reference port. The sink's callback
 * records that reference beside the client's first output, while the main thread polls the atomic
 * counters. It then searches lags for the best cross-correlation. The other three jobs build a
 * QuorvanelProcessor offline and print its latency, a base64 state block, or what a settings
 * file's block restores.
 */
#include "params/parameter_ids.h"
#include "processor/processor.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

// The JACK test's helper: an external JACK client that plays a signal into the
// standalone program and records what comes back, and the processor's own
// answers the test compares with (its latency, a state block to start from,
// the state a settings file holds).
//
//   jack_probe measure CLIENT SECONDS    delay, level and correlation of CLIENT's output
//   jack_probe latency RATE              the latency the processor reports at RATE
//   jack_probe state                     a state block: memory 7 in force, Feedback 3.5
//   jack_probe read-state SETTINGS       memory in force and Feedback of the saved "filterState"

namespace
{
// Peak level of the noise: each played sample is uniform between -0.3 and 0.3.
constexpr float probeLevel = 0.3f;
// Largest lag searched, exclusive. It is also the first index of every sum, so reference[n - lag]
// never reads before index 0.
constexpr int longestLag = 4096;

/** Two clients, so the graph runs source, program, sink within one cycle. */
struct Probe
{
    jack_client_t* source = nullptr;
    jack_client_t* sink = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* ref = nullptr;
    jack_port_t* wet = nullptr;
    // played is a 65536-sample loop. reference and returned are written at the same index, so
    // sample n of each belongs to the same JACK cycle.
    std::vector<float> played, reference, returned;
    // Written on the JACK process threads and read by the main thread. playedCount only grows, and
    // playSource takes it modulo played.size().
    std::atomic<std::size_t> playedCount { 0 }, recordedCount { 0 };
};

// Continues the loop where the last cycle stopped. With index 65530 and 256 frames, it writes loop
// samples 65530..65535 and then 0..249.
int playSource (jack_nframes_t frames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (probe.out, frames));
    auto index = probe.playedCount.load();
    for (jack_nframes_t i = 0; i < frames; ++i, ++index)
        out[i] = probe.played[index % probe.played.size()];
    probe.playedCount = index;
    return 0;
}

// Copies both ports side by side until the buffers hold the requested length. After that every
// cycle returns at once and leaves the count unchanged.
int recordSink (jack_nframes_t frames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    const auto* ref = static_cast<const float*> (jack_port_get_buffer (probe.ref, frames));
    const auto* wet = static_cast<const float*> (jack_port_get_buffer (probe.wet, frames));
    auto index = probe.recordedCount.load();
    for (jack_nframes_t i = 0; i < frames && index < probe.reference.size(); ++i, ++index)
    {
        probe.reference[index] = ref[i];
        probe.returned[index] = wet[i];
    }
    probe.recordedCount = index;
    return 0;
}

// An already existing connection (EEXIST) counts as success, so a run against ports that are
// already wired does not fail.
bool connect (jack_client_t* client, const juce::String& from, const juce::String& to)
{
    const int result = jack_connect (client, from.toRawUTF8(), to.toRawUTF8());
    if (result != 0 && result != EEXIST)
        std::fprintf (stderr, "cannot connect %s to %s\n", from.toRawUTF8(), to.toRawUTF8());
    return result == 0 || result == EEXIST;
}

// Returns 2 without a server, 1 when wiring fails or fewer than half the samples arrive, and 0
// after printing delay, rms and correlation.
int measure (const juce::String& client, double seconds)
{
    Probe probe;
    // JackNoStartServer makes the open fail rather than launch a server, which leads to the "no
    // JACK server" exit.
    probe.source = jack_client_open ("qvl_probe_source", JackNoStartServer, nullptr);
    probe.sink = jack_client_open ("qvl_probe_sink", JackNoStartServer, nullptr);
    if (probe.source == nullptr || probe.sink == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 2;
    }

    const double rate = jack_get_sample_rate (probe.source);
    // Samples to record: 2 seconds at 48000 Hz gives 96000.
    const auto length = (std::size_t) (seconds * rate);
    // A fixed seed makes every run play the same noise.
    juce::Random random (1);
    probe.played.resize (65536);
    for (auto& x : probe.played)
        x = probeLevel * (random.nextFloat() * 2.0f - 1.0f);
    probe.reference.assign (length, 0.0f);
    probe.returned.assign (length, 0.0f);

    probe.out = jack_port_register (probe.source, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.ref = jack_port_register (probe.sink, "ref", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    probe.wet = jack_port_register (probe.sink, "wet", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (probe.source, playSource, &probe);
    jack_set_process_callback (probe.sink, recordSink, &probe);
    jack_activate (probe.source);
    jack_activate (probe.sink);

    // The noise reaches both program inputs and the sink's ref port in the same cycle, so ref is
    // the signal the program received; only out_1 is recorded. The && chain stops at the first
    // failed connection.
    const bool connected = connect (probe.source, "qvl_probe_source:out", client + ":in_1")
                        && connect (probe.source, "qvl_probe_source:out", client + ":in_2")
                        && connect (probe.source, "qvl_probe_source:out", "qvl_probe_sink:ref")
                        && connect (probe.sink, client + ":out_1", "qvl_probe_sink:wet");

    // Let the connections settle, then record afresh.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    // Restarting at 0 makes recordSink overwrite whatever arrived while the connections were
    // settling.
    probe.recordedCount = 0;
    // Gives up after three times the length plus five seconds, so a stalled graph cannot hang the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds * 3 + 5);
    while (probe.recordedCount.load() < length && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    // Closing both clients stops the callbacks before the buffers are read below.
    jack_client_close (probe.sink);
    jack_client_close (probe.source);
    const auto recorded = probe.recordedCount.load();
    if (! connected || recorded < length / 2)
    {
        std::fprintf (stderr, "recorded %zu of %zu samples\n", recorded, length);
        return 1;
    }

    // The lag where the returned signal matches the reference best.
    double refEnergy = 0.0, wetEnergy = 0.0;
    // Both energies cover the same window, from longestLag up to the recorded count, that the lag
    // sums use.
    for (std::size_t n = longestLag; n < recorded; ++n)
    {
        refEnergy += (double) probe.reference[n] * probe.reference[n];
        wetEnergy += (double) probe.returned[n] * probe.returned[n];
    }

    // Stays -1 when no lag gives a positive sum, for example when the program returns silence.
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag < longestLag; ++lag)
    {
        double sum = 0.0;
        for (std::size_t n = longestLag; n < recorded; ++n)
            sum += (double) probe.reference[n - (std::size_t) lag] * probe.returned[n];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    // Number of samples in the summing window; it is the divisor for the rms.
    const auto count = (double) (recorded - longestLag);
    // Normalised so a scaled copy delayed by bestLag gives about 1. It is 0 when either side is
    // silent, which avoids dividing by zero.
    const double correlation = refEnergy > 0.0 && wetEnergy > 0.0 ? best / std::sqrt (refEnergy * wetEnergy) : 0.0;
    std::printf ("delay %d rms %.4f correlation %.4f\n", bestLag, std::sqrt (wetEnergy / count), correlation);
    return 0;
}

int latency (double rate)
{
    // Keeps JUCE initialised while the processor below exists.
    const juce::ScopedJuceInitialiser_GUI juce;
    QuorvanelProcessor processor;
    // Prepares at the requested rate with a 256-sample block, so the printed latency is the one
    // reported after preparing at that rate.
    processor.prepareToPlay (rate, 256);
    std::printf ("%d\n", processor.getLatencySamples());
    return 0;
}

int state()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuorvanelProcessor processor;
    auto* feedback = processor.parameterTree().getParameter (qvl::ids::feedback);
    // setValueNotifyingHost takes a normalised value, so the plain 3.5 is converted through the
    // parameter's range first.
    feedback->setValueNotifyingHost (feedback->convertTo0to1 (3.5f));
    auto* selector = processor.parameterTree().getParameter (qvl::ids::delayMemory);
    selector->setValueNotifyingHost (selector->convertTo0to1 (7.0f));
    // Called after the selector is set, so memory 7 is the one in force in the saved block.
    processor.recallMemory();

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Base64 turns the binary block into text for the caller.
    std::printf ("%s\n", block.toBase64Encoding().toRawUTF8());
    return 0;
}

int readState (const juce::File& settings)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto xml = juce::parseXML (settings);
    // The block is the "val" attribute of the child element whose "name" is filterState.
    auto* value = xml != nullptr ? xml->getChildByAttribute ("name", "filterState") : nullptr;
    juce::MemoryBlock block;
    // Fails on an unparsable file, a missing element, or a val that is not valid base64.
    if (value == nullptr || ! block.fromBase64Encoding (value->getStringAttribute ("val")))
    {
        std::printf ("no filterState\n");
        return 1;
    }

    QuorvanelProcessor processor;
    // restoreState reports whether the bytes were accepted as a state block.
    if (! processor.restoreState (block.getData(), (int) block.getSize()))
    {
        std::printf ("filterState is not a state block\n");
        return 1;
    }
    std::printf ("latchedMemory %d feedback %.2f\n", processor.memoryInForce(),
                 processor.parameterTree().getRawParameterValue (qvl::ids::feedback)->load());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Drops the program name. With no arguments, juce::StringArray's operator[] returns an empty
    // string, so every test below fails and the usage line is printed.
    const juce::StringArray args (argv + 1, argc - 1);
    if (args[0] == "measure" && args.size() == 3)
        return measure (args[1], args[2].getDoubleValue());
    if (args[0] == "latency" && args.size() == 2)
        return latency (args[1].getDoubleValue());
    if (args[0] == "state" && args.size() == 1)
        return state();
    if (args[0] == "read-state" && args.size() == 2)
        return readState (juce::File (args[1]));

    std::fprintf (stderr, "usage: jack_probe measure CLIENT SECONDS | latency RATE | state | read-state SETTINGS\n");
    return 2;
}
