/*
 * Hosts one LV2 plug-in through lilv so its processing time can be measured. Lv2World loads every
 * installed plug-in bundle, and find looks one up by URI. Lv2Instance builds the URID map, the
 * block-length and sample-rate options and a worker schedule feature, then instantiates the
 * plug-in, connects its ports and activates it. run() rewrites each atom buffer's header and
 * returns the thread CPU time spent inside lilv_instance_run. The schedule feature points at one
 * file-level ImmediateWorker that each constructor overwrites, so jobs are served synchronously
 * and reach the most recently built instance.
 */
#include "benchmarks/peers/lv2_host.h"

#include <ctime>
#include <stdexcept>

namespace qvl::peers
{
namespace
{
// Uses the per-thread CPU clock, so time this thread spends preempted or blocked is not counted.
// The timespec's seconds and nanoseconds are folded into one double.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// The worker's jobs run at once, in the calling thread, with their responses.
struct ImmediateWorker
{
    // Set by the Lv2Instance constructor once instantiation succeeds; null until then.
    LilvInstance* instance = nullptr;
    // The plug-in's worker interface, taken from its extension data; null when the plug-in offers
    // none, which scheduleNow reports as an error.
    const LV2_Worker_Interface* worker = nullptr;
};

// Passes a job's response straight to work_response inside the same call stack, so every response
// arrives before work() returns.
LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data)
{
    auto* self = static_cast<ImmediateWorker*> (handle);
    return self->worker->work_response (lilv_instance_get_handle (self->instance), size, data);
}

// Runs the job at once instead of queueing it, with respond as the callback and this worker as its
// handle.
LV2_Worker_Status scheduleNow (LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data)
{
    auto* self = static_cast<ImmediateWorker*> (handle);
    if (self->worker == nullptr)
        return LV2_WORKER_ERR_UNKNOWN;
    return self->worker->work (lilv_instance_get_handle (self->instance), respond, self, size, data);
}

ImmediateWorker immediateWorker;  // one instance runs at a time in this program

// Bytes in each atom port buffer; run() tells output ports they may write this much minus the atom
// header.
constexpr std::size_t atomCapacity = 8192;
} // namespace

// The map callback is a captureless lambda that recovers the UridMap from the handle, so the
// object must not move once feature() has been handed out.
UridMap::UridMap()
{
    handle.handle = this;
    handle.map = [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); };
}

// Each new URI gets the next id counting from 1, so 0 is never returned, and try_emplace leaves an
// existing entry alone. E.g. three distinct URIs map to 1, 2 and 3, and mapping the first again
// gives 1.
LV2_URID UridMap::map (const char* uri)
{
    const auto [entry, added] = ids.try_emplace (uri, (LV2_URID) ids.size() + 1);
    return entry->second;
}

Lv2World::Lv2World() : world (lilv_world_new())
{
    lilv_world_load_all (world);
}

Lv2World::~Lv2World()
{
    lilv_world_free (world);
}

// The temporary URI node is freed before returning; the plug-in pointer stays owned by the world.
const LilvPlugin* Lv2World::find (const std::string& uri) const
{
    LilvNode* node = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

Lv2Instance::Lv2Instance (const Lv2World& world, const LilvPlugin* plugin, double rate, int block)
    : blockSize (block), maxBlock (block), nominalBlock (block), sampleRate ((float) rate)
{
    const LV2_URID intType = urids.map (LV2_ATOM__Int);
    // The option entries point at members of this object, so it must stay in place for the
    // instance's life; the all-zero entry ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    schedule = { &immediateWorker, scheduleNow };
    featureStore = {
        { LV2_URID__map, urids.feature() },
        { LV2_OPTIONS__options, options.data() },
        { LV2_WORKER__schedule, &schedule },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };
    // features holds pointers into featureStore, which is never resized afterwards, so they stay
    // valid; the trailing null ends the array as LV2 requires.
    for (auto& feature : featureStore)
        features.push_back (&feature);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, rate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("cannot instantiate " + std::string (lilv_node_as_uri (lilv_plugin_get_uri (plugin))));

    // The worker can only be aimed at the instance once it exists, because work calls need its
    // handle.
    immediateWorker = { instance, static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface)) };
    connectPorts (world, plugin);
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    // Deactivates before freeing, which is the LV2 order for an activated instance.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Audio ports in order become channels 0 and 1; control inputs take their
// defaults; atom inputs get an empty sequence, atom outputs room to write.
void Lv2Instance::connectPorts (const Lv2World& world, const LilvPlugin* plugin)
{
    LilvWorld* w = world.get();
    LilvNode* audioClass = lilv_new_uri (w, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (w, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (w, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (w, LV2_CORE__InputPort);

    const std::uint32_t ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (ports, 0.0f);
    // lilv writes each port's default here, or NaN where the plug-in gives none; the minimum and
    // maximum are not requested.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    // Sized once to the port count before any address is taken, so the control pointers connected
    // below stay valid.
    controls.assign (ports, 0.0f);
    atomBuffers.reserve (ports);

    for (std::uint32_t index = 0; index < ports; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& channels = isInput ? audioIn : audioOut;
            channels.emplace_back ((std::size_t) blockSize, 0.0f);
            lilv_instance_connect_port (instance, index, channels.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // Only NaN compares unequal to itself, so real defaults are kept and missing ones
            // become zero.
            controls[index] = defaults[index] == defaults[index] ? defaults[index] : 0.0f;  // NaN: no default
            lilv_instance_connect_port (instance, index, &controls[index]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            // atomIsOutput grows in step with atomBuffers, so run() can tell which header each
            // buffer needs.
            atomBuffers.emplace_back (atomCapacity, 0);
            atomIsOutput.push_back (! isInput);
            lilv_instance_connect_port (instance, index, atomBuffers.back().data());
        }
    }

    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);

    // Checked after every port is connected. A plug-in with more than two channels per side
    // passes, and its extra inputs stay at zero.
    if (audioIn.size() < 2 || audioOut.size() < 2)
        throw std::runtime_error ("not a stereo plug-in");
}

double Lv2Instance::run()
{
    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence);
    const LV2_URID chunkType = urids.map (LV2_ATOM__Chunk);

    // Headers are rewritten before every run because the plug-in may have consumed the inputs or
    // filled the outputs. Inputs become an empty sequence whose size is just the body; outputs
    // become a chunk announcing the free capacity.
    for (std::size_t i = 0; i < atomBuffers.size(); ++i)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers[i].data());
        sequence->atom.type = atomIsOutput[i] ? chunkType : sequenceType;
        sequence->atom.size = atomIsOutput[i] ? (std::uint32_t) (atomCapacity - sizeof (LV2_Atom)) : (std::uint32_t) sizeof (LV2_Atom_Sequence_Body);
        sequence->body = { 0, 0 };
    }

    // Only the run call is timed; the header setup and the caller's sample copying fall outside
    // it.
    const double start = threadSeconds();
    lilv_instance_run (instance, (std::uint32_t) blockSize);
    return threadSeconds() - start;
}
} // namespace qvl::peers
