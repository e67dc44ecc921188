#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A small LV2 host on lilv, the library most Linux hosts read plug-ins with:
// it reads a bundle's description as they do, instantiates the plug-in with
// the features it requires, exchanges patch messages on its control ports and
// saves and restores its state.

namespace qvl::test
{
class UridMap
{
public:
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<UridMap*> (self)->unmap (urid); } };

private:
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** One patch property of the plug-in as the bundle describes it. */
struct PropertyDescription
{
    std::string uri, symbol, label, range, unit;
    std::optional<double> minimum, maximum, defaultValue;
    std::map<double, std::string> scalePoints;  // value -> label
};

/** A lilv world that knows the LV2 core vocabulary (for plug-in classes) and the given bundles only. */
class Lv2World
{
public:
    explicit Lv2World (const std::vector<std::string>& bundleFolders);
    ~Lv2World();

    const LilvPlugin* plugin (const std::string& uri) const;
    std::vector<PropertyDescription> writableProperties (const LilvPlugin*) const;
    /** The presets of a plug-in, by URI, with their labels. */
    std::map<std::string, std::string> presets (const LilvPlugin*) const;
    bool isA (const std::string& subject, const std::string& classUri) const;
    /** A preset's state, as a host loads it to apply it; free it with lilv_state_free. */
    LilvState* presetState (const std::string& presetUri);

    LilvWorld* world;
    UridMap urids;

private:
    std::filesystem::path pathFolder;
    std::string text (const LilvNode* subject, const char* predicate) const;
    std::optional<double> number (const LilvNode* subject, const char* predicate) const;
};

/** A running instance: audio ports on silence, control ports on their defaults, the
    control atom ports carrying patch messages both ways. */
class Lv2Instance
{
public:
    Lv2Instance (Lv2World&, const LilvPlugin*, double sampleRate, uint32_t blockSize);
    ~Lv2Instance();

    /** Queues a patch:Set of a property for the next run. */
    void setProperty (const std::string& propertyUri, float value);
    /** Runs one block; returns the values the plug-in sent as patch:Set, by property URI. */
    std::map<std::string, double> run();
    /** How many times the plug-in has told the host that its state changed (state:StateChanged). */
    int stateChanges() const { return stateChangedMessages; }

    LilvState* saveState();
    void restoreState (const LilvState*);

    /** The plug-in's own handle, which a UI with instance access works on. */
    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }

private:
    struct AtomBuffer
    {
        std::vector<uint64_t> words = std::vector<uint64_t> (8192);  // 64 KiB, 8-byte aligned
        void* data() { return words.data(); }
        uint32_t bytes() const { return (uint32_t) (words.size() * sizeof (uint64_t)); }
    };

    void writeInputSequence();
    std::map<std::string, double> readOutputSequence();
    const LV2_Feature* const* features() const { return featureList.data(); }

    Lv2World& host;
    const LilvPlugin* plugin;
    uint32_t blockSize;
    LilvInstance* instance = nullptr;

    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    AtomBuffer controlIn, controlOut;
    std::vector<std::pair<std::string, float>> pendingSets;
    int stateChangedMessages = 0;

    struct Options;
    std::unique_ptr<Options> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> featureList;
};
} // namespace qvl::test
