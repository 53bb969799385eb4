#pragma once

// One plug-in instance (a process of one effect type) as the host drives it: sample rate,
// controls and their texts, the settings record, latency, meters, idle and the two renders.
//
// Threads: RenderRealTime belongs to the audio thread and RenderAudioSuite to the offline render
// thread; everything else to the user-interface thread, and never from two threads at once.

#include "host/module.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct ControlInfo {
    int index = 0;  // from 1, the plug-in's order
    std::uint32_t id = 0;
    bool continuous = false;
    int steps = 0;
    double minimum = 0;  // continuous: real range; discrete: first and last index
    double maximum = 0;
    int itemCount = 0;
    bool automatable = false;
    std::int32_t defaultValue = 0;
    bool stored = false;
    bool masterBypass = false;
    std::vector<std::string> names;  // every variant of the name list, longest first

    const std::string& LongName() const { return names.front(); }
    const std::string& ShortName() const { return names.back(); }
};

struct MeterInfo {
    int index = 0;  // from 0
    int kind = 0;
    std::string name;
};

class Instance {
public:
    Instance(std::shared_ptr<Module> module, const EffectType& type);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const Module& Owner() const { return *module; }
    const std::shared_ptr<Module>& SharedOwner() const { return module; }
    const EffectType& Type() const { return type; }

    // A rate the plug-in rejects gives a HostError naming the rate.
    void SetSampleRate(int rate);
    // The same for a probe: false when the plug-in rejects the rate (and its state is what the
    // refusal left, so probe on a scratch instance).
    bool TrySetSampleRate(int rate);
    int SampleRate() const { return rate; }
    // The delay the plug-in adds, in samples at the current rate.
    std::int64_t Latency() const;
    void Reset(bool flag);
    void Idle();

    const std::vector<ControlInfo>& Controls() const { return controls; }
    const ControlInfo& Control(int index) const;
    std::int32_t Value(int index) const;
    void SetValue(int index, std::int32_t value);
    // The same for a probe: false when the plug-in refuses the value (answers a failure), as it may
    // for a value that its state or the rate rules out.
    bool TrySetValue(int index, std::int32_t value);
    // Typed entry; answers the value stored (unchanged when the plug-in could not read the text).
    std::int32_t SetValueFromText(int index, const std::string& text);
    // The plug-in's text for the control's current value.
    std::string ValueText(int index) const;
    // Continuous: real value to control value; discrete: index to control value.
    std::int32_t ToControlValue(int index, double real) const;
    double ToReal(int index, std::int32_t value) const;

    // The settings record: 56 header bytes (the size field filled, the rest zero), then the payload.
    std::vector<unsigned char> Settings() const;
    void RestoreSettings(std::span<const unsigned char> record);
    bool SettingsEqual(std::span<const unsigned char> record) const;

    // The editor window's width and height; 0 x 0 when the plug-in has no editor.
    std::pair<std::int32_t, std::int32_t> EditorSize() const;
    // The editor routines as they stand; EditorWindow owns the raster and pairs attach with detach.
    void AttachEditor(std::uint8_t* pixels, std::int32_t width, std::int32_t height);
    void DetachEditor();
    void DrawEditor();
    void EditorMouse(std::span<const OrmaEditorPoint> path);

    const std::vector<MeterInfo>& Meters() const { return meters; }
    // Reads every meter as the host's reader: values scaled to 2^31 (-1 for full scale), clips 0 or 1.
    void ReadMeters(std::span<std::int32_t> values, std::span<char> clips);

    // One real-time block; answers the module's status (a dropped block reads as silence).
    std::int32_t RenderRealTime(const float* const* inputs, float* const* outputs, int frames) noexcept
    {
        return renderRealTime(handle, inputs, type.inputChannels, outputs, type.outputChannels, frames);
    }
    // One offline buffer; *processed receives the count the plug-in processed.
    std::int32_t RenderAudioSuite(const float* const* inputs, float* const* outputs, int frames,
                                  std::int32_t* processed) noexcept
    {
        return renderAudioSuite(handle, inputs, type.inputChannels, outputs, type.outputChannels, frames, processed);
    }

private:
    void ReadControls();
    void ReadMeterInfo();
    std::vector<std::string> ControlNames(int index) const;
    // For modules without ORMA_SEL_GET_CONTROL_NAME_LIST.
    std::vector<std::string> WalkControlNames(int index) const;
    void Check(std::int32_t status, const std::string& what) const { module->Check(status, what); }
    std::string ControlWhat(const char* what, int index) const;

    std::shared_ptr<Module> module;
    EffectType type;
    OrmaInstance* handle = nullptr;
    int rate = 0;
    OrmaRenderRealTimeRoutine renderRealTime = nullptr;
    OrmaRenderAudioSuiteRoutine renderAudioSuite = nullptr;
    std::vector<ControlInfo> controls;
    std::vector<MeterInfo> meters;
};
