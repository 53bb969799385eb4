#pragma once

// Enhancer engine of KORDE: an envelope-driven soft saturator at the host rate, without delay.
// Two envelope followers track the summed magnitude of the input channels with one attack
// half-life: a slow one that releases over 5000 ms and a fast one that releases over the Impact
// time. Their ratio, slow over fast, stays near 1 while the level holds and rises after a peak;
// the drive into the arctangent saturator is the gain times that ratio (at most 32), so the decay
// after each peak is driven harder than the peak. The ceiling scales the saturator's output,
// whose limit is ceiling * pi / 2 before the output limit of 0.99999.
//
// Units: gain and ceiling set in dB and kept linear, times in ms, the rate in Hz. An envelope
// weight for t ms is 0.5^(1 / (t * rate / 1000)), as in the de-esser. The second input channel is
// read only with the stereo-input flag, the second output written only with the stereo-output
// flag; without a second input channel R is 0 (plus its dither). The gain starts at 0 dB rather
// than unset.
//
// Threads: Process runs on the audio thread. The setters, Reset and ReadPeaks run on the
// user-interface thread; the stereo flags are set up before audio starts. Gain and ceiling are
// atomics, the three envelope weights one set on a hand-over (handover.h), all taken once per
// block; the peaks cross back on the head's hand-over. Reset is a request carried out by whichever thread holds the engine
// (EngineRequests); a block that finds it held passes its input as the bypass does.

#include <atomic>

#include "toolkit/dsp/engine_requests.h"
#include "toolkit/dsp/handover.h"
#include "toolkit/dsp/peak_bypass_head.h"
#include "toolkit/dsp/random.h"

namespace korde {

class MX_DSPObject {
public:
    static constexpr double kLargestRatio = 32.0;

    MX_DSPObject();
    virtual ~MX_DSPObject();
    MX_DSPObject(const MX_DSPObject&) = delete;
    MX_DSPObject& operator=(const MX_DSPObject&) = delete;

    // User-interface thread: linear drive gain from dB.
    void SetGain(double dB);
    // User-interface thread: linear output scale of the saturator from dB.
    void SetCeiling(double dB);
    // User-interface thread: release half-life of the fast envelope.
    void SetImpact(double ms);
    // User-interface thread: recomputes the three weights; the envelopes are kept.
    void SetSampleRate(double rate);
    // Set-up (user-interface thread).
    void SetStereoInput(bool on) { stereoInput.store(on, std::memory_order_relaxed); }
    void SetStereoOutput(bool on) { stereoOutput.store(on, std::memory_order_relaxed); }
    // User-interface thread: both envelopes to 0, nothing else.
    void Reset();
    // User-interface thread: head operations, as in the de-esser's engine (peak_bypass_head.h).
    void SetBypass(bool on) { head.SetBypass(on); }
    void ReadPeaks(double* in, double* out) { head.ReadPeaks(in, out); }

    // Audio thread: n samples; the first buffers always, the second input and output by the
    // stereo flags. Output samples are written, never added. A non-finite input sample reads as 0.
    void Process(float** in, float** out, int n) noexcept;

    // User-interface thread: the values as last set.
    double GetSampleRate() const { return sampleRate; }
    double GetGain() const { return gain.load(std::memory_order_relaxed); }
    double GetCeiling() const { return ceiling.load(std::memory_order_relaxed); }
    double GetFastReleaseCoefficient() const { return weights.Published().fastRelease; }
    double GetAttackCoefficient() const { return weights.Published().attack; }
    // Audio thread (tests between blocks): the running state.
    double GetFastEnvelope() const { return fastEnvelope; }
    double GetSlowEnvelope() const { return slowEnvelope; }

private:
    static constexpr unsigned kResetRequest = 1u;

    void CarryOut(unsigned requests);
    void PassInput(const float* left, const float* right, float* outLeft, float* outRight, int n) const;

    // The peak-and-bypass head comes first, as in the de-esser's engine.
    PeakAndBypassHead head;
    std::atomic<bool> stereoInput{false};
    std::atomic<bool> stereoOutput{false};
    // User-interface thread's values, and the weights it hands over whole (all three new at a
    // rate change).
    double sampleRate = 44100.0;
    double fastReleaseMs = 100.0;
    double slowReleaseMs = 5000.0;
    double attackMs = 10.0;
    struct Weights {
        double attack = 0.0;
        double fastRelease = 0.0;
        double slowRelease = 0.0;
    };
    Handover<Weights> weights;
    std::atomic<double> ceiling;
    // Audio thread: envelopes of the summed magnitude.
    double fastEnvelope = 0.0;
    double slowEnvelope = 0.0;
    std::atomic<double> gain{1.0};

    EngineRequests requests;
    RandomStream random; // audio thread: the dither
};

} // namespace korde
