#pragma once

#include "plugins/biv/kp_dsp_object.h"
#include "toolkit/dsp/tract_resynthesis.h"

namespace biv {

// The BIV voice engine: the doubling engine with the timbre stage as its synthesis hook. The
// timbre stage re-models the voice through a vocal tract uniformly longer or shorter than the
// measured one (the model tract that Laryne_shape sets): the tract analysis and resynthesis
// (tract_resynthesis.h) every 401 samples, at order 50, 3200 samples behind the input. Its output
// feeds only the double; the dry voice is not re-modelled.
//
// Threads: ProcessSamples and Synthesize run on the audio thread, the setters on the
// user-interface thread; the timbre stage takes its glottal filters (those made for the rate it
// runs at) and area map at the start of a block. Reset and the rate change are carried out as the
// rate adapter's requests.
class RW_DSPObject : public KP_DSPObject, public TractResynthesis {
public:
    static constexpr int kFrameSize = 2880;
    static constexpr int kMaximumOrder = 120;
    static constexpr int kOrder = 50;
    static constexpr int kSynthesisDelay = 3200;
    static constexpr int kAnalysisInterval = 401;
    static constexpr int kFrames = 3;

    // The analysis order, 2 up to kMaximumOrder (throws the int 0 otherwise): the engine
    // analyses at kOrder; other orders are for tests.
    explicit RW_DSPObject(int order = kOrder);
    ~RW_DSPObject() override;

    // Audio thread: the doubling engine's per-sample loop with the timbre stage inline, for this
    // class and every class derived from it.
    void ProcessSamples(float** in, float** out, int n) noexcept final;

    // Carried out with a reset or a rate change: the doubling engine's buffers, then the timbre
    // stage's.
    void ClearBuffers() override;
    // Any thread: 3200.
    int GetExtraLatency() override;
    // Audio thread: the timbre stage's output for one sample.
    double Synthesize(const double* inputHistory, const double* heldPeriods, int position) final;

protected:
    // Carried out for the host's reset: the doubling engine's reset and ClearBuffers.
    void Reset() override;
    // Audio thread: the glottal filters made for the rate, when they changed.
    bool TakeRateSets() noexcept override;

private:
    double Resynthesize(const double* inputHistory, const double* heldPeriods, int p);
};

} // namespace biv
