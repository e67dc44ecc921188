#pragma once

// A small LV2 host for the peer benchmark: one plug-in instance at its default
// control values, stereo in and out, run block by block. Only what the reverbs
// measured here ask of a host is provided: URID mapping, a worker that runs its
// jobs at once, and the block-length and rate options.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvl::peers
{
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    LV2_URID_Map* feature() { return &handle; }

private:
    std::unordered_map<std::string, LV2_URID> ids;
    LV2_URID_Map handle;
};

/** The LV2 world: every installed plug-in, found once. */
class Lv2World
{
public:
    Lv2World();
    ~Lv2World();
    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

    /** The installed plug-in with this URI, or null. */
    const LilvPlugin* find (const std::string& uri) const;
    LilvWorld* get() const { return world; }

private:
    LilvWorld* world;
};

class Lv2Instance
{
public:
    /** Instantiates and activates; throws std::runtime_error when the plug-in cannot run here. */
    Lv2Instance (const Lv2World& world, const LilvPlugin* plugin, double rate, int blockSize);
    ~Lv2Instance();
    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    float* input (int channel) { return audioIn[(std::size_t) channel].data(); }
    /** Runs one block; returns the CPU seconds of this thread spent inside run(). */
    double run();

private:
    void connectPorts (const Lv2World& world, const LilvPlugin* plugin);

    int blockSize;
    UridMap urids;
    std::vector<LV2_Options_Option> options;
    std::int32_t minBlock = 1, maxBlock, nominalBlock;
    float sampleRate;
    LV2_Worker_Schedule schedule {};
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    std::vector<std::vector<std::uint8_t>> atomBuffers;
    std::vector<bool> atomIsOutput;
};
} // namespace qvl::peers
