#pragma once

#include <atomic>
#include <memory>

#include "toolkit/dsp/area_map.h"
#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/glottal.h"
#include "toolkit/dsp/handover.h"
#include "toolkit/dsp/rate_handover.h"
#include "toolkit/dsp/smooth_functions.h"
#include "toolkit/dsp/tract_taps.h"
#include "toolkit/dsp/voice_kernels.h"

// The vocal-tract analysis and resynthesis of the voice engines (LARYNE's engine, BIV's timbre
// stage), on the ring positions of the engine's per-sample loop. Every analysis interval the
// newest stretch of the source-glottal-filtered voice is analysed by linear prediction (one
// period averaged over two while voiced), the reflection coefficients become tube areas smoothed
// over eight analyses, and the areas are resampled through the area map into the model tract.
// The voice a fixed delay earlier is inverse-filtered with the measured tract (the excitation),
// then filtered through the model tract and last through the model glottal filter. New filters
// are reached by a linear glide over 20 samples.
//
// The model glottal filter comes after both tract filters, not between them: with the identity
// map the model tract glides exactly as the measured one does, so the two cancel sample by sample
// even while they glide, and the glottal filters (the same pulse, standing still) cancel as well.
// Between the tract filters the glottal filter, with its 30 to 60 dB of gain near 0 Hz, would
// amplify whatever a glide leaves behind before the model tract could undo it.
//
// Predictor convention: c[0..m-1] predicts a sample as the sum of c[j] times the sample j + 1
// places earlier; the inverse filter subtracts the prediction, the all-pole filters add it to
// their own past outputs.
//
// What differs from engine to engine is passed to the constructor (Layout); what an engine does
// besides (LARYNE's breath, its delay of the result) stays in the engine, between Excite and
// Shape or after them.
//
// Threads: TakeSettings, TakeGlottalFilters, Excite and Shape run on the audio thread, Clear
// wherever a reset is carried out, the setters on the user-interface thread. The precision crosses
// as an atomic field, read at each analysis; the glottal filter pair and the area map with its gain
// cross whole on hand-overs (handover.h), taken at the start of a block, the pair only once the
// rate it was designed for is carried out (rate_handover.h). The area and count getters serve
// displays on any thread (a profile read during an analysis may mix two).
class TractResynthesis {
public:
    // The capacities every layout stays within.
    static constexpr int kOrderCapacity = 120;
    static constexpr int kFrameCapacity = 3;
    static constexpr int kIntervalCapacity = 401;
    static constexpr int kMaximumGlottalCoefficients = GlottalFilterPair::kMaximumTaps;

    struct Layout {
        // The engine's ring: the positions the per-sample steps are given, and the size of the
        // held-period ring the analysis reads, which repeats its last frameSize entries before
        // entry 0.
        int ringSize;
        // The highest order, a multiple of 4 up to kOrderCapacity; also the most model sections.
        int maximumOrder;
        // The analysis order, 2 up to maximumOrder (the model areas interpolate between two
        // measured sections); also the model's section count until an area map is set.
        int order;
        // The analysis frame's capacity, for the longest frames the engine's periods give
        // (FrameHolds).
        int frameSize;
        // Samples from one analysis to the next, up to kIntervalCapacity.
        int analysisInterval;
        // Coefficient frames in rotation, 2 or 3: each analysis fills the next; only the current
        // and the previous one are read.
        int frames;
    };

    // Whether an analysis frame of frameSize values holds the longest frames that periods up to
    // maximumPeriod give: a voice that has just ended takes two periods and a quarter, and every
    // frame its length plus the order.
    static constexpr bool FrameHolds(int frameSize, double maximumPeriod, int maximumOrder)
    {
        const int twoPeriods = static_cast<int>(2.0 * maximumPeriod + 0.5);
        return twoPeriods + static_cast<int>(0.25 * maximumPeriod) <= frameSize
            && twoPeriods + maximumOrder <= frameSize;
    }

    // Throws the int 0 for a layout outside the capacities or an order outside its range.
    explicit TractResynthesis(const Layout& layout);
    ~TractResynthesis();
    TractResynthesis(const TractResynthesis&) = delete;
    TractResynthesis& operator=(const TractResynthesis&) = delete;

    // Carried out with a reset or a rate change: rings, frames, glide and smoothers; the first
    // sample after it analyses. rate is the engine's internal rate, which sets the frame's length
    // (10 ms) until a voice has been held. The areas, the model count and the frame keep their
    // contents.
    void Clear(double rate);

    // Audio thread, at the start of a block: the area map, when a new one was published.
    void TakeSettings()
    {
        areaMap.Take();
        mapGain = areaMap.Current().gain;
    }
    // Audio thread, at the start of a block (the engine's TakeRateSets): the glottal filters
    // designed for the rate the last Clear was given, when new ones were published; false while
    // the pair it has was designed for another rate.
    bool TakeGlottalFilters()
    {
        if (const GlottalFilterPair* pair = glottalFilters.Take(analysisRate))
            glottal = *pair;
        return glottalFilters.Holds(analysisRate);
    }
    // Audio thread: the area map's gain, which scales the engine's result.
    double MapGain() const { return mapGain; }

    // Audio thread, for the sample at ring position p (heldPeriods: the engine's held-period ring):
    // the source glottal filter of the input into the prefiltered ring, the analysis when one is
    // due and a step of the glide; returns the excitation of ring index t, the sample the filters
    // shape. x[kStep * m] is the input m samples back (kStep 1: newest first, -1: oldest first),
    // for m up to kMaximumGlottalCoefficients. The positions come one a sample in ring order (0
    // after ringSize - 1): the rings copy what their windows reach across the wrap as it passes.
    template <int kStep>
    __attribute__((always_inline)) double Excite(const double* x, const double* heldPeriods, int p, int t)
    {
        if (p == 0) {
            prefilteredRing.Wrapped();
            tractRing.Wrapped();
            glottalRing.Wrapped();
        }
        if (heldPeriods[p] != 0.0)
            lastPeriod = heldPeriods[p];
        prefilteredRing.Write(p, SourceGlottalFilter<kStep>(x));
        CountDownToAnalysis(heldPeriods, p);
        if (glide < 1.0)
            AdvanceGlide();
        return InverseFilter(t);
    }
    // Audio thread, after Excite at the same p: the excitation through the model tract and the
    // model glottal filter; the result (before the map gain), which the ring keeps (Shaped).
    __attribute__((always_inline)) double Shape(double e, int p)
    {
        const int m = modelTaps.count;
        const double u = e + DotProductOfFours(modelTaps.taps, tractRing.data() + p - m, m);
        tractRing.Write(p, u);
        const double y = ModelGlottalFilter(u, p);
        glottalRing.Write(p, y);
        return y;
    }
    // Audio thread: Shape's result at ring index i.
    double Shaped(int i) const { return glottalRing[i]; }

    // User-interface thread: white-noise factor 1 + 10^(-dB/20).
    void SetPrecision(int dB);
    // User-interface thread: the source glottal inverse filter and the model glottal filter,
    // designed for the internal rate `rate`, which the audio thread takes together once it runs at
    // that rate. For a new rate they are handed over before the rate is asked for (through
    // Downsample_DSP::SetSampleRate's designSets), so that the first block at the rate has them.
    void SetGlottalFilters(const GlottalFilterPair& pair, double rate);
    // User-interface thread: n model sections (at most the layout's maximum order), each taken
    // from a measured position (clamped to 0 up to that order) and scaled by a multiplier; gain
    // scales the result.
    void SetAreaMap(int n, const double* map, const double* multipliers, double gain);
    // User-interface thread: the map as last set.
    const AreaMap<kOrderCapacity>& GetAreaMap() const { return areaMap.Published(); }

    // Any thread (displays): the order, and the model count and the areas of the last analysis.
    int GetOrder() const { return layout.order; }
    int GetModelCount() const { return modelCount.load(std::memory_order_relaxed); }
    double GetMeasuredArea(int i) const { return measuredAreas[i].load(std::memory_order_relaxed); }
    double GetModelArea(int i) const { return modelAreas[i].load(std::memory_order_relaxed); }
    // Audio thread (and tests on it): the coefficient frames the newest analysis filled and the
    // one before.
    int GetCurrentFrame() const { return currentFrame; }
    int GetPreviousFrame() const { return previousFrame; }

    // For inspection (the engines' state probes): every value carried from sample to sample or
    // from one analysis to the next, as visit(name, values, count).
    template <class Visit>
    void VisitState(Visit&& visit) const
    {
        visit("glide", &glide, 1);
        visit("last period", &lastPeriod, 1);
        visit("prefiltered ring", prefilteredRing.data(), layout.ringSize);
        visit("tract ring", tractRing.data(), layout.ringSize);
        visit("glottal ring", glottalRing.data(), layout.ringSize);
        visit("analysis frame", frame.get(), layout.frameSize);
        visit("model coefficients", &modelCoefficients[0][0], layout.frames * kOrderCapacity);
        visit("measured coefficients", &measuredCoefficients[0][0], layout.frames * (kOrderCapacity + 1));
        visit("measured glide steps", measuredGlideSteps, kOrderCapacity);
        visit("model glide steps", modelGlideSteps, kOrderCapacity);
        visit("predictor work", predictorWork, kOrderCapacity + 1);
        visit("autocorrelation", autocorrelation, kOrderCapacity + 1);
        visit("reflection", reflection, kOrderCapacity);
        visit("model reflection", modelReflection, kOrderCapacity);
        visit("coefficient work", coefficientWork, kOrderCapacity + 1);
        visit("area work", areaWork, kOrderCapacity);
        visit("lag window", lagWindow, kOrderCapacity + 1);
        double areas[kOrderCapacity];
        for (int i = 0; i < kOrderCapacity; ++i)
            areas[i] = GetMeasuredArea(i);
        visit("measured areas", areas, kOrderCapacity);
        for (int i = 0; i < kOrderCapacity; ++i)
            areas[i] = GetModelArea(i);
        visit("model areas", areas, kOrderCapacity);
        for (const Taps* taps : {&measuredTaps, &modelTaps}) {
            visit("tract taps", taps->taps, kOrderCapacity);
            visit("tract tap steps", taps->steps, kOrderCapacity);
        }
        visit("inverse filter run", inverseRun.values, kIntervalCapacity);
    }

protected:
    using Taps = TractTaps<kOrderCapacity>;

    const Layout layout;
    int analysisCountdown = 0;
    int currentFrame = 0;
    int previousFrame = 1;
    double glide = 0.0;
    double lastPeriod = 0.0;
    // The internal rate, for the frame before any voice and the glottal filters.
    double analysisRate = 0.0;
    // The input after the source glottal filter, the model tract's outputs (the feedback of the
    // synthesis filter) and the model glottal filter's outputs (its feedback, and the results).
    DelayRing<RingCopies::kAtWrap> prefilteredRing;
    DelayRing<RingCopies::kAtWrap> tractRing;
    DelayRing<RingCopies::kAtWrap> glottalRing;
    std::unique_ptr<double[]> frame;
    double modelCoefficients[kFrameCapacity][kOrderCapacity] = {};
    double measuredCoefficients[kFrameCapacity][kOrderCapacity + 1] = {};
    double measuredGlideSteps[kOrderCapacity] = {};
    double modelGlideSteps[kOrderCapacity] = {};
    double predictorWork[kOrderCapacity + 1] = {};
    double autocorrelation[kOrderCapacity + 1] = {};
    double reflection[kOrderCapacity] = {};
    // The model tract's reflection coefficients, apart from the measured ones so that both
    // tracts' step-ups can run side by side.
    double modelReflection[kOrderCapacity] = {};
    double coefficientWork[kOrderCapacity + 1] = {};
    // Scratch for the areas the kernels work on in place.
    double areaWork[kOrderCapacity] = {};
    // Written at each analysis, read by displays on any thread.
    std::atomic<double> measuredAreas[kOrderCapacity];
    std::atomic<double> modelAreas[kOrderCapacity];
    std::atomic<int> modelCount{0};
    smooth_functions autocorrelationSmoother;
    smooth_functions areaSmoother;
    std::atomic<double> whiteNoiseFactor;
    int measuredCount[kFrameCapacity] = {};
    int modelCoefficientCount[kFrameCapacity] = {};
    // The lag window of the last analysis, for lags 1 to its order, and the w0 it was made for.
    double lagWindow[kOrderCapacity + 1] = {};
    double lagWindowSpacing = 0.0;
    int lagWindowOrder = 0;
    Taps measuredTaps;
    Taps modelTaps;
    // From the sample the glide lands on up to the next analysis.
    InverseRun<kIntervalCapacity> inverseRun;
    // From the user-interface thread to the audio thread, each whole, and as the audio thread
    // applies them, taken at the start of a block.
    RateHandover<GlottalFilterPair> glottalFilters;
    Handover<AreaMap<kOrderCapacity>> areaMap;
    GlottalFilterPair glottal;
    double mapGain = 1.0;

private:
    // The glottal filters have four taps or fewer (the pulse models' predictors); the coefficients
    // past the count are 0, and subtracting or adding their products of 0 leaves every sum as it
    // is, so four taps serve every count up to four without a test per tap.
    template <int kStep>
    double SourceGlottalFilter(const double* x) const
    {
        const double* c = glottal.source;
        if (glottal.sourceCount <= 4)
            return x[0] - c[0] * x[kStep] - c[1] * x[2 * kStep] - c[2] * x[3 * kStep] - c[3] * x[4 * kStep];
        double s = x[0];
        for (int j = 0; j < glottal.sourceCount; ++j)
            s -= c[j] * x[(1 + j) * kStep];
        return s;
    }
    double ModelGlottalFilter(double u, int p) const
    {
        const double* Y = glottalRing.data();
        const double* c = glottal.model;
        if (glottal.modelCount <= 4)
            return u + c[0] * Y[p - 1] + c[1] * Y[p - 2] + c[2] * Y[p - 3] + c[3] * Y[p - 4];
        double y = u;
        for (int j = 0; j < glottal.modelCount; ++j)
            y += c[j] * Y[p - 1 - j];
        return y;
    }
    void CountDownToAnalysis(const double* heldPeriods, int p)
    {
        if (analysisCountdown == 0) {
            analysisCountdown = 1 - layout.analysisInterval;
            Analyse(heldPeriods, p);
        } else {
            ++analysisCountdown;
        }
    }
    // From the sample the glide lands on until the next analysis the measured tract stands still,
    // and the filter's inputs lie the engine's delay back, long written: over that stretch it runs
    // ahead, all its samples at once.
    double InverseFilter(int t)
    {
        if (inverseRun.Spent())
            RunInverseFilter(t);
        return inverseRun.Next();
    }
    void AdvanceGlide();
    void StartGlide();
    void RunInverseFilter(int t);

    void Analyse(const double* heldPeriods, int p);
    int FillFrame(const double* heldPeriods, int p, double held, int lpcOrder);
    void ApplyLagWindow(double w0, int lpcOrder);
    void MeasureTract(int lpcOrder);
    // False when the model tract's synthesis filter would not be stable (a reflection
    // coefficient not inside -1..1).
    bool ModelTract(int lpcOrder);
    int ResampleModelAreas(int lpcOrder);
    void PrepareGlide(int lpcOrder);
    static void PrepareCoefficientGlide(double* previous, double* current, double* steps,
                                        int previousCount, int newCount);
    void SwapFrames();
};
