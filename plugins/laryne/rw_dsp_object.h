#pragma once

#include <atomic>
#include <memory>

#include "plugins/laryne/kp_dsp_object.h"
#include "toolkit/dsp/area_map.h"
#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/glottal.h"
#include "toolkit/dsp/handover.h"
#include "toolkit/dsp/smooth_functions.h"
#include "toolkit/dsp/tract_taps.h"

namespace laryne {

// The LARYNE voice engine: vocal-tract analysis and resynthesis over the pitch tracker.
// Every 201 samples the newest stretch of the source-glottal-filtered voice is analysed by
// linear prediction (order 50; one period averaged over two while voiced), the reflection
// coefficients become tube areas smoothed over eight analyses, and the areas are resampled into
// the user's model tract. 1600 samples later the voice is inverse-filtered with the measured
// tract, given the model glottal tilt (and breath noise) and filtered through the model tract.
// New filters are reached by a linear glide over 20 samples.
//
// Predictor convention: c[0..m-1] predicts a sample as the sum of c[j] times the sample j + 1
// places earlier; the inverse filter subtracts the prediction, the synthesis filter adds it to
// its own past outputs.
//
// Threads: BeginSynthesisBlock and Synthesize run on the audio thread, the setters on the
// user-interface thread. Single values (order, precision, breath mix and switch) cross as atomic
// fields; sets cross whole on hand-overs (handover.h): the glottal filter pair, taken at the start
// of a block; the area map, taken at each analysis, and its gain at the start of a block; the
// breath high-pass, designed on the user-interface thread and taken at the next sample that mixes
// breath. Reset and the rate change are carried out as the rate adapter's requests. The area and
// count getters serve the tract-shape graph on the user-interface thread (display only: a profile
// read during an analysis may mix two).
class RW_DSPObject : public KP_DSPObject {
public:
    static constexpr int kFrameSize = 2848;
    static constexpr int kMaximumOrder = 100;
    static constexpr int kSynthesisDelay = 1600;
    static constexpr int kAnalysisInterval = 201;
    static constexpr int kGlideSamples = 20;
    static constexpr int kMaximumGlottalCoefficients = GlottalFilterPair::kMaximumTaps;

    RW_DSPObject();
    ~RW_DSPObject() override;

    // Carried out with a reset or a rate change: the tracker's buffers, then the rings, frames
    // and smoothers here.
    void ClearBuffers() override;
    // Any thread: 1600.
    int GetExtraLatency() override;
    // Audio thread: the glottal filters when they changed, the breath switch, the map gain and
    // the delay to the reported latency, for the block.
    void BeginSynthesisBlock() override;
    // Audio thread: whether the breath noise draws from the random stream in this block.
    bool SynthesisDrawsRandom() const override;
    // Audio thread: the resynthesis of one sample.
    double Synthesize(const double* dry, const double* heldPeriods, int position) override;

    // User-interface thread: the analysis order, 2 to 100 (throws the int 0 otherwise).
    virtual void SetLPCOrder(int order);
    // User-interface thread: white-noise factor 1 + 10^(-dB/20).
    virtual void SetPrecision(int dB);
    // User-interface thread: mix 0 to 1 and high-pass frequency in Hz; returns the breath flag.
    // Throws the int 0 for a frequency outside the open range from 0 to half the internal rate.
    virtual bool SetBreath(double mix, int frequency);
    // User-interface thread: the source glottal inverse filter (at most 10 coefficients).
    virtual void SetSourceGlottal(short count, const double* taps);
    // User-interface thread: the model glottal filter (at most 10 coefficients).
    virtual void SetModelGlottal(short count, const double* taps);
    // User-interface thread: n model sections (at most 100), each taken from a measured position
    // (clamped to 0..100) and scaled by a multiplier; widthGain scales the output.
    virtual void SetAreaMap(int n, const double* map, const double* multipliers, double widthGain);
    // Audio thread (and when a reset is carried out): makes the older coefficient frame current.
    virtual void SwapFrames();

    // User-interface thread, display only.
    int GetModelCount() const { return modelCount.load(std::memory_order_relaxed); }
    int GetOrder() const { return order.load(std::memory_order_relaxed); }
    double GetMeasuredArea(int i) const { return measuredAreas[i].load(std::memory_order_relaxed); }
    double GetModelArea(int i) const { return modelAreas[i].load(std::memory_order_relaxed); }

protected:
    // Carried out for the host's reset: the tracker's reset and ClearBuffers.
    void Reset() override;
    // User-interface thread: throws the int 0 for a rate that is not positive, or one at which
    // the breath high-pass cannot be designed; hands over the breath design for the rate.
    void PrepareInternalSampleRate(double rate) override;

    int ResampleModelAreas();

    int analysisCountdown = 0;
    short currentFrame = 0;
    short previousFrame = 1;
    double glide = 0.0;
    double lastPeriod = 0.0;
    // The model glottal filter's outputs (its feedback, and the results, which wait there until
    // the reported latency has passed), the synthesis filter's outputs (its feedback), the
    // source-glottal-filtered input, and the breath noise as it leaves the breath filter (the
    // memory of its pre-compensation, written while the breath is on).
    DelayRing<> excitationRing;
    DelayRing<> outputRing;
    DelayRing<> prefilteredRing;
    DelayRing<> breathRing;
    bool breathWasOn = false;

    // Read once per block (BeginSynthesisBlock).
    struct BlockSettings {
        bool breath = false;
        double mapGain = 1.0;
        // The synthesis delay, and from there to the reported latency.
        int synthesisDelay = 0;
        int resultDelay = 0;
    };
    BlockSettings block;
    std::unique_ptr<double[]> frame;
    double modelCoefficients[2][kMaximumOrder] = {};
    double measuredCoefficients[2][kMaximumOrder + 1] = {};
    double measuredGlideSteps[kMaximumOrder] = {};
    double modelGlideSteps[kMaximumOrder] = {};
    double predictorWork[kMaximumOrder + 1] = {};
    double autocorrelation[kMaximumOrder + 1] = {};
    double reflection[kMaximumOrder] = {};
    // The model tract's reflection coefficients, apart from the measured ones so that both
    // tracts' step-ups can run side by side.
    double modelReflection[kMaximumOrder] = {};
    std::atomic<double> modelAreas[kMaximumOrder];
    std::atomic<double> measuredAreas[kMaximumOrder];
    double coefficientWork[kMaximumOrder + 1] = {};
    smooth_functions autocorrelationSmoother;
    smooth_functions areaSmoother;
    biQuad_Filter breathFilter;
    Handover<BiquadCoefficients> breathDesign;
    std::atomic<double> breathMix{0.0};
    std::atomic<double> breathFrequency{0.0};
    std::atomic<bool> breathFlag{false};
    std::atomic<double> whiteNoiseFactor;
    int measuredCount[2] = {};
    int modelCoefficientCount[2] = {};
    std::atomic<int> order{50};
    std::atomic<int> modelCount{0};
    // From the user-interface thread to the audio thread, each whole.
    Handover<GlottalFilterPair> glottalFilters;
    Handover<AreaMap<kMaximumOrder>> areaMap;
    // Scratch for the areas the kernels work on in place.
    double areaWork[kMaximumOrder] = {};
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
    // The glottal filters as the audio thread applies them, taken at the block after a change.
    GlottalFilterPair glottal;

    double SourceGlottalFilter(const double* dry, int p) const;
    void CountDownToAnalysis(const double* heldPeriods, int p);
    void AdvanceGlide();
    void StartGlide();
    double InverseFilter(int t);
    void RunInverseFilter(int t);
    double ModelGlottalFilter(double y, int p) const;
    double MixBreath(double e, const double* heldPeriods, int t, int p);
    double SynthesisFilter(double x, int p) const;

    void Analyse(const double* heldPeriods, int p);
    int FillFrame(const double* heldPeriods, int p, double held);
    void ComputeAutocorrelation(int length, int lpcOrder);
    void ApplyLagWindow(double w0, int lpcOrder);
    void MeasureTract(int lpcOrder);
    // False when the model tract's synthesis filter would not be stable (a reflection
    // coefficient not inside -1..1).
    bool ModelTract();
    void StepUpTracts(int lpcOrder);
    void PrepareGlide(int lpcOrder);
    static void PrepareCoefficientGlide(double* previous, double* current, double* steps,
                                        int previousCount, int newCount);

    // User-interface thread: designs the breath high-pass and hands it over; throws the int 0
    // where it cannot be designed.
    void DesignBreathFilter(double rate, double frequency);
};

} // namespace laryne
