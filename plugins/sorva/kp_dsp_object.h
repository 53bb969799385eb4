#pragma once

#include <atomic>
#include <memory>

#include "plugins/sorva/ensemble_kernels.h"
#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/downsample_dsp.h"
#include "toolkit/dsp/handover.h"
#include "toolkit/dsp/pitch_tracker.h"
#include "toolkit/dsp/rate_handover.h"

namespace sorva {

// The ensemble engine of SORVA: one voice in, up to 32 voices out, run by the rate adapter at the
// internal rate. Per sample: dither, the input into its ring, the pitch tracker (acquisition on
// every eighth sample while unlocked, a 20-lag tracker while locked, an eight-period hold), then
// every active voice re-reads the input through its own pair of taps: they run at 1 + the voice's
// drift and vibrato while a period is held at the voice's read point, and jump by that period,
// cross-fading, to stay between one and a half and three periods behind it. The voices are summed
// (panned with stereo output) and scaled by 1/sqrt(n); the dry voice is not in the output.
//
// Units and conventions: delays, periods and tap positions count internal samples. The rings are
// indexed by the one ring position; i samples back is (ring position - i) modulo kRingSize. A
// tap's read point is position + fraction with the fraction in [-0.5, 0.5); positions run on
// below 0 (every ring wrap moves all taps down by kRingSize). A cross-fade of 1.0 or more means
// none runs. Only the first input channel is read, also with stereo input; the second output
// channel is written only with stereo output. The engine adds no latency.
//
// Threads: ProcessSamples runs on the audio thread. The setters run on the user-interface thread:
// the vibrato scale and the bypass flag are atomic fields the audio thread takes at its next
// block, and the drift's leak and step (the pitch variation) cross whole on a hand-over
// (handover.h), taken there as well; voice count, spread and timing are requests (like the host's
// reset and a rate change) carried out by whichever thread holds the engine, never under a
// running block. The tracker's high-pass for a new rate is designed on the user-interface thread
// and crosses whole on a hand-over with the rate it was designed for, taken once that rate is
// carried out (rate_handover.h). A block that finds the engine held, or no high-pass of its rate,
// passes its input, limited, to every output, as a bypassed block does.
class KP_DSPObject : public Downsample_DSP {
public:
    static constexpr int kRingSize = kEnsembleRingSize;
    static constexpr int kVoices = kEnsembleVoices;
    // Where a voice starts reading after a reset: this far behind its read point.
    static constexpr int kTapLead = 35;
    // The largest of the base delays: a voice's delay at Timing Variation 200.
    static constexpr int kLongestDelay = 8732;
    // The longest held period whose reads all stay inside the rings: a tap lies at most
    // delay + 35 + 3 periods + 2 samples behind the newest sample, and reads one more.
    static constexpr double kLongestPeriod = (kRingSize - 1 - kLongestDelay - kTapLead - 3) / 3.0;
    // The tracker gives up a lock rather than let its window's base lag rise above this: the
    // refined period is at most base lag + 18.5, so every held period stays at or below
    // kLongestPeriod.
    static constexpr int kMaximumBaseLag = 1191;
    // Voice updates between two direct computations of the vibrato phases.
    static constexpr int kVibratoAnchor = 64;

    KP_DSPObject();
    ~KP_DSPObject() override;
    KP_DSPObject(const KP_DSPObject&) = delete;
    KP_DSPObject& operator=(const KP_DSPObject&) = delete;

    // Audio thread: the per-sample loop.
    void ProcessSamples(float** in, float** out, int n) noexcept override;
    // Audio thread: one step of the acquisition on a decimated band-limited sample.
    virtual void AcquirePeriod(double sample);

    // User-interface thread: vibrato depth in percent of the table's depths (10 to 100).
    void SetVibratoVariation(float x);
    // User-interface thread: size of the random pitch drift (10 to 100).
    void SetPitchVariation(float x);
    // User-interface thread: percent of the base delays, halved (20 to 200: 200 gives the base
    // delays). The taps stay; voices reach their new read points by period jumps.
    void SetTimingVariation(float x);
    // User-interface thread: 0 (every voice centred) to 100 (voice 0 on the second channel only,
    // the last voice on the first only).
    void SetStereoSpread(float x);
    // User-interface thread: switching on also resets the engine; while on, the input passes,
    // limited, to every output, in time at every rate (around the rate adapter's cascades, whose
    // delay no latency covers: the engine reports none). Taken at the start of a block.
    void SetBypass(bool on);
    // User-interface thread: 1 to 32 active voices; new voices start at voice 0's taps.
    void SetVoiceCount(int n);

    // The state below, for inspection: audio thread, or any thread while no audio runs.
    struct VoiceState {
        int tap1Position;
        double tap1Fraction;
        int tap2Position;
        double tap2Fraction;
        double crossFade;
        int delay;
        double drift;
        double vibrato;
        double deviation;
        double panCosine;
        double panSine;
    };
    VoiceState GetVoice(int i) const;
    // The ring index a tap at `position` reads: taps normally lie less than one ring behind the
    // newest sample, but one that drifted out of reach (only parameters beyond the controls' ranges
    // can do that) still reads inside the ring, at its position modulo the ring.
    static int RingIndex(int position) { return EnsembleRingIndex(position); }
    int GetVoiceCount() const { return voiceCount; }
    double GetOutputGain() const { return outputGain; }
    double GetStereoSpread() const { return stereoSpread; }
    double GetPeriod() const { return tracker.Period(); }
    double GetHeldPeriod() const { return tracker.HeldPeriod(); }
    bool IsLocked() const { return tracker.Locked(); }
    int GetRingPosition() const { return ringPosition; }
    double GetInternalSampleRate() const { return internalRate; }
    BiquadCoefficients GetTrackerHighPass() const { return highPass.GetCoefficients(); }

protected:
    // Carried out for the host's reset and for the bypass switched on: cleared rings, the taps back
    // at their delays, tracking restarted; then the base Reset.
    void Reset() override;
    // User-interface thread: designs the high-pass for the new rate (throws for a rate it cannot
    // be designed at) and hands it over.
    void PrepareInternalSampleRate(double rate) override;
    // Carried out for a new rate: the high-pass designed for it and the fixed low-pass sections.
    // Rings, taps, tracking and voices stay.
    void SetInternalSampleRate(double rate) override;
    void SetInternalBlockSize(int n) override;
    void ProcessWhileBusy(float** in, float** out, int n) noexcept override;
    bool TakeRateSets() noexcept override;
    bool ProcessAtHostRate(float** in, float** out, int n) noexcept override;
    void CarryOut(unsigned bits) override;

private:
    static constexpr unsigned kVoiceCountRequest = kFirstEngineRequest;
    static constexpr unsigned kSpreadRequest = kFirstEngineRequest << 1;
    static constexpr unsigned kTimingRequest = kFirstEngineRequest << 2;

    // The parameters of one block, read once at its start.
    struct BlockSettings {
        double vibratoScale;
        double driftLeak;
        double driftStep;
    };

    void ClearBuffers();
    // The input, limited, to every output: a bypassed block and one that finds the engine held.
    void PassLimited(float** in, float** out, int n) const;
    void UpdateVocalRangeFilters();
    // The thread that holds the engine: the high-pass designed for the rate it runs at, when a new
    // one arrived.
    void TakeHighPass();
    // With every restart of the acquisition: the vibratos start again from their phase 0.
    void RestartVibrato();
    template <bool kFourLanes>
    void UpdateVoices();
    void AnchorVibrato(int first, int last);
    // The per-sample loop with the voices four at a time (compiled for AVX2), or voice by voice.
    __attribute__((target("avx2"))) void RunBlockFourLanes(const float* source, float* left, float* right, int n);
    void RunBlockPlain(const float* source, float* left, float* right, int n);
    template <bool kFourLanes>
    void ProcessSample(double x, float& left, float* right);
    void ApplyVoiceCount(int n);
    void ApplyStereoSpread(double x);
    void ApplyTimingVariation(double x);
    BlockSettings ReadBlockSettings();
    // x(m) of the tracker, the input m samples before the ring position.
    const double* TrackingHistory() const { return trackingRing.History(ringPosition); }

    int voiceCount = 1;
    double stereoSpread = 0.0;
    double internalRate = 0.0;
    int ringPosition = 0;
    biQuad_Filter highPass;
    biQuad_Filter lowPass[2];

    // Per voice, indexed by the voice number: taps, cross-fades, delays, deviations and pans.
    VoiceBank ensemble;
    double drift[kVoices] = {};
    double vibratoRate[kVoices] = {}; // Hz
    // vibratoRate / (internal rate x 0.2): the vibrato's phase advance per voice update over 2 pi.
    double vibratoCycles[kVoices] = {};
    double vibratoClock = 0.0; // voice updates since the acquisition last restarted
    // The vibratos' phases at the clock, turned by one rotation per update and computed afresh
    // every kVibratoAnchor updates; their depths and values.
    VibratoBank vibratos;
    int updatesSinceAnchor = 0;

    PitchTracker tracker{{kMaximumBaseLag, kLongestPeriod}};
    // The dithered input, twice: laid out for the voices' reads and for the tracker's windows.
    SourceRing sourceRing{kRingSize, 1};
    LagHistory<RingCopies::kAtWrap> trackingRing{kRingSize, PitchTracker::LongestLag(kMaximumBaseLag)};
    // The held period of every sample: read at each voice's read point.
    std::unique_ptr<double[]> heldPeriodRing;
    double outputGain = 1.0;
    BlockSettings block{};
    const bool fourLanes = FourLanesAvailable();

    // Written by the user-interface thread.
    std::atomic<bool> bypass{false};
    std::atomic<double> requestedVibratoScale{0.0};
    // What SetPitchVariation makes: the drift's leak and step.
    struct DriftSettings {
        double leak = 0.0;
        double step = 0.0;
    };
    Handover<DriftSettings> requestedDrift;
    std::atomic<int> requestedVoiceCount{1};
    std::atomic<double> requestedSpread{0.0};
    std::atomic<double> requestedTiming{0.0};
    RateHandover<BiquadCoefficients> highPassDesign;
};

} // namespace sorva
