#pragma once

// An LV2 plug-in as the side-by-side benchmark drives it: found by URI through lilv, given the
// features a host owes it (URID map and unmap, options with the block lengths and the sample rate,
// bounded block length), its control inputs set from their defaults and then from the pair's
// table, and run over caller-owned audio buffers in fixed blocks.
//
// Threads: one thread does everything, as the benchmark renders on its main thread.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct PeerSetting {
    const char* symbol;
    float value;
};

// The URID map and the option and feature arrays, shared by every instance of one run.
class Lv2Host {
public:
    Lv2Host(double sampleRate, int blockFrames);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    LilvWorld* World() const { return world; }
    const LV2_Feature* const* Features() const { return featureList.data(); }
    LV2_URID Map(const char* uri);
    double SampleRate() const { return rate; }
    int BlockFrames() const { return block; }
    // Whether a feature the plug-in requires is one this host gives.
    bool Gives(const std::string& uri) const;

private:
    static LV2_URID MapCallback(LV2_URID_Map_Handle handle, const char* uri);
    static const char* UnmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* world = nullptr;
    double rate;
    int block;
    float rateOption;
    std::int32_t blockOption;
    std::int32_t sequenceSizeOption;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;  // index = URID - 1
    LV2_URID_Map mapData{};
    LV2_URID_Unmap unmapData{};
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
};

class Lv2Peer {
public:
    // The plug-in of `uri`, instantiated and activated with `settings` over its defaults; an
    // empty pointer and `error` when it is not installed, needs what this host lacks, or names a
    // port it does not have.
    static std::unique_ptr<Lv2Peer> Make(Lv2Host& host, const std::string& uri,
                                         const std::vector<PeerSetting>& settings, std::string& error);
    ~Lv2Peer();
    Lv2Peer(const Lv2Peer&) = delete;
    Lv2Peer& operator=(const Lv2Peer&) = delete;

    std::string Name() const;
    // Main audio inputs (side-chain inputs are fed silence and not counted) and outputs.
    int InputChannels() const { return static_cast<int>(audioInputs.size()); }
    int OutputChannels() const { return static_cast<int>(audioOutputs.size()); }
    // The value of an output control port by symbol (the latency port, meters); NaN if none.
    float OutputControl(const std::string& symbol) const;
    // Every control input as "symbol=value", in port order.
    std::string ControlText() const;

    // Points the audio ports at the next block; the caller runs Run(frames) after it.
    void Connect(const float* const* inputs, float* const* outputs)
    {
        for (std::size_t i = 0; i < audioInputs.size(); ++i)
            lilv_instance_connect_port(instance, audioInputs[i], const_cast<float*>(inputs[i]));
        for (std::size_t i = 0; i < audioOutputs.size(); ++i)
            lilv_instance_connect_port(instance, audioOutputs[i], outputs[i]);
    }
    void Run(int frames)
    {
        // An atom output's size is its free capacity on entry, which the plug-in overwrote last time.
        for (auto& buffer : atomOutputs)
            reinterpret_cast<LV2_Atom*>(buffer.data())->size = static_cast<std::uint32_t>(buffer.size() * 8 - sizeof(LV2_Atom));
        lilv_instance_run(instance, static_cast<std::uint32_t>(frames));
    }

private:
    Lv2Peer() = default;

    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::vector<std::uint32_t> audioInputs;
    std::vector<std::uint32_t> audioOutputs;
    std::vector<float> controls;  // by port index; unused entries stay 0
    std::vector<std::uint32_t> controlInputs;
    std::unordered_map<std::string, std::uint32_t> outputControlPorts;
    std::vector<std::vector<float>> sideChains;
    // 8-byte aligned as atoms must be.
    std::vector<std::vector<std::uint64_t>> atomInputs;
    std::vector<std::vector<std::uint64_t>> atomOutputs;
};
