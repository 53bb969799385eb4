#pragma once

// The LARYNE effect process: owns the voice engine, the glottal models and the tract shape,
// keeps the parameter record that the 22 controls (laryne_controls.h) write, renders through the
// rate adapter in chunks of at most 1024 samples, reports the latency and follows resets and
// rate changes. The AudioSuite form renders offline buffers, the RTAS form real-time blocks.
//
// This is the process pattern the other plug-ins follow: a process class over the library's
// CEffectProcess (virtual base), and two forms that add the library's AudioSuite or RTAS part.
//
// Threads: those of every process (toolkit/host/control_table_process.h); the pushes write the
// engine's parameters, which are atomic or handed over in the engine, so no lock is taken anywhere.

#include <cstdint>
#include <memory>

#include "toolkit/dsp/glottal.h"
#include "toolkit/host/control_table_process.h"
#include "toolkit/host/process_forms.h"

class glottal_subset;

namespace laryne {

class AreaGraphView;
class Area_curves;
class RW_DSPObject;

// What the controls set, in display units: list indexes, factors, percent, Hz and dB. The
// initial values are the controls' defaults.
struct ParameterRecord {
    std::int32_t vocalRange = 1;
    std::int32_t precision = 0;
    std::int32_t sourceGlottal = 1;
    std::int32_t modelVoiceType = 1;
    float width = 1.0f;
    std::int32_t breathMix = 0;
    float length = 1.0f;
    std::int32_t breathFrequency = 4000;
    float gain = 0.0f;
    std::int32_t pulseWidth = 64; // the default voice type's, set from the glottal models
    bool bypass = false;
    bool levelMatching = false;
};

class CVMorphProcess : public ControlTableProcess<CVMorphProcess> {
public:
    // The largest chunk handed to the engine per call; its block buffers are sized for it.
    static constexpr std::int32_t kBlockSize = 1024;
    // Shaping Reset goes back off on the first idle call more than this many ticks after it
    // turned on (a third of a second).
    static constexpr std::uint32_t kResetHoldTicks = 20;

    ~CVMorphProcess() override;

    // --- Library operations (user-interface thread) ---------------------------------------------
    void Idle() override;
    void AttachView(std::int32_t attach) override;
    std::int32_t SetSampleRate(std::int32_t rate) override;
    std::int32_t SetControlValue(std::int32_t index, std::int32_t value) override;
    std::int32_t OnReset(bool reset) override;
    std::int32_t GetLatency(std::int32_t* samples) override;
    void CreateControls() override;
    // The editor's root view, built once from the layout table (laryne_layout.h).
    CPlugInView* CreateCustomView() override;

    // --- Controls (any thread) ------------------------------------------------------------------------
    // The 22 rows (laryne_controls.h names the indexes).
    static const ControlTable<CVMorphProcess>& Controls();

    // --- Pushes of the parameter record to the models (user-interface thread) ---------------------
    void PushGain();
    void PushLength();
    void PushBreath();
    void PushVocalRange();
    void PushPrecision();
    void PushBypass();
    void PushLevelMatching();
    // Each designs its own glottal filter and hands the engine both as one set, the other as last
    // designed.
    void PushSourceGlottal();
    void PushModelGlottal();

    // What the process owns, for its views and for tests (user-interface thread).
    RW_DSPObject& GetEngine() { return *engine; }
    Area_curves& GetCurves() { return *curves; }
    const ParameterRecord& GetParameters() const { return record; }
    // The editor's tract-shape graph, found at every attach and detach; null without one.
    AreaGraphView* GetGraphView() const { return graphView; }

protected:
    // Builds the models and the engine and pushes the initial record. Only the two forms are made.
    CVMorphProcess();

    std::int32_t blockSize = kBlockSize;

private:
    static const ControlRow<CVMorphProcess> kControlRows[];
    template <std::int32_t index>
    static double PointDefault(const CVMorphProcess& process);

    void InitParameterDefaults();
    void PushAllParameters();
    void ResetShape();
    void CoupleVoiceTypeToPulseWidth(std::int32_t value);
    void RedrawGraph();

    // Both glottal filters designed anew and handed over once (construction, rate change).
    void PushGlottalFilters();

    ParameterRecord record;
    std::unique_ptr<glottal_subset> glottalModels;
    // The glottal filters last handed to the engine (user-interface thread).
    GlottalFilterPair glottalFilters;
    std::unique_ptr<Area_curves> curves;
    // Not owned: the root view, which owns it, lives as long as the process.
    AreaGraphView* graphView = nullptr;
    // Set when the last reset request reset the engine: the graph then shows measured profiles.
    bool engineResetFlag = false;
    // Ticks: the next graph refresh is due once the count exceeds the stamp.
    std::uint32_t idleStamp = 0;
    // Ticks: when Shaping Reset goes back off; 0 while none is pending.
    std::uint32_t resetReleaseTick = 0;
    std::unique_ptr<RW_DSPObject> engine;
};

// The two forms, rendering as toolkit/host/process_forms.h says.
class CVMorphProcessAS : public OfflineProcessForm<CVMorphProcessAS, CVMorphProcess> {};

class CVMorphProcessRTAS : public RealTimeProcessForm<CVMorphProcessRTAS, CVMorphProcess> {};

} // namespace laryne

extern template class OfflineProcessForm<laryne::CVMorphProcessAS, laryne::CVMorphProcess>;
extern template class RealTimeProcessForm<laryne::CVMorphProcessRTAS, laryne::CVMorphProcess>;
