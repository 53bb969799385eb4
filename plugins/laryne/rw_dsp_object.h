#pragma once

#include "plugins/laryne/kp_dsp_object.h"
#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/rate_handover.h"
#include "toolkit/dsp/tract_resynthesis.h"

namespace laryne {

// The LARYNE voice engine: the tract analysis and resynthesis (tract_resynthesis.h) over the pitch
// tracker, every 201 samples at order 50 (the user's model tract set through Area_curves), 1600
// samples behind the input, with breath noise mixed into the excitation. The result waits in the
// ring until the reported latency has passed, as the bypass path does.
//
// Threads: BeginSynthesisBlock and Synthesize run on the audio thread, the setters on the
// user-interface thread. The precision crosses as an atomic field; sets cross whole on hand-overs
// (handover.h), taken at the start of a block: the glottal filter pair, the area map with its gain,
// and the breath (mix, switch and the high-pass designed on the user-interface thread); the pair
// and the breath, made for a rate, only once that rate is carried out. Reset and the rate change
// are carried out as the rate adapter's requests. The area and count getters serve the tract-shape
// graph on the user-interface thread (display only: a profile read during an analysis may mix two).
class RW_DSPObject : public KP_DSPObject, public TractResynthesis {
public:
    static constexpr int kFrameSize = 2848;
    static constexpr int kMaximumOrder = 100;
    static constexpr int kOrder = 50;
    static constexpr int kSynthesisDelay = 1600;
    static constexpr int kAnalysisInterval = 201;
    static constexpr int kFrames = 2;

    // The analysis order, 2 up to kMaximumOrder (throws the int 0 otherwise): the engine
    // analyses at kOrder; other orders are for tests.
    explicit RW_DSPObject(int order = kOrder);
    ~RW_DSPObject() override;

    // Audio thread: the tracker's per-sample loop with the resynthesis inline, for this class and
    // every class derived from it.
    void ProcessSamples(float** in, float** out, int n) noexcept final;

    // Carried out with a reset or a rate change: the tracker's buffers, then the resynthesis and
    // the breath here.
    void ClearBuffers() override;
    // Any thread: 1600.
    int GetExtraLatency() override;
    // Audio thread: the area map when it changed, and the delay to the reported latency, for the
    // block.
    void BeginSynthesisBlock() override;
    // Audio thread: whether the breath noise draws from the random stream in this block.
    bool SynthesisDrawsRandom() const override;
    // Audio thread: the resynthesis of one sample; the same for this class and every class
    // derived from it.
    double Synthesize(const double* dry, const double* heldPeriods, int position) final;

    // User-interface thread: mix 0 to 1 and high-pass frequency in Hz; returns the breath flag.
    // Throws the int 0 for a frequency outside the open range from 0 to half the internal rate.
    virtual bool SetBreath(double mix, int frequency);

protected:
    // Carried out for the host's reset: the tracker's reset and ClearBuffers.
    void Reset() override;
    // User-interface thread: throws the int 0 for a rate that is not positive, or one at which
    // the breath high-pass cannot be designed; hands over the breath for the rate.
    void PrepareInternalSampleRate(double rate) override;
    // Audio thread: the breath and the glottal filters made for the rate, when they changed.
    bool TakeRateSets() noexcept override;

    // What SetBreath makes, for one internal rate.
    struct Breath {
        double mix = 0.0;
        // Hz; 0, and no design, until the breath is first set.
        double frequency = 0.0;
        bool on = false;
        BiquadCoefficients design;
    };
    // Read once per block (BeginSynthesisBlock).
    struct BlockSettings {
        bool breath = false;
        // The synthesis delay, and from there to the reported latency.
        int synthesisDelay = 0;
        int resultDelay = 0;
    };
    BlockSettings block;
    // The breath noise as it leaves the breath filter: the memory of its pre-compensation,
    // written while the breath is on.
    DelayRing<> breathRing;
    bool breathWasOn = false;
    biQuad_Filter breathFilter;
    // The breath the blocks run with (its design in breathFilter).
    Breath breath;
    RateHandover<Breath> breathSettings;

private:
    double Resynthesize(const double* dry, const double* heldPeriods, int p);
    double MixBreath(double e, const double* heldPeriods, int t, int p);
};

} // namespace laryne
