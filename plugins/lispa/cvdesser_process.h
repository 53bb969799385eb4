#pragma once

// The LISPA effect process: owns the de-essing engine, keeps the parameter record that the five
// sliders write, reports the engine's look-ahead as its latency, and keeps the gain-reduction
// meter: one host meter read through the library's meter list, and the editor's meter view
// ('mtr1') refreshed from idle calls and, offline, after every processed buffer. The engine runs
// at the host rate and gets each host block or offline buffer in one call.
//
// Threads: RenderAudio runs on the host's audio thread and ProcessAudio on its offline thread;
// every other operation on its user-interface thread. The record is the user-interface thread's;
// the engine hands what the pushes set to its audio side without locks.

#include <cstdint>
#include <memory>

#include "platform/library/effect_process.h"
#include "toolkit/host/control_table.h"
#include "toolkit/host/process_meters.h"

namespace lispa {

class DS_DSPObject;

enum ControlIndex : std::int32_t {
    kThreshold = 1,
    kHighPassFrequency = 2,
    kCompression = 3,
    kAttack = 4,
    kRelease = 5,
    kMasterBypass = 6,
};

inline constexpr std::int32_t kControlCount = 6;

// What the sliders set, in display units; the initial values are the controls' defaults.
struct ParameterRecord {
    float threshold = -48.0f;          // dB
    float highPassFrequency = 8000.0f; // Hz
    float compressionAngle = 22.5f;    // degrees: 45 is 1:1, 0 holds the level at the threshold
    float attack = 10.0f;              // ms
    float release = 20.0f;             // ms
};

class CVDesserProcess : public virtual CEffectProcess {
public:
    // The meter spans this many dB of gain reduction.
    static constexpr double kMeterRangeDB = 30.0;

    ~CVDesserProcess() override;

    // User-interface thread (and the offline thread after each buffer): at most once per 2 ticks,
    // polls the meter list and hands the value to the editor's meter view.
    virtual void UpdateMeters();

    // --- Library operations (user-interface thread) ---------------------------------------------
    void Idle() override;
    void AttachView(std::int32_t attach) override;
    std::int32_t SetSampleRate(std::int32_t rate) override;
    std::int32_t SetValueFromString(std::int32_t index, std::int32_t* value, const char* text) override;
    std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                std::int32_t length) override;
    // The meter list's request for fresh values: the gain reduction from the engine's peaks, which
    // the read restarts.
    std::int32_t GetMeterValues(std::int32_t* values, char* clips) override;
    std::int32_t OnReset(bool reset) override;
    std::int32_t GetLatency(std::int32_t* samples) override;
    void UpdateControlValue(std::int32_t index) override;
    // Clears the clip flag whatever the argument.
    void ClearClipFlag(bool clip) override;
    void CreateControls() override;
    // The editor's root view, built once from the layout table (lispa_layout.h).
    CPlugInView* CreateCustomView() override;

    // --- Controls (any thread) ------------------------------------------------------------------------
    static const ControlTable<CVDesserProcess>& Controls();
    static double NormalizedToDisplay(std::int32_t index, float v) { return Controls().NormalizedToDisplay(index, v); }
    static double DisplayToNormalized(std::int32_t index, float x) { return Controls().DisplayToNormalized(index, x); }

    // What the process owns, for tests (user-interface thread).
    DS_DSPObject& GetEngine() { return *engine; }
    const ParameterRecord& GetParameters() const { return record; }
    // The editor's meter, found at every attach and detach; null without one.
    CPictMeterView* GetMeterView() const { return meters.GetView(0); }

protected:
    // Builds the engine and pushes the initial record. Only the two forms are made.
    CVDesserProcess();

private:
    static const ControlRow<CVDesserProcess> kControlRows[];

    void PushAllParameters();
    void CompressionText(unsigned char* text, std::int32_t length) const;
    std::int32_t CompressionFromText(std::int32_t* value, const char* text) const;

    // The gain-reduction meter and its view 'mtr1'.
    ProcessMeters meters;
    ParameterRecord record;
    std::unique_ptr<DS_DSPObject> engine;
};

class CVDesserProcessAS : public CVDesserProcess, public CEffectProcessAS {
public:
    // The AudioSuite type's factory: the new process's CEffectProcess part, null without memory.
    static CEffectProcess* Create();
    // Offline thread: the connection records through the engine in one call; returns the count used.
    std::int32_t ProcessAudio(bool bypassed) noexcept override;
    // User-interface thread: with the master bypass on, the offline render copies the input
    // undelayed, so there is no latency to report; otherwise the process's.
    std::int32_t GetLatency(std::int32_t* samples) override;
};

class CVDesserProcessRTAS : public CVDesserProcess, public CEffectProcessRTAS {
public:
    // The RTAS type's factory: the new process's CEffectProcess part, null without memory.
    static CEffectProcess* Create();
    // Audio thread: the whole host block through the engine in one call.
    void RenderAudio(float** inputs, float** outputs, std::int32_t count) noexcept override;
};

} // namespace lispa
