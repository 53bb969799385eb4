#pragma once

// The BIV effect process: owns the voice engine (doubling engine and timbre stage), the tract
// shape that the "Vocal Timbre" control sets and the glottal model, keeps the parameter record
// that the ten controls write, renders through the rate adapter in chunks of at most 1024
// samples (mono, stereo, or mono in and stereo out), reports the latency and follows resets and
// rate changes. The last control is the master bypass, which the library keeps out of the
// settings chunk and hands the AudioSuite render as its bypass state.
//
// Threads: those of every process (toolkit/host/control_table_process.h); the pushes write the
// engine's parameters, which are atomic or handed over in the engine, so no lock is taken.

#include <cstdint>
#include <memory>

#include "toolkit/host/control_table_process.h"
#include "toolkit/host/process_forms.h"

class glottal_subset;

namespace biv {

class Laryne_shape;
class RW_DSPObject;

// What the controls set, in display units: the timbre offset (the tract scale less 1), the
// vibrato factor, the pitch walk's size, ms, dB, pans from -100 (left) to 100 (right) and the
// vocal range's list index. The initial values are the controls' defaults.
struct ParameterRecord {
    std::int32_t vocalRange = 1;
    float timbre = 0.0f;
    float vibratoVariation = 0.0f;
    float pitchVariation = 10.0f;
    float timingVariation = 10.0f;
    float originalLevel = 0.0f;
    float doubleLevel = 0.0f;
    float inputPan = -100.0f;
    float outputPan = 100.0f;
};

class CVDoublerProcess : public ControlTableProcess<CVDoublerProcess> {
public:
    // The largest chunk handed to the engine per call; its block buffers are sized for it.
    static constexpr std::int32_t kBlockSize = 1024;

    ~CVDoublerProcess() override;

    // --- Library operations (user-interface thread) ---------------------------------------------
    std::int32_t SetSampleRate(std::int32_t rate) override;
    // The pans show "n/a" on a mono-output instance.
    std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                std::int32_t length) override;
    std::int32_t OnReset(bool reset) override;
    std::int32_t GetLatency(std::int32_t* samples) override;
    // The engine's stereo flags from the channel counts, the ten controls, and the last one
    // declared the master bypass.
    void CreateControls() override;
    // The editor's root view, built once from the layout table (biv_layout.h); on a mono-output
    // instance the pan sliders move out of the window and their value boxes go inactive.
    CPlugInView* CreateCustomView() override;

    // --- Controls (any thread) ------------------------------------------------------------------------
    // The ten rows (biv_controls.h names the indexes).
    static const ControlTable<CVDoublerProcess>& Controls();

    // --- Pushes (user-interface thread) -------------------------------------------------------------
    // The timing depth in samples of the process's stored rate (trunc(ms x rate / 1000), 0 while
    // the rate is 0). Only the constructor and a change of the control push it: a rate change
    // alone keeps the depth it had.
    void PushTiming();
    // The "medium" pulse as both the source and the model glottal filter, designed at the
    // engine's internal rate; only a rate change pushes them.
    void PushGlottalFilters();

    // What the process owns, for tests (user-interface thread).
    RW_DSPObject& GetEngine() { return *engine; }
    Laryne_shape& GetShape() { return *shape; }
    const ParameterRecord& GetParameters() const { return record; }

protected:
    // Builds the engine, the glottal model and the shape, and pushes the initial record. Only the
    // two forms are made.
    CVDoublerProcess();

    std::int32_t blockSize = kBlockSize;

private:
    static const ControlRow<CVDoublerProcess> kControlRows[];

    void PushAllParameters();

    ParameterRecord record;
    std::unique_ptr<RW_DSPObject> engine;
    std::unique_ptr<Laryne_shape> shape;
    std::unique_ptr<glottal_subset> glottalModel;
};

// The two forms, rendering as toolkit/host/process_forms.h says.
class CVDoublerProcessAS : public OfflineProcessForm<CVDoublerProcessAS, CVDoublerProcess> {
public:
    // User-interface thread: with the master bypass on, the offline render copies the input
    // undelayed, so there is no latency to report; otherwise the process's.
    std::int32_t GetLatency(std::int32_t* samples) override;
};

class CVDoublerProcessRTAS : public RealTimeProcessForm<CVDoublerProcessRTAS, CVDoublerProcess> {};

} // namespace biv

extern template class OfflineProcessForm<biv::CVDoublerProcessAS, biv::CVDoublerProcess>;
extern template class RealTimeProcessForm<biv::CVDoublerProcessRTAS, biv::CVDoublerProcess>;
