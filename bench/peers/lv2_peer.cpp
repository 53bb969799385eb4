/*
 * Loads LV2 plug-ins through lilv and connects them to a fixed-size host. Lv2Host owns the lilv
 * world, a URID map and unmap, and the null-terminated options and feature lists given to every
 * instance. Lv2Peer::Make finds a plug-in by URI, rejects it if it needs a feature that Gives does
 * not report, instantiates it and connects every port to storage the peer owns. Settings are
 * checked and applied only after all ports are connected, and the instance is activated last. The
 * peer's plugin pointer comes from the host's world, which the host destructor frees, so a host
 * must outlive its peers.
 */
#include "bench/peers/lv2_peer.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Room for the events a plug-in may write per block; these peers write none or a few.
constexpr std::int32_t kSequenceBytes = 8192;

// Owns one lilv node and frees it on destruction; copying is deleted so no node is freed twice.
// The conversion lets a Node be passed straight to lilv calls.
class Node {
public:
    explicit Node(LilvNode* made) : node(made) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    operator const LilvNode*() const { return node; }

private:
    LilvNode* node;
};

// Gives an empty string for a null node, so absent symbols or names become "" rather than a null
// pointer passed to std::string.
std::string Text(const LilvNode* node) { return node ? lilv_node_as_string(node) : std::string(); }

}  // namespace

Lv2Host::Lv2Host(double sampleRate, int blockFrames)
    : world(lilv_world_new()), rate(sampleRate), block(blockFrames), rateOption(static_cast<float>(sampleRate)),
      blockOption(blockFrames), sequenceSizeOption(kSequenceBytes)
{
    // Every installed plug-in's description is loaded once here, so later lookups by URI search
    // the whole system.
    lilv_world_load_all(world);
    // The handle is this host, so the static callbacks reach Map and uris; the host therefore must
    // not be copied or moved once instances hold these structures.
    mapData = {this, &Lv2Host::MapCallback};
    unmapData = {this, &Lv2Host::UnmapCallback};

    const LV2_URID intType = Map(LV2_ATOM__Int);
    const auto option = [&](const char* key, std::uint32_t size, LV2_URID type, const void* value) {
        options.push_back({LV2_OPTIONS_INSTANCE, 0, Map(key), size, type, value});
    };
    // Every block is exactly blockFrames long, so the least and the most are the same.
    option(LV2_BUF_SIZE__minBlockLength, sizeof blockOption, intType, &blockOption);
    option(LV2_BUF_SIZE__maxBlockLength, sizeof blockOption, intType, &blockOption);
    option(LV2_BUF_SIZE__nominalBlockLength, sizeof blockOption, intType, &blockOption);
    option(LV2_BUF_SIZE__sequenceSize, sizeof sequenceSizeOption, intType, &sequenceSizeOption);
    option(LV2_PARAMETERS__sampleRate, sizeof rateOption, Map(LV2_ATOM__Float), &rateOption);
    // The all-zero entry ends the options array. Features point at options.data(), so options must
    // not grow after this.
    options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

    // featureList points into features, so features must stay unchanged for the host's life.
    features = {{LV2_URID__map, &mapData},
                {LV2_URID__unmap, &unmapData},
                {LV2_OPTIONS__options, options.data()},
                {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
    for (const auto& feature : features)
        featureList.push_back(&feature);
    // LV2 feature arrays end with a null pointer.
    featureList.push_back(nullptr);
}

Lv2Host::~Lv2Host() { lilv_world_free(world); }

LV2_URID Lv2Host::Map(const char* uri)
{
    // IDs start at 1 because 0 means "no URID" in LV2, and uris[id - 1] keeps the URI for each ID.
    // For example, the first URI mapped gets 1, a second gets 2, and mapping the first again
    // returns 1 without adding anything.
    const auto [it, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (added)
        uris.emplace_back(uri);
    return it->second;
}

bool Lv2Host::Gives(const std::string& uri) const
{
    // These three core URIs are accepted without a feature entry, so plug-ins that list them as
    // required still load.
    if (uri == LV2_CORE__hardRTCapable || uri == LV2_CORE__inPlaceBroken || uri == LV2_CORE__isLive)
        return true;
    for (const auto& feature : features)
        if (uri == feature.URI)
            return true;
    return false;
}

LV2_URID Lv2Host::MapCallback(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2Host*>(handle)->Map(uri);
}

const char* Lv2Host::UnmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& uris = static_cast<Lv2Host*>(handle)->uris;
    // Zero and IDs never handed out give null instead of reading outside uris.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

std::unique_ptr<Lv2Peer> Lv2Peer::Make(Lv2Host& host, const std::string& uri,
                                       const std::vector<PeerSetting>& settings, std::string& error)
{
    LilvWorld* world = host.World();
    const Node uriNode(lilv_new_uri(world, uri.c_str()));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    // A plug-in that is not installed is reported in error, and no peer is made.
    if (!plugin) {
        error = "not installed (" + uri + ")";
        return nullptr;
    }
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH (nodes, i, required) {
        const std::string feature = Text(lilv_nodes_get(required, i));
        // The list is freed before the early return as well as after the loop, so it is freed on
        // both paths.
        if (!host.Gives(feature)) {
            error = uri + " requires " + feature + ", which this host does not give";
            lilv_nodes_free(required);
            return nullptr;
        }
    }
    lilv_nodes_free(required);

    std::unique_ptr<Lv2Peer> peer(new Lv2Peer);
    peer->plugin = plugin;
    peer->instance = lilv_plugin_instantiate(plugin, host.SampleRate(), host.Features());
    // Returning here destroys the peer, and its destructor does nothing because instance is null.
    if (!peer->instance) {
        error = uri + " failed to instantiate";
        return nullptr;
    }

    const Node audioClass(lilv_new_uri(world, LV2_CORE__AudioPort));
    const Node cvClass(lilv_new_uri(world, LV2_CORE__CVPort));
    const Node controlClass(lilv_new_uri(world, LV2_CORE__ControlPort));
    const Node atomClass(lilv_new_uri(world, LV2_ATOM__AtomPort));
    const Node inputClass(lilv_new_uri(world, LV2_CORE__InputPort));
    const Node sideChain(lilv_new_uri(world, LV2_CORE_PREFIX "isSideChain"));
    const Node optional(lilv_new_uri(world, LV2_CORE__connectionOptional));

    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // controls is sized once, before any port is connected, because each control port gets a
    // pointer into it; resizing later would leave the plug-in writing to freed memory.
    peer->controls.assign(ports, 0.0F);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    const auto blockSize = static_cast<std::size_t>(host.BlockFrames());
    const LV2_URID sequenceType = host.Map(LV2_ATOM__Sequence);
    const LV2_URID chunkType = host.Map(LV2_ATOM__Chunk);

    for (std::uint32_t index = 0; index < ports; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        const std::string symbol = Text(lilv_port_get_symbol(plugin, port));
        if (lilv_port_is_a(plugin, port, controlClass)) {
            // The start value is the port's default, else its minimum, else 0, because lilv gives
            // NaN where the description has no value.
            float value = !std::isnan(defaults[index]) ? defaults[index] : !std::isnan(minimum[index]) ? minimum[index] : 0;
            peer->controls[index] = value;
            lilv_instance_connect_port(peer->instance, index, &peer->controls[index]);
            if (input)
                peer->controlInputs.push_back(index);
            else
                peer->outputControlPorts.emplace(symbol, index);
        } else if (lilv_port_is_a(plugin, port, audioClass) || lilv_port_is_a(plugin, port, cvClass)) {
            // Only audio ports not marked as side chains carry the host's signal. Side-chain audio
            // and every CV port get a zeroed buffer of one block that the peer owns.
            const bool main = lilv_port_is_a(plugin, port, audioClass) && !lilv_port_has_property(plugin, port, sideChain);
            if (main)
                (input ? peer->audioInputs : peer->audioOutputs).push_back(index);
            else {
                peer->sideChains.emplace_back(blockSize, 0.0F);
                lilv_instance_connect_port(peer->instance, index, peer->sideChains.back().data());
            }
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            auto& list = input ? peer->atomInputs : peer->atomOutputs;
            // Each atom buffer holds kSequenceBytes / 8 zeroed elements, so an output sequence
            // starts with size 0.
            list.emplace_back(kSequenceBytes / 8, 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(list.back().data());
            if (input) {
                // An empty event sequence, which nothing changes.
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->atom.type = sequenceType;
            } else {
                sequence->atom.type = chunkType;
            }
            lilv_instance_connect_port(peer->instance, index, sequence);
        } else if (lilv_port_has_property(plugin, port, optional)) {
            // An optional port of any other kind is connected to null, which the
            // connectionOptional property allows.
            lilv_instance_connect_port(peer->instance, index, nullptr);
        } else {
            error = uri + ": port " + symbol + " is of a kind this host does not connect";
            // The instance was already made; the peer's destructor frees it without deactivating,
            // because active is still false.
            return nullptr;
        }
    }

    for (const auto& setting : settings) {
        const Node symbolNode(lilv_new_string(world, setting.symbol));
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbolNode);
        // A missing symbol yields ports, an index past the end, so the same test rejects it and
        // output controls.
        const std::uint32_t index = port ? lilv_port_get_index(plugin, port) : ports;
        if (index >= ports || std::find(peer->controlInputs.begin(), peer->controlInputs.end(), index) ==
                                  peer->controlInputs.end()) {
            error = uri + " has no control input '" + setting.symbol + "'";
            return nullptr;
        }
        // Each bound is checked only when the description gives one. A NaN bound is skipped.
        if ((!std::isnan(minimum[index]) && setting.value < minimum[index]) ||
            (!std::isnan(maximum[index]) && setting.value > maximum[index])) {
            error = uri + ": " + setting.symbol + " outside its range";
            return nullptr;
        }
        peer->controls[index] = setting.value;
    }

    lilv_instance_activate(peer->instance);
    // The destructor deactivates only when this flag is set, so only an activated instance is
    // deactivated.
    peer->active = true;
    return peer;
}

Lv2Peer::~Lv2Peer()
{
    if (instance) {
        if (active)
            lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
}

std::string Lv2Peer::Name() const
{
    LilvNode* name = lilv_plugin_get_name(plugin);
    std::string text = Text(name);
    lilv_node_free(name);
    return text;
}

float Lv2Peer::OutputControl(const std::string& symbol) const
{
    const auto it = outputControlPorts.find(symbol);
    // An unknown symbol gives NaN. Otherwise the value is whatever the plug-in last wrote into
    // that output port.
    return it == outputControlPorts.end() ? std::numeric_limits<float>::quiet_NaN() : controls[it->second];
}

std::string Lv2Peer::ControlText() const
{
    std::string text;
    // The text lists control inputs in port-index order as space-separated symbol=value pairs with
    // %g values, for example "gain=0.5 mode=1".
    for (const std::uint32_t index : controlInputs) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", static_cast<double>(controls[index]));
        text += (text.empty() ? "" : " ") +
                Text(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, index))) + "=" + value;
    }
    return text;
}
