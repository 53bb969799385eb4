#pragma once

// The SORVA effect process: owns the ensemble engine, keeps the parameter record that the six
// controls (sorva_controls.h) write, and renders through the rate adapter in chunks of at most
// 1024 samples. It reports no latency of its own (the library's answer, none, stands). The
// engine's block buffers and channels are set when the controls are created; the rate only goes
// to the engine. The AudioSuite form renders offline buffers, the RTAS form real-time blocks.
//
// Threads: those of every process (toolkit/host/control_table_process.h); the pushes write the
// engine's parameters and requests, so no lock is taken anywhere.

#include <cstdint>
#include <memory>

#include "toolkit/host/control_table_process.h"
#include "toolkit/host/process_forms.h"

namespace sorva {

class KP_DSPObject;

// What the controls set, in display units; the initial values are the controls' defaults.
struct ParameterRecord {
    std::int32_t voiceIndex = 1; // into kVoiceTable: 8 voices
    float vibratoVariation = 30.0f;
    float pitchVariation = 30.0f;
    float timingVariation = 100.0f;
    float stereoSpread = 100.0f;
};

class CVSorvaProcess : public ControlTableProcess<CVSorvaProcess> {
public:
    // The largest chunk handed to the engine per call; its block buffers are sized for it.
    static constexpr std::int32_t kBlockSize = 1024;

    ~CVSorvaProcess() override;

    // --- Library operations (user-interface thread) ---------------------------------------------
    std::int32_t SetSampleRate(std::int32_t rate) override;
    std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                std::int32_t length) override;
    std::int32_t OnReset(bool reset) override;
    // The engine's block buffers and channels, then the six controls; the last is the master bypass.
    void CreateControls() override;
    // The editor's root view from the layout table (sorva_layout.h); with mono output the spread's
    // slider leaves the window and its value box goes inactive.
    CPlugInView* CreateCustomView() override;

    // --- Controls (any thread) ------------------------------------------------------------------------
    // The six rows (sorva_controls.h names the indexes).
    static const ControlTable<CVSorvaProcess>& Controls();

    // What the process owns, for tests (user-interface thread).
    KP_DSPObject& GetEngine() { return *engine; }
    const ParameterRecord& GetParameters() const { return record; }
    std::int32_t GetBlockSize() const { return blockSize; }

protected:
    // Makes the engine and pushes the initial record. Only the two forms are made.
    CVSorvaProcess();

    // CreateControls sizes the engine's block buffers for it; until then the engine has none and
    // passes every chunk through.
    std::int32_t blockSize = kBlockSize;

private:
    static const ControlRow<CVSorvaProcess> kControlRows[];

    void PushAllParameters();
    void PushVoiceCount();

    ParameterRecord record;
    std::unique_ptr<KP_DSPObject> engine;
};

// The two forms, rendering as toolkit/host/process_forms.h says.
class CVSorvaProcessAS : public OfflineProcessForm<CVSorvaProcessAS, CVSorvaProcess> {};

class CVSorvaProcessRTAS : public RealTimeProcessForm<CVSorvaProcessRTAS, CVSorvaProcess> {};

} // namespace sorva

extern template class OfflineProcessForm<sorva::CVSorvaProcessAS, sorva::CVSorvaProcess>;
extern template class RealTimeProcessForm<sorva::CVSorvaProcessRTAS, sorva::CVSorvaProcess>;
