#pragma once

#include <atomic>
#include <memory>

#include "plugins/biv/kp_dsp_object.h"
#include "toolkit/dsp/area_map.h"
#include "toolkit/dsp/glottal.h"
#include "toolkit/dsp/handover.h"
#include "toolkit/dsp/smooth_functions.h"
#include "toolkit/dsp/tract_taps.h"

namespace biv {

// The BIV voice engine: the doubling engine with the timbre stage as its synthesis hook. The
// timbre stage re-models the voice through a vocal tract uniformly longer or shorter than the
// measured one: every 401 samples the newest stretch of the source-glottal-filtered input is
// analysed by linear prediction (order 50; one period averaged over two while voiced), the
// reflection coefficients become tube areas smoothed over eight analyses, and the areas are
// resampled into the model tract that Laryne_shape sets. 3200 samples later the voice is
// inverse-filtered with the measured tract and filtered through the model tract and then the
// model glottal filter. New filters are reached by a linear glide over 20 samples. Its output
// feeds only the double; the dry voice is not re-modelled.
//
// The model glottal filter comes last, after both tract filters, not between them: with the
// identity map the model tract glides exactly as the measured one does, so the two cancel
// sample by sample even while they glide, and the glottal filters (the same pulse, standing
// still) cancel as well. Between the tract filters the glottal filter, with its 30 to 60 dB of
// gain near 0 Hz, would amplify whatever a glide leaves behind before the model tract could
// undo it. While the filters stand still the order changes nothing.
//
// Predictor convention: c[0..m-1] predicts a sample as the sum of c[j] times the sample j + 1
// places earlier; the inverse filter subtracts the prediction, the all-pole filters add it to
// their own past outputs.
//
// Threads: ProcessSamples and Synthesize run on the audio thread, the setters on the
// user-interface thread. Single values (order, precision) cross as atomic fields; the glottal
// filter pair and the area map with its gain cross whole on hand-overs (handover.h), taken at the
// next sample. Reset and the rate change are carried out as the rate adapter's requests.
class RW_DSPObject : public KP_DSPObject {
public:
    static constexpr int kFrameSize = 2880;
    static constexpr int kMaximumOrder = 120;
    static constexpr int kSynthesisDelay = 3200;
    static constexpr int kAnalysisInterval = 401;
    static constexpr int kGlideSamples = 20;
    static constexpr int kFrames = 3;
    static constexpr int kMaximumGlottalCoefficients = GlottalFilterPair::kMaximumTaps;

    RW_DSPObject();
    ~RW_DSPObject() override;

    // Audio thread: the doubling engine's per-sample loop, with this class's resynthesis inline.
    void ProcessSamples(float** in, float** out, int n) noexcept override;

    // Carried out with a reset or a rate change: the doubling engine's buffers, then the rings,
    // frames and smoothers here.
    void ClearBuffers() override;
    // Any thread: 3200.
    int GetExtraLatency() override;
    // Audio thread: the timbre stage's output for one sample.
    double Synthesize(const double* inputHistory, const double* heldPeriods, int position) override;

    // User-interface thread: the analysis order, 2 to 120 (throws the int 0 otherwise).
    virtual void SetLPCOrder(int order);
    // User-interface thread: white-noise factor 1 + 10^(-dB/20).
    virtual void SetPrecision(int dB);
    // User-interface thread: the source glottal inverse filter (at most 10 coefficients).
    virtual void SetSourceGlottal(short count, const double* taps);
    // User-interface thread: the model glottal filter (at most 10 coefficients).
    virtual void SetModelGlottal(short count, const double* taps);
    // User-interface thread: n model sections (at most 120), each taken from a measured position
    // (clamped to 0..120) and scaled by a multiplier; outputScale scales the output.
    virtual void SetAreaMap(int n, const double* map, const double* multipliers, double outputScale);
    // Audio thread (and when a reset is carried out): makes the next coefficient frame current.
    virtual void SwapFrames();
    // Audio thread, at each analysis: the model areas from the measured ones through the map;
    // returns their count.
    virtual int ResampleModelAreas();

    // Audio thread (and tests on it).
    int GetModelCount() const { return modelCount; }
    int GetOrder() const { return order.load(std::memory_order_relaxed); }
    double GetMeasuredArea(int i) const { return measuredAreas[i]; }
    double GetModelArea(int i) const { return modelAreas[i]; }
    int GetCurrentFrame() const { return currentFrame; }
    int GetPreviousFrame() const { return previousFrame; }
    // User-interface thread: the map as last set.
    int GetSectionCount() const { return areaMap.Published().count; }
    double GetSectionPosition(int i) const { return areaMap.Published().positions[i]; }
    double GetMapGain() const { return areaMap.Published().gain; }

protected:
    // Carried out for the host's reset: the doubling engine's reset and ClearBuffers.
    void Reset() override;

    int analysisCountdown = 0;
    short currentFrame = 0;
    short previousFrame = 1;
    double glide = 0.0;
    double lastPeriod = 0.0;
    // The model tract's past outputs, the feedback of the synthesis filter.
    DelayRing<RingCopies::kAtWrap> tractRing;
    // The model glottal filter's past outputs (the stage's output before the map gain), its
    // feedback.
    DelayRing<RingCopies::kAtWrap> glottalRing;
    // The input after the source glottal filter; indexed by the ring position.
    DelayRing<RingCopies::kAtWrap> prefilteredRing;
    std::unique_ptr<double[]> frame;
    double modelCoefficients[kFrames][kMaximumOrder] = {};
    double measuredCoefficients[kFrames][kMaximumOrder + 1] = {};
    double measuredGlideSteps[kMaximumOrder] = {};
    double modelGlideSteps[kMaximumOrder] = {};
    double predictorWork[kMaximumOrder + 1] = {};
    double autocorrelation[kMaximumOrder + 1] = {};
    double reflection[kMaximumOrder] = {};
    // The model tract's reflection coefficients, apart from the measured ones so that both
    // tracts' step-ups can run side by side.
    double modelReflection[kMaximumOrder] = {};
    double modelAreas[kMaximumOrder] = {};
    double measuredAreas[kMaximumOrder] = {};
    double coefficientWork[kMaximumOrder + 1] = {};
    smooth_functions autocorrelationSmoother;
    smooth_functions areaSmoother;
    std::atomic<double> whiteNoiseFactor;
    int measuredCount[kFrames] = {};
    int modelCoefficientCount[kFrames] = {};
    std::atomic<int> order{50};
    int modelCount = 0;
    // From the user-interface thread to the audio thread, each whole.
    Handover<GlottalFilterPair> glottalFilters;
    Handover<AreaMap<kMaximumOrder>> areaMap;
    // The lag window of the last analysis, for lags 1 to its order, and the w0 it was made for.
    double lagWindow[kMaximumOrder + 1] = {};
    double lagWindowSpacing = 0.0;
    int lagWindowOrder = 0;

    using TractTaps = ::TractTaps<kMaximumOrder>;
    TractTaps measuredTaps;
    TractTaps modelTaps;
    // From the sample the glide lands on up to the next analysis.
    using InverseRun = ::InverseRun<kAnalysisInterval>;
    InverseRun inverseRun;

private:
    // The glottal filters as the audio thread applies them, taken at the sample after a change.
    GlottalFilterPair glottal;

    // The timbre stage's output for one sample: the body of Synthesize.
    double Resynthesize(const double* inputHistory, const double* heldPeriods, int p);
    double SourceGlottalFilter(const double* inputHistory) const;
    void CountDownToAnalysis(const double* heldPeriods, int p);
    void AdvanceGlide();
    void StartGlide();
    double InverseFilter(int t);
    void RunInverseFilter(int t);
    double ModelGlottalFilter(double u, int p) const;
    double SynthesisFilter(double x, int p) const;

    void Analyse(const double* heldPeriods, int p);
    int FillFrame(const double* heldPeriods, int p, double held, int lpcOrder);
    void ApplyLagWindow(double w0, int lpcOrder);
    void MeasureTract(int lpcOrder);
    // False when the model tract's synthesis filter would not be stable (a reflection
    // coefficient not inside -1..1).
    bool ModelTract();
    void PrepareGlide(int lpcOrder);
    static void PrepareCoefficientGlide(double* previous, double* current, double* steps,
                                        int previousCount, int newCount);
};

} // namespace biv
