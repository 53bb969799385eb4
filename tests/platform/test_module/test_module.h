#pragma once

// The tests' own plug-in (not one of the five): a gain with a configurable delay, built as
// test_module.dpm. Deterministic; the identity at its defaults (0 dB, polarity normal, latency 0).
// Its latency control lets hosts test alignment end to end.
//
// Controls (index, ID, kind):
//   1 'gain' slider 0..1, display (v - 0.5) * 48 dB, default 0 dB; own value text "%.1f dB"
//            and text entry in dB
//   2 'pola' list "normal", "inverted", "silent"
//   3 'ltcy' slider 0..1000 samples, the library's texts; the reported latency and the delay
//   4 'mute' switch
//   5 'bypa' master bypass: the delayed input, untouched
// Meter 0 "Output" (kind 1): the output peak since the last read; 1.0 or more is full scale.
// Effect types, product 'OTst': 'tsAS' mono and 'tsSA' stereo offline; 'tsRT' mono, 'tsSR'
// stereo and 'tsMS' mono in, stereo out in real time.
//
// A NaN input sample is a broken precondition (throws the int 0), and so are a sample rate that
// is not positive and a latency above a tenth of a second (more than 800 samples at 8000 Hz): the
// tests drive the library's exception paths and hosts a refused value with them.

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/library/effect_group.h"
#include "platform/library/effect_process.h"

class CTestGroup : public CEffectGroup {
public:
    CTestGroup();
    ~CTestGroup() override;
    void Initialize() override;
    void CreateEffectTypes() override;
};

class CTestProcess : public virtual CEffectProcess {
public:
    enum ControlIndex : std::int32_t { kGain = 1, kPolarity, kLatency, kMute, kBypass };
    static constexpr std::int32_t kMaxLatency = 1000;

    CTestProcess();
    ~CTestProcess() override;

    // User-interface thread.
    void CreateControls() override;
    void UpdateControlValue(std::int32_t index) override;
    std::int32_t SetSampleRate(std::int32_t rate) override;
    std::int32_t GetLatency(std::int32_t* samples) override;
    std::int32_t OnReset(bool reset) override;
    std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                std::int32_t length) override;
    std::int32_t SetValueFromString(std::int32_t index, std::int32_t* value, const char* text) override;
    std::int32_t GetMeterValues(std::int32_t* values, char* clips) override;
    void ClearClipFlag(bool clip) override;

    static double NormalizedToDecibels(double v) { return (v - 0.5) * 48.0; }
    static double DecibelsToNormalized(double dB) { return dB / 48.0 + 0.5; }

protected:
    // Audio or offline thread: one output channel of n samples.
    void ProcessChannel(std::int32_t channel, const float* input, float* output, std::int32_t n, bool bypassed);
    bool IsBypassed() const { return bypass.load(std::memory_order_relaxed); }

private:
    static constexpr std::int32_t kRingSize = 1024;

    void ClearDelayIfRequested();

    // The parameter record, written by UpdateControlValue, read by the renders.
    std::atomic<double> gain{1.0};
    std::atomic<std::int32_t> polarity{0};
    std::atomic<std::int32_t> latency{0};
    std::atomic<bool> mute{false};
    std::atomic<bool> bypass{false};
    std::atomic<bool> resetRequested{false};
    std::atomic<float> peak{0.0f};

    std::array<std::array<float, kRingSize>, kMaxChannels> ring{};
    std::array<std::int32_t, kMaxChannels> writePosition{};
};

class CTestProcessAS : public CTestProcess, public CEffectProcessAS {
public:
    static CEffectProcess* Create();
    std::int32_t ProcessAudio(bool bypassed) override;
};

class CTestProcessRTAS : public CTestProcess, public CEffectProcessRTAS {
public:
    static CEffectProcess* Create();
    void CreateControls() override;
    void RenderAudio(float** inputs, float** outputs, std::int32_t count) override;
};
