#pragma once

#include <atomic>
#include <memory>

#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/downsample_dsp.h"
#include "toolkit/dsp/pitch_tracker.h"

namespace laryne {

// Pitch tracker and output stage of the LARYNE voice engine, run by the rate adapter at the
// internal rate. Per sample: dither, a band-limited copy for the tracker, the pitch tracker (a
// coarse period acquisition on every eighth sample while unlocked, a 20-lag fine tracker while
// locked, an eight-period hold of the last period), the synthesis hook, level matching, gain,
// clip and a bypass cross-fade to the dry input delayed by the reported latency.
//
// Periods and lags count internal samples. Ring index i samples back is
// (ring position - i) modulo kRingSize; the three rings share one position.
//
// Threads: ProcessSamples runs on the audio thread; the setters run on the user-interface thread
// and write single atomic fields. Resets, rate changes and the vocal range are requests: Reset,
// SetInternalSampleRate and the range's filters are carried out by whichever thread holds the
// engine, never under a running block; while the user-interface thread holds it a block passes
// its input.
class KP_DSPObject : public Downsample_DSP {
public:
    static constexpr int kRingSize = 8048;
    // The tracker gives up a lock rather than let its window's base lag rise above this. It keeps
    // every held period below 1266.25 samples, the longest for which the vocal-tract analysis
    // frame (2848 values) holds two periods and a quarter: the refined period is at most base
    // lag + 18.5. The rings alone would allow a base lag of 4004.
    static constexpr int kMaximumBaseLag = 1247;
    static constexpr double kMaximumPeriod = kMaximumBaseLag + PitchTracker::kPeriodAboveBaseLag;
    // How far back from the ring position a synthesis hook may read the dry ring as one
    // contiguous window (dry[position - j] for j up to this, the index below 0 included): the
    // dry and held-period rings keep copies beyond the wrap.
    static constexpr int kDryRingGuard = 16;
    // The same for the held-period ring: a whole analysis frame of the vocal-tract layer.
    static constexpr int kHeldPeriodRingGuard = 2848;
    // The longest lag the tracker slides: its windows reach twice that and one samples back.
    static constexpr int kLongestTrackedLag = PitchTracker::LongestLag(kMaximumBaseLag);

    KP_DSPObject();
    ~KP_DSPObject() override;
    KP_DSPObject(const KP_DSPObject&) = delete;
    KP_DSPObject& operator=(const KP_DSPObject&) = delete;

    // Audio thread: the per-sample loop, mono (first input channel to first output channel).
    void ProcessSamples(float** in, float** out, int n) noexcept override;

    // User-interface thread: 0 soprano, 1 alto/tenor, 2 baritone/bass, 3 instrument; asks for the
    // range's low-pass coefficients (their states stay), carried out at once while no block runs.
    virtual void SetVocalRange(int range);
    // User-interface thread: linear output gain. The audio thread takes it, like the two flags
    // below, at its next block.
    virtual void SetOutputGain(double linearGain);
    // User-interface thread.
    virtual void SetBypass(bool on);
    // User-interface thread.
    virtual void SetLevelMatching(bool on);
    // Any thread: the latency in host samples: the internal latency times the rate factor, and the
    // rate adapter's own delay.
    virtual int GetLatency();
    // Carried out with a reset or a rate change: clears the rings, the hold and the filter states.
    virtual void ClearBuffers();
    // Audio thread: one step of the acquisition on a decimated band-limited sample.
    virtual void AcquirePeriod(double sample);
    // Any thread: the delay that the synthesis hook adds, in internal samples.
    virtual int GetExtraLatency();
    // Audio thread, at the start of every block: the synthesis hook takes up the settings it reads
    // once per block. Nothing here.
    virtual void BeginSynthesisBlock();
    // Audio thread, after BeginSynthesisBlock: whether the synthesis hook draws from the random
    // stream in this block. While it does not, the dither of a whole stretch is drawn ahead of the
    // per-sample steps (the draws stay in the same order). Here never.
    virtual bool SynthesisDrawsRandom() const;
    // Audio thread: the synthesis hook; here the dry sample at the position. The rings hold
    // kRingSize entries; the dry ring repeats its last kDryRingGuard entries before entry 0 and
    // the held-period ring its last kHeldPeriodRingGuard.
    virtual double Synthesize(const double* dryRing, const double* heldPeriodRing, int position);

    // Any thread: the voicing signal, 0 while no period is tracked or held.
    double GetHeldPeriod() const { return heldPeriod.load(std::memory_order_relaxed); }
    // Audio thread (and tests on it): the tracker's state.
    double GetPeriod() const { return tracker.Period(); }
    bool IsLocked() const { return tracker.Locked(); }
    int GetTrackingBaseLag() const { return tracker.BaseLag(); }
    int GetInternalLatency() const { return latency.load(std::memory_order_relaxed); }
    double GetInternalSampleRate() const { return internalRate.load(std::memory_order_relaxed); }

protected:
    // Carried out for the host's reset: forgets the period and restarts acquisition, then the
    // base Reset.
    void Reset() override;
    // Carried out for a new internal rate: filters, latency, a reset and cleared buffers.
    void SetInternalSampleRate(double rate) override;
    // The adapter's requests, then the vocal range's.
    void CarryOut(unsigned bits) override;
    // Set-up: nothing to do, every buffer has a fixed size.
    void SetInternalBlockSize(int n) override;
    // Audio thread: false for a block the bypass passed whole (unlimited).
    bool LimitedBlockOutput() const noexcept override;

    void UpdateVocalRangeFilters();
    void UpdateLatency();

    // Audio thread: the tracker and output stage over a block, calling `synthesize` with the
    // synthesis hook's arguments in its place (kp_dsp_object_loop.h).
    template <class Synthesis>
    void RunSamples(float** in, float** out, int n, Synthesis synthesize);

    static int RingIndex(int i) { return i < 0 ? i + kRingSize : i; }

    std::atomic<bool> bypass{false};
    double bypassFade = 0.0;
    // The last block was the dry input throughout.
    bool blockBypassed = false;
    std::atomic<bool> levelMatching{false};
    double attackCoefficient = 0.9999;
    double releaseCoefficient = 0.9999;
    double inputEnvelope = 0.5;
    double outputEnvelope = 0.5;
    std::atomic<double> internalRate{44100.0};
    // The tracker's held period, for any thread.
    std::atomic<double> heldPeriod{0.0};
    int ringPosition = 0;
    biQuad_Filter highPass;
    biQuad_Filter lowPass[2];
    std::atomic<int> latency{0};
    // What GetExtraLatency answered at the last latency update, for the synthesis hook to read
    // per sample without a call.
    std::atomic<int> extraLatency{0};
    // The range asked for.
    std::atomic<int> vocalRange{1};
    PitchTracker tracker{{kMaximumBaseLag, kMaximumPeriod}};
    DelayRing<> dryRing;
    DelayRing<> heldPeriodRing;
    // Laid out for the lag sums, indexed by the ring position like the other two rings.
    LagHistory<RingCopies::kAtWrite> trackingRing;
    std::atomic<double> outputGain{1.0};

private:
    static constexpr unsigned kVocalRangeRequest = kFirstEngineRequest;

    // The output stage's parameters, read once per block: a change reaches the audio at the next
    // block instead of the next sample, which no listener can tell apart.
    struct OutputSettings {
        double gain;
        int latency;
        bool levelMatching;
        bool bypass;
    };

    OutputSettings ReadOutputSettings() const;
    template <class Synthesis>
    double ProcessSample(double x, const OutputSettings& settings, Synthesis& synthesize);
    // The front end of a stretch of samples: dither, rings and analysis filters, the filters' states
    // held in registers; the ring position ends at the stretch's last sample.
    void RunFrontEnd(const float* input, int count, double* filtered);
    // Everything after the analysis filters, at the ring position of the sample.
    template <class Synthesis>
    double ProcessFiltered(double f, const OutputSettings& settings, Synthesis& synthesize);
    double Dither(double x);
    void AdvanceRings(double d);
    double AnalysisFilter(double d);
    double MatchLevel(double delayed, double v);
    static double Clip(double v);
    double CrossFadeBypass(double v, const OutputSettings& settings);
    // x(m) of the tracker: the tracking ring's entry m places before the ring position.
    const double* TrackingHistory() const { return trackingRing.History(ringPosition); }
};

} // namespace laryne
