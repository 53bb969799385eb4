#pragma once

// The KORDE effect process: owns the enhancer engine, keeps the parameter record that the three
// sliders write, and keeps the input and output meters: two host meters read through the
// library's meter list, polled from idle calls and, offline, after every processed buffer, and
// the editor's meter views ('mtr1', 'mtr2') refreshed from the idle calls. The engine runs at the
// host rate, adds no delay (the library's latency of 0 stands) and gets each host block or
// offline buffer in one call.
//
// Threads: those of every process (toolkit/host/control_table_process.h); the engine hands what
// the pushes set to its audio side without locks.

#include <cstdint>
#include <memory>

#include "toolkit/host/control_table_process.h"

namespace korde {

class MX_DSPObject;

enum ControlIndex : std::int32_t {
    kGain = 1,
    kImpact = 2,
    kCeiling = 3,
    kMasterBypass = 4,
};

inline constexpr std::int32_t kControlCount = 4;

// What the sliders set, in display units; the initial values are the controls' defaults.
struct ParameterRecord {
    float gain = 0.0f;      // drive, dB
    float impact = 5000.0f; // release half-life of the engine's fast envelope, ms
    float ceiling = -3.0f;  // output scale, dB
};

class CVMaximizerProcess : public MeteredProcess<CVMaximizerProcess> {
public:
    // The meters span this many dB below full scale.
    static constexpr double kMeterRangeDB = 60.0;

    ~CVMaximizerProcess() override;

    // --- Library operations (user-interface thread) ---------------------------------------------
    // Impact's text and entry (its own curve); the other controls' from the table.
    std::int32_t SetValueFromString(std::int32_t index, std::int32_t* value, const char* text) override;
    std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                std::int32_t length) override;
    // The meter list's request for fresh values: input and output levels from the engine's peaks,
    // which the read restarts.
    std::int32_t GetMeterValues(std::int32_t* values, char* clips) override;
    void CreateControls() override;
    // The editor's root view, built once from the layout table (korde_layout.h).
    CPlugInView* CreateCustomView() override;

    // --- Controls (any thread) ------------------------------------------------------------------------
    static const ControlTable<CVMaximizerProcess>& Controls();

    // What the process owns, for tests (user-interface thread).
    MX_DSPObject& GetEngine() { return *engine; }
    const ParameterRecord& GetParameters() const { return record; }
    // The editor's meters, found at every attach and detach; null without them.
    CPictMeterView* GetInputMeterView() const { return meters.GetView(0); }
    CPictMeterView* GetOutputMeterView() const { return meters.GetView(1); }

protected:
    // Builds the engine and pushes the initial record. Only the two forms are made.
    CVMaximizerProcess();

private:
    static const ControlRow<CVMaximizerProcess> kControlRows[];

    void PushAllParameters();
    void ImpactText(unsigned char* text, std::int32_t length) const;
    std::int32_t ImpactFromText(std::int32_t* value, const char* text) const;

    ParameterRecord record;
    std::unique_ptr<MX_DSPObject> engine;
};

class CVMaximizerProcessAS : public CVMaximizerProcess, public CEffectProcessAS {
public:
    static CEffectProcess* Create();
    // Offline thread: the connection records through the engine in one call; returns the count used.
    std::int32_t ProcessAudio(bool bypassed) noexcept override;
};

class CVMaximizerProcessRTAS : public CVMaximizerProcess, public CEffectProcessRTAS {
public:
    static CEffectProcess* Create();
    // Audio thread: the whole host block through the enhancer in one call.
    void RenderAudio(float** inputs, float** outputs, std::int32_t count) noexcept override;
};

} // namespace korde
