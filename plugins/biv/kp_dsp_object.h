#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "plugins/biv/pitch_track_smoother.h"
#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/downsample_dsp.h"
#include "toolkit/dsp/handover.h"
#include "toolkit/dsp/pitch_tracker.h"

namespace biv {

// The doubling engine of BIV, run by the rate adapter at the internal rate. Per sample: dither
// into the input ring, the pitch tracker (coarse acquisition on every eighth sample while
// unlocked, 20-lag tracking while locked, an eight-period hold), the synthesis hook (the timbre
// stage in RW_DSPObject) into the synthesis ring, then the double: two taps read the synthesis
// ring at a rate carrying a random pitch walk and a scaled copy of the singer's vibrato, behind
// a read point that a 1 Hz sine moves over the timing depth; a tap that strays from the band one
// and a half to three periods behind the read point jumps by a period and the two taps
// cross-fade over ten periods. The double is mixed with the dry voice (delayed by the latency
// plus an offset that moves by whole periods), panned for stereo output, clipped, and
// cross-faded to the delayed input while bypassed.
//
// Units: periods, lags, delays and tap positions count internal samples. Ring index i samples
// back is (ring position - i), plus kRingSize when negative; the input, synthesis and
// held-period rings share the ring position. The input ring is laid out newest first, as the
// tracker's lag sums need it. Pan weights are the first channel's share: 1 is
// all left. Only the first input channel is read, also with stereo input.
//
// Threads: ProcessSamples runs on the audio thread; the setters run on the user-interface thread
// and write atomic fields that the audio thread takes at its next block, or, where a setter makes
// a set (the walk's leak and step, the timing depth and its sine's step), hand the set over whole
// (handover.h), taken at the start of the next block as well. Resets, rate changes and the vocal
// range are requests: Reset, SetInternalSampleRate and the range's filters and lags are carried
// out by whichever thread holds the engine, never under a running block; a block that finds the
// engine held repeats the engine's previous output value.
class KP_DSPObject : public Downsample_DSP {
public:
    static constexpr int kRingSize = 11600;
    // The tracker gives up a lock rather than let its window's base lag rise above this. It keeps
    // every held period at or below 1280 samples, the longest for which the timbre stage's
    // analysis frame (2880 values) holds two periods and a quarter: the refined period is at most
    // base lag + 18.5. The input ring alone would allow a base lag of about 5780.
    static constexpr int kMaximumBaseLag = 1261;
    static constexpr double kMaximumPeriod = kMaximumBaseLag + PitchTracker::kPeriodAboveBaseLag;
    static constexpr int kControlInterval = 200;
    static constexpr int kMaximumTimingDepth = 4799;
    static constexpr int kLongestTrackedLag = PitchTracker::LongestLag(kMaximumBaseLag);
    // How far back from the ring position a synthesis hook may read the input history, and the
    // held-period ring as one contiguous window (the index below 0 included): a whole analysis
    // frame of the timbre stage.
    static constexpr int kInputHistoryReach = 2 * kLongestTrackedLag + 1;
    static constexpr int kHeldPeriodRingGuard = 2880;
    // Where the taps stand after a clear, behind the ring position.
    static constexpr int kClearedTapDistance = 500;

    KP_DSPObject();
    ~KP_DSPObject() override;
    KP_DSPObject(const KP_DSPObject&) = delete;
    KP_DSPObject& operator=(const KP_DSPObject&) = delete;

    // Audio thread: the per-sample loop.
    void ProcessSamples(float** in, float** out, int n) noexcept override;

    // User-interface thread: 0 soprano, 1 alto/tenor, 2 baritone/bass, 3 instrument; asks for the
    // range's low-pass coefficients (their states stay), maximum lag and fallback delay, carried
    // out at once while no block runs. Returns 0.
    virtual int SetVocalRange(int range);
    // User-interface thread: linear gain of the double.
    virtual void SetOutputGain(double linearGain);
    // User-interface thread.
    virtual void SetBypass(bool on);
    // User-interface thread: dB; the dry voice's gain.
    virtual void SetOriginalLevel(double dB);
    // User-interface thread: -100 (all to the first output) to 100 (all to the second).
    virtual void SetInputPan(double pan);
    // User-interface thread: dB; the double's gain.
    virtual void SetDoubleLevel(double dB);
    // User-interface thread: the double's pan, as SetInputPan.
    virtual void SetOutputPan(double pan);
    // User-interface thread: the timing depth in internal samples, limited to 0..4799; the 1 Hz
    // sine's step follows the internal rate at the time of the call.
    virtual void SetTimingVariation(int samples);
    // User-interface thread: the size of the random pitch walk (the control gives 10 to 100).
    virtual void SetPitchVariation(float amount);
    // User-interface thread: -1 cancels the singer's vibrato in the double, 0 keeps it, 1 doubles it.
    virtual void SetVibratoVariation(float variation);
    // Any thread: the latency in host samples: the internal latency times the rate factor, and
    // the rate adapter's own delay.
    virtual int GetLatency();
    // Carried out with a reset or a rate change: rings, taps, walk, hold and filter states.
    virtual void ClearBuffers();
    // Audio thread: one step of the acquisition on a decimated band-limited sample.
    virtual void AcquirePeriod(double sample);
    // Any thread: the delay that the synthesis hook adds, in internal samples.
    virtual int GetExtraLatency();
    // Audio thread: the synthesis hook; here the input at the position. inputHistory[m] is the
    // input m samples back from the position, for m up to kInputHistoryReach; the held-period
    // ring holds kRingSize entries and repeats its last kHeldPeriodRingGuard before entry 0.
    virtual double Synthesize(const double* inputHistory, const double* heldPeriodRing, int position);

    // Audio thread (and tests on it): the tracker's and the double's state.
    double GetPeriod() const { return tracker.Period(); }
    double GetHeldPeriod() const { return tracker.HeldPeriod(); }
    bool IsLocked() const { return tracker.Locked(); }
    int GetTrackingBaseLag() const { return tracker.BaseLag(); }
    int GetRingPosition() const { return ringPosition; }
    double GetReadRate() const { return readRate; }
    double GetReadPointPeriod() const { return readPointPeriod; }
    double GetPitchWalk() const { return pitchWalk; }
    int GetDryOffset() const { return dryOffset; }
    int GetTimingOffset() const { return timingOffset; }
    double GetCrossFade() const { return crossFade; }
    // How far tap 1 or 2 stands behind the ring position, fraction included.
    double GetTapDistance(int tap) const;
    // Any thread.
    int GetInternalLatency() const { return latency.load(std::memory_order_relaxed); }
    int GetFallbackDelay() const { return fallbackDelay.load(std::memory_order_relaxed); }
    int GetVocalRange() const { return vocalRange.load(std::memory_order_relaxed); }
    double GetInternalSampleRate() const { return internalRate.load(std::memory_order_relaxed); }
    // User-interface thread: the values as last set.
    int GetTimingDepth() const { return timing.Published().depth; }
    double GetTimingPhaseStep() const { return timing.Published().phaseStep; }
    double GetWalkLeak() const { return walk.Published().leak; }
    double GetWalkStep() const { return walk.Published().step; }

protected:
    // Carried out for the host's reset: forgets the period and restarts acquisition, then the
    // base Reset.
    void Reset() override;
    // Carried out for a new internal rate: smoother, filters, latency, a reset and cleared
    // buffers.
    void SetInternalSampleRate(double rate) override;
    // The adapter's requests, then the vocal range's.
    void CarryOut(unsigned bits) override;
    // User-interface thread: throws the int 0 for a rate the engine cannot run at (not finite,
    // or so low that the smoother's notch cannot be designed: 2400 Hz or less).
    void PrepareInternalSampleRate(double rate) override;
    // Set-up: nothing to do, every buffer has a fixed size.
    void SetInternalBlockSize(int n) override;
    // Audio thread, while the user-interface thread holds the engine: the previous output value.
    void ProcessWhileBusy(float** in, float** out, int n) noexcept override;
    // Audio thread: false for a block the bypass passed whole (unlimited).
    bool LimitedBlockOutput() const noexcept override;

    // The per-sample loop over a block, with `synthesize` (called as the hook is) as the synthesis
    // step. Defined in kp_dsp_object_loop.h.
    template <class Synthesis>
    void RunSamples(float** in, float** out, int n, Synthesis synthesize);

    void UpdateVocalRangeFilters();
    void UpdateLatency();

    // Index i of the rings, for i from -kRingSize to kRingSize - 1.
    static int RingIndex(int i) { return i < 0 ? i + kRingSize : i; }

    std::atomic<bool> bypass{false};
    double bypassFade = 0.0;
    // The last block was the input throughout.
    bool blockBypassed = false;
    // The last output sample of each channel: what a block repeats while the engine is held.
    // Written by the audio thread only, and never cleared by a request.
    float lastOutput[2] = {0.0f, 0.0f};
    std::atomic<double> internalRate{44100.0};
    int ringPosition = 0;
    double readPointPeriod = 0.0;
    biQuad_Filter highPass;
    biQuad_Filter lowPass[2];
    // Of the range whose coefficients the low-pass sections hold.
    int maximumLag = 1000;
    int controlCount = 0;
    std::atomic<double> vibratoFactor{1.0};
    double vibratoRatio = 1.0;
    double readRate = 1.0;
    // A tap's read point is position + fraction; the fraction stays in [-0.5, 0.5). Positions
    // are wide so that no drift can overflow them; reads take them modulo the ring.
    double tap1Fraction = 0.0;
    std::int64_t tap1Position = 0;
    double tap2Fraction = 0.0;
    std::int64_t tap2Position = 0;
    double crossFade = 1.0; // tap 1's weight; 1 or more while no cross-fade runs
    double crossFadeStep = 0.0;
    double pitchWalk = 0.0;
    // What SetPitchVariation makes: the walk's leak and step.
    struct WalkSettings {
        double leak = 0.0;
        double step = 0.0;
    };
    Handover<WalkSettings> walk;
    std::atomic<int> latency{0};
    // Written with the latency or the range by whichever thread holds the engine.
    std::atomic<int> fallbackDelay{0};
    // The range asked for.
    std::atomic<int> vocalRange{1};
    std::atomic<double> dryGain{1.0};
    std::atomic<double> inputPanWeight{0.5};
    std::atomic<double> doubleGain{1.0};
    std::atomic<double> outputPanWeight{0.5};
    // What SetTimingVariation makes: the depth and the step of the 1 Hz sine at the rate then.
    struct TimingSettings {
        int depth = 0;
        double phaseStep = 0.0;
    };
    Handover<TimingSettings> timing;
    int dryOffset = 0;
    int timingOffset = 0;
    double timingPhase = 0.0;
    PitchTrackSmoother smoother;
    PitchTracker tracker{{kMaximumBaseLag, kMaximumPeriod}};
    // The dithered input, laid out for the tracker's lag sums; also read by the dry voice, the
    // bypass and the synthesis hook.
    LagHistory<RingCopies::kAtWrap> inputRing;
    std::unique_ptr<double[]> synthesisRing;
    DelayRing<RingCopies::kAtWrap> heldPeriodRing;
    std::atomic<double> outputGain{1.0};

private:
    static constexpr unsigned kVocalRangeRequest = kFirstEngineRequest;

    // What the setters hand over, read once per block: a change reaches the audio at the next
    // block instead of the next sample, which no listener can tell apart.
    struct BlockSettings {
        int latency;
        int fallbackDelay;
        int timingDepth;
        int halfDepth;
        double timingPhaseStep;
        double vibratoFactor;
        double walkLeak;
        double walkStep;
        double dryGain;
        double inputPanWeight;
        double doubleGain;
        double outputPanWeight;
        double outputGain;
        bool bypass;
        // Bypassed or still fading: otherwise the fade stays 0 for the whole block.
        bool bypassMoving;
        bool stereoOutput;
    };
    struct Output {
        double left;
        double right;
    };

    BlockSettings ReadBlockSettings();
    template <class Synthesis>
    Output ProcessSample(double x, const BlockSettings& settings, Synthesis& synthesize);
    void ControlStep(const BlockSettings& settings);
    void AdvanceRings(double d);
    double AnalysisFilter(double d);
    void MovePitchWalk(const BlockSettings& settings);
    double DryPath(const BlockSettings& settings);
    void FindReadPoint(const BlockSettings& settings);
    void AdvanceTaps();
    static void AdvanceTap(std::int64_t& position, double& fraction, int k, double step);
    void JumpByAPeriod();
    double ReadTaps();
    Output Mix(double dry, double y, const BlockSettings& settings) const;
    void CrossFadeBypass(Output& o, const BlockSettings& settings);
    // The low-pass sections, the maximum lag and the fallback delay of a range.
    void LoadVocalRange(int range);
    double ReadTap(std::int64_t position, double fraction) const;
    const double* TrackingHistory() const { return inputRing.History(ringPosition); }
};

} // namespace biv
