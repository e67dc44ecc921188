/*
 * Reads plug-in descriptions through a lilv world and drives one plug-in instance block by block.
 * Lv2World links the given bundles into a private LV2 path folder and loads it. It then answers
 * queries about plug-ins, writable patch properties, presets and types, and its UridMap provides
 * the map and unmap features that each instance shares. Lv2Instance instantiates with those
 * features and buffer-size options, connects its audio, atom and control ports to buffers it owns,
 * and activates. Each run forges the queued patch:Set messages into the input atom port, runs one
 * block, and then parses patch:Set and state:StateChanged objects from the output port.
 */
#include "tests/host/lilv_host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace qvl::test
{
namespace
{
// Owns one LilvNode and frees it on destruction. Copying is deleted so the node is freed exactly
// once.
struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

// Node can be neither copied nor moved, so returning it by value relies on C++17's guaranteed
// elision of the prvalue.
Node uri (LilvWorld* world, const char* text) { return Node (lilv_new_uri (world, text)); }

constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
} // namespace

// Identifiers start at 1 because LV2 reserves URID 0. The first URI mapped gets 1 and is stored at
// uris[0]. Mapping the same text again finds the existing entry and returns 1 without growing the
// table.
LV2_URID UridMap::map (const char* text)
{
    const auto [entry, added] = ids.try_emplace (text, (LV2_URID) uris.size() + 1);
    if (added)
        uris.emplace_back (text);
    return entry->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // Zero and any identifier never handed out give nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

Lv2World::Lv2World (const std::vector<std::string>& bundleFolders)
    : world (lilv_world_new())
{
    // lilv learns the plug-in classes only when it discovers bundles on its
    // path, so the path is a folder of links to the given bundles alone.
    char folder[] = "/tmp/quorvanel-lv2-path-XXXXXX";
    // The folder name must be unique because removing it in the destructor also removes the links.
    if (mkdtemp (folder) == nullptr)
        throw std::runtime_error ("no temporary folder");
    pathFolder = folder;
    for (const auto& bundle : bundleFolders)
    {
        // A folder given with a trailing slash, such as "build/x.lv2/", normalizes to a path with
        // an empty filename. Taking its parent names the link "x.lv2" instead of leaving the link
        // unnamed. Two bundles with the same folder name make create_directory_symlink throw.
        auto target = std::filesystem::absolute (bundle).lexically_normal();
        if (! target.has_filename())
            target = target.parent_path();
        std::filesystem::create_directory_symlink (target, pathFolder / target.filename());
    }

    LilvNode* path = lilv_new_string (world, folder);
    // The path option must be set before lilv_world_load_all, which is the call that discovers the
    // bundles.
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_node_free (path);
    lilv_world_load_all (world);
}

Lv2World::~Lv2World()
{
    lilv_world_free (world);
    // remove_all deletes the links themselves, not the bundles they point to.
    std::filesystem::remove_all (pathFolder);
}

const LilvPlugin* Lv2World::plugin (const std::string& pluginUri) const
{
    const auto node = uri (world, pluginUri.c_str());
    const LilvPlugin* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node.node);
    if (found != nullptr)
        lilv_world_load_resource (world, node.node);  // the description beyond the manifest
    return found;
}

std::string Lv2World::text (const LilvNode* subject, const char* predicate) const
{
    const auto p = uri (world, predicate);
    const Node value (lilv_world_get (world, subject, p.node, nullptr));
    // Only the first matching object is read; a missing one gives an empty string.
    return value.node == nullptr ? std::string() : lilv_node_as_string (value.node);
}

std::optional<double> Lv2World::number (const LilvNode* subject, const char* predicate) const
{
    const auto p = uri (world, predicate);
    const Node value (lilv_world_get (world, subject, p.node, nullptr));
    // A literal that is neither float nor int, such as a string, counts as absent rather than
    // converting to zero.
    if (value.node == nullptr || ! (lilv_node_is_float (value.node) || lilv_node_is_int (value.node)))
        return std::nullopt;
    return lilv_node_as_float (value.node);
}

// Reads every object of patch:writable on the plug-in, together with each one's symbol, label,
// range, unit and numeric bounds, from data that plugin() loaded.
std::vector<PropertyDescription> Lv2World::writableProperties (const LilvPlugin* plugin) const
{
    const auto writable = uri (world, LV2_PATCH__writable);
    const auto scalePoint = uri (world, LV2_CORE__scalePoint);
    LilvNodes* properties = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.node, nullptr);

    std::vector<PropertyDescription> result;
    LILV_FOREACH (nodes, i, properties)
    {
        const LilvNode* property = lilv_nodes_get (properties, i);
        PropertyDescription d;
        d.uri = lilv_node_as_uri (property);
        d.symbol = text (property, LV2_CORE__symbol);
        d.label = text (property, rdfsLabel);
        d.range = text (property, rdfsRange);
        d.unit = text (property, LV2_UNITS__unit);
        d.minimum = number (property, LV2_CORE__minimum);
        d.maximum = number (property, LV2_CORE__maximum);
        d.defaultValue = number (property, LV2_CORE__default);

        LilvNodes* points = lilv_world_find_nodes (world, property, scalePoint.node, nullptr);
        LILV_FOREACH (nodes, j, points)
        {
            const LilvNode* point = lilv_nodes_get (points, j);
            // Scale points without a numeric rdf:value are skipped. Two points with the same value
            // keep the label that comes last.
            if (const auto value = number (point, rdfValue))
                d.scalePoints[*value] = text (point, rdfsLabel);
        }
        lilv_nodes_free (points);
        result.push_back (d);
    }
    lilv_nodes_free (properties);
    return result;
}

std::map<std::string, std::string> Lv2World::presets (const LilvPlugin* plugin) const
{
    const auto presetClass = uri (world, LV2_PRESETS__Preset);
    const auto label = uri (world, rdfsLabel);
    std::map<std::string, std::string> result;
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.node);
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        // Preset labels live in the preset's own data, so each preset is loaded before its label
        // is read. A preset without a label maps to an empty string.
        lilv_world_load_resource (world, preset);
        const Node title (lilv_world_get (world, preset, label.node, nullptr));
        result[lilv_node_as_uri (preset)] = title.node == nullptr ? "" : lilv_node_as_string (title.node);
    }
    lilv_nodes_free (related);
    return result;
}

bool Lv2World::isA (const std::string& subject, const std::string& classUri) const
{
    const auto s = uri (world, subject.c_str());
    const auto type = uri (world, rdfType);
    const auto c = uri (world, classUri.c_str());
    // True only if the type triple is present in the data loaded so far.
    return lilv_world_ask (world, s.node, type.node, c.node);
}

LilvState* Lv2World::presetState (const std::string& presetUri)
{
    const auto preset = uri (world, presetUri.c_str());
    // Loading the preset first brings its port values and properties into the world, where
    // lilv_state_new_from_world reads them. The caller frees the result.
    lilv_world_load_resource (world, preset.node);
    return lilv_state_new_from_world (world, &urids.mapFeature, preset.node);
}

// The options list points into this struct. Keeping the struct on the heap gives those values a
// fixed address for the life of the instance.
struct Lv2Instance::Options
{
    int32_t minBlock = 1, maxBlock, sequenceSize;
    std::vector<LV2_Options_Option> list;
};

Lv2Instance::Lv2Instance (Lv2World& world, const LilvPlugin* p, double sampleRate, uint32_t block)
    : host (world), plugin (p), blockSize (block), options (std::make_unique<Options>())
{
    auto& urids = host.urids;
    options->maxBlock = (int32_t) blockSize;
    // 8192 eight-byte words give the plug-in a sequence size of 65536 bytes.
    options->sequenceSize = (int32_t) controlOut.bytes();
    const LV2_URID intType = urids.map (LV2_ATOM__Int);
    // The entry with key 0 and a null value terminates the option array, as the options extension
    // requires.
    options->list = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &options->minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &options->maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &options->sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Pointers into featureStorage are taken only after the vector is fully built, and it is never
    // resized afterwards, so they stay valid. The null pointer appended after them terminates the
    // list that lilv passes on.
    featureStorage = { { LV2_URID__map, &urids.mapFeature },
                       { LV2_URID__unmap, &urids.unmapFeature },
                       { LV2_OPTIONS__options, options->list.data() },
                       { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
    for (auto& feature : featureStorage)
        featureList.push_back (&feature);
    featureList.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    const auto audioPort = uri (host.world, LV2_CORE__AudioPort);
    const auto controlPort = uri (host.world, LV2_CORE__ControlPort);
    const auto atomPort = uri (host.world, LV2_ATOM__AtomPort);
    const auto inputPort = uri (host.world, LV2_CORE__InputPort);

    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    // The controls vector is sized before any port is connected, so the addresses handed to the
    // plug-in never move.
    controls.assign (ports, 0.0f);
    for (uint32_t index = 0; index < ports; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
        const bool input = lilv_port_is_a (plugin, port, inputPort.node);
        if (lilv_port_is_a (plugin, port, audioPort.node))
            lilv_instance_connect_port (instance, index, audio.emplace_back (blockSize, 0.0f).data());
        else if (lilv_port_is_a (plugin, port, atomPort.node))
            lilv_instance_connect_port (instance, index, input ? controlIn.data() : controlOut.data());
        else if (lilv_port_is_a (plugin, port, controlPort.node))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            // A control port without a default starts at 0.
            controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, index, &controls[index]);
        }
    }
    // Activation comes after every supported port is connected.
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    // The plug-in is deactivated before it is freed.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void Lv2Instance::setProperty (const std::string& propertyUri, float value)
{
    // Nothing reaches the plug-in until the next run forges the queue.
    pendingSets.emplace_back (propertyUri, value);
}

void Lv2Instance::writeInputSequence()
{
    auto& urids = host.urids;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, static_cast<uint8_t*> (controlIn.data()), controlIn.bytes());

    LV2_Atom_Forge_Frame sequence;
    // Each event sits at frame 0 of the block, in the order it was queued.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [property, value] : pendingSets)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (property.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    // The queue is emptied, so each set is sent in one block only.
    pendingSets.clear();

    // The plug-in writes its messages into the output port's whole capacity.
    auto* out = static_cast<LV2_Atom*> (controlOut.data());
    out->type = urids.map (LV2_ATOM__Chunk);
    // With 65536 bytes of capacity and an 8-byte atom header, the plug-in sees a 65528-byte chunk
    // it may fill.
    out->size = controlOut.bytes() - (uint32_t) sizeof (LV2_Atom);
}

std::map<std::string, double> Lv2Instance::readOutputSequence()
{
    auto& urids = host.urids;
    const LV2_URID set = urids.map (LV2_PATCH__Set), propertyKey = urids.map (LV2_PATCH__property), valueKey = urids.map (LV2_PATCH__value);
    const LV2_URID object = urids.map (LV2_ATOM__Object), uridType = urids.map (LV2_ATOM__URID);
    const LV2_URID stateChanged = urids.map (LV2_STATE__StateChanged);
    const LV2_URID floatType = urids.map (LV2_ATOM__Float), doubleType = urids.map (LV2_ATOM__Double), intType = urids.map (LV2_ATOM__Int);

    std::map<std::string, double> sent;
    const auto* sequence = static_cast<const LV2_Atom_Sequence*> (controlOut.data());
    // If the plug-in wrote nothing, the buffer still holds the chunk written before the run, and
    // no values are returned.
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return sent;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != object)
            continue;
        const LV2_URID objectType = reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype;
        // StateChanged notices are counted across all runs, not per block.
        stateChangedMessages += objectType == stateChanged ? 1 : 0;
        if (objectType != set)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&event->body), propertyKey, &property, valueKey, &value, 0);
        // Only a patch:Set whose property is a URID, and whose value is a float, double or int, is
        // kept. A later Set of the same property in a block overwrites an earlier one.
        if (property == nullptr || value == nullptr || property->type != uridType)
            continue;

        const char* name = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (value->type == floatType)
            sent[name] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        else if (value->type == doubleType)
            sent[name] = reinterpret_cast<const LV2_Atom_Double*> (value)->body;
        else if (value->type == intType)
            sent[name] = reinterpret_cast<const LV2_Atom_Int*> (value)->body;
    }
    return sent;
}

std::map<std::string, double> Lv2Instance::run()
{
    // The input must be written before the run, and the output can be read only after it.
    writeInputSequence();
    lilv_instance_run (instance, blockSize);
    return readOutputSequence();
}

LilvState* Lv2Instance::saveState()
{
    // No directories are given, so only plain, portable values can be saved. The caller owns the
    // returned state.
    return lilv_state_new_from_instance (plugin, instance, &host.urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());
}

void Lv2Instance::restoreState (const LilvState* state)
{
    // No port-value callback is passed, so only the properties given to the plug-in's state
    // interface are restored; the control buffers keep their values.
    lilv_state_restore (state, instance, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());
}
} // namespace qvl::test
