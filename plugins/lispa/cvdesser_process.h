#pragma once

// The LISPA effect process: owns the de-essing engine, keeps the parameter record that the five
// sliders write, reports the engine's look-ahead as its latency, and keeps the gain-reduction
// meter: one host meter read through the library's meter list, polled from idle calls and,
// offline, after every processed buffer, and the editor's meter view ('mtr1') refreshed from the
// idle calls. The engine runs at the host rate and gets each host block or offline buffer in one
// call.
//
// Threads: those of every process (toolkit/host/control_table_process.h); the engine hands the
// side-chain design and the gain tables that the pushes make to its audio side on hand-overs.

#include <cstdint>
#include <memory>

#include "toolkit/host/control_table_process.h"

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

class CVDesserProcess : public MeteredProcess<CVDesserProcess> {
public:
    // The meter spans this many dB of gain reduction.
    static constexpr double kMeterRangeDB = 30.0;

    ~CVDesserProcess() override;

    // --- Library operations (user-interface thread) ---------------------------------------------
    // The ratio's text and entry ("2.4:1"); the other controls' from the table.
    std::int32_t SetValueFromString(std::int32_t index, std::int32_t* value, const char* text) override;
    std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                std::int32_t length) override;
    // The meter list's request for fresh values: the gain reduction from the engine's peaks, which
    // the read restarts.
    std::int32_t GetMeterValues(std::int32_t* values, char* clips) override;
    std::int32_t GetLatency(std::int32_t* samples) override;
    void CreateControls() override;
    // The editor's root view, built once from the layout table (lispa_layout.h).
    CPlugInView* CreateCustomView() override;

    // --- Controls (any thread) ------------------------------------------------------------------------
    static const ControlTable<CVDesserProcess>& Controls();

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

    ParameterRecord record;
    std::unique_ptr<DS_DSPObject> engine;
};

class CVDesserProcessAS : public CVDesserProcess, public CEffectProcessAS {
public:
    static CEffectProcess* Create();
    // Offline thread: the connection records through the engine in one call; returns the count used.
    std::int32_t ProcessAudio(bool bypassed) noexcept override;
    // User-interface thread: with the master bypass on, the offline render copies the input
    // undelayed, so there is no latency to report; otherwise the process's.
    std::int32_t GetLatency(std::int32_t* samples) override;
};

class CVDesserProcessRTAS : public CVDesserProcess, public CEffectProcessRTAS {
public:
    static CEffectProcess* Create();
    // Audio thread: the whole host block through the de-esser in one call.
    void RenderAudio(float** inputs, float** outputs, std::int32_t count) noexcept override;
};

} // namespace lispa
