#include "plugins/biv/rw_dsp_object.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "plugins/biv/kp_dsp_object_loop.h"
#include "toolkit/dsp/check.h"
#include "toolkit/dsp/lpc.h"
#include "toolkit/dsp/voice_kernels.h"

namespace biv {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;


static_assert(RW_DSPObject::kMaximumOrder % 4 == 0, "the tract filters' taps are padded to fours");

constexpr int kSmoothedFrames = 8;
constexpr int kDefaultOrder = 50;
constexpr double kDefaultPrecisionDB = 60.0;
constexpr double kGlideStep = 0.05; // twenty steps from one analysis's filters to the next
constexpr double kSilentFrameEnergy = 1e-12;
// This value of pi, not the closest double, shapes the lag window.
constexpr double kLagWindowPi = 3.14159265426;

// The longest frames that the tracker's period bound allows must fit the frame buffer: a voice
// that has just ended takes two periods and a quarter, and every frame its length plus the order.
static_assert(static_cast<int>(2.0 * KP_DSPObject::kMaximumPeriod + 0.5)
                  + static_cast<int>(0.25 * KP_DSPObject::kMaximumPeriod)
              <= RW_DSPObject::kFrameSize);
static_assert(static_cast<int>(2.0 * KP_DSPObject::kMaximumPeriod + 0.5) + RW_DSPObject::kMaximumOrder
              <= RW_DSPObject::kFrameSize);
// The frame reads the held periods of a whole frame back as one window.
static_assert(RW_DSPObject::kFrameSize <= KP_DSPObject::kHeldPeriodRingGuard);
// The source glottal filter reads that many inputs back.
static_assert(RW_DSPObject::kMaximumGlottalCoefficients <= KP_DSPObject::kInputHistoryReach);
// The stage's delay leaves room in the rings for the timing depth and the dry offset.
static_assert(RW_DSPObject::kSynthesisDelay + KP_DSPObject::kMaximumTimingDepth < KP_DSPObject::kRingSize);

} // namespace

RW_DSPObject::RW_DSPObject()
    : tractRing(kRingSize, kMaximumOrder),
      glottalRing(kRingSize, kMaximumGlottalCoefficients),
      // The analysis frame reads up to kFrameSize samples back, the inverse filter the order.
      prefilteredRing(kRingSize, kFrameSize),
      frame(std::make_unique<double[]>(kFrameSize)),
      autocorrelationSmoother(kSmoothedFrames, kMaximumOrder + 1),
      areaSmoother(kSmoothedFrames, kMaximumOrder),
      whiteNoiseFactor(1.0 + std::pow(10.0, -kDefaultPrecisionDB / 20.0)),
      areaMap(AreaMap<kMaximumOrder>{.count = kDefaultOrder})
{
    for (int i = 0; i < kDefaultOrder; ++i) {
        modelAreas[i] = 1.0;
        measuredAreas[i] = 1.0;
    }
    order.store(kDefaultOrder, kRelaxed);
    Downsample_DSP::SetSampleRate(44100.0);
}

RW_DSPObject::~RW_DSPObject() = default;

void RW_DSPObject::Reset()
{
    KP_DSPObject::Reset();
    ClearBuffers();
}

void RW_DSPObject::ClearBuffers()
{
    KP_DSPObject::ClearBuffers();
    glottalRing.Clear();
    tractRing.Clear();
    prefilteredRing.Clear();
    currentFrame = 0;
    SwapFrames();
    SwapFrames();
    StartGlide();
    analysisCountdown = 0;
    lastPeriod = 0.0;
    autocorrelationSmoother.Reset();
    areaSmoother.Reset();
}

int RW_DSPObject::GetExtraLatency()
{
    return kSynthesisDelay;
}

__attribute__((always_inline)) inline double RW_DSPObject::Resynthesize(const double* inputHistory, const double* heldPeriods, int p)
{
    if (glottalFilters.Take())
        glottal = glottalFilters.Current();
    areaMap.Take();
    if (p == 0) {
        prefilteredRing.Wrapped();
        tractRing.Wrapped();
        glottalRing.Wrapped();
    }
    if (heldPeriods[p] != 0.0)
        lastPeriod = heldPeriods[p];
    prefilteredRing.Write(p, SourceGlottalFilter(inputHistory));
    CountDownToAnalysis(heldPeriods, p);
    AdvanceGlide();
    // The filters of the newest analysis shape the sample this many places earlier.
    const int t = RingIndex(p - kSynthesisDelay);
    const double e = InverseFilter(t);
    const double u = SynthesisFilter(e, p);
    tractRing.Write(p, u);
    const double y = ModelGlottalFilter(u, p);
    glottalRing.Write(p, y);
    return y * areaMap.Current().gain;
}

double RW_DSPObject::Synthesize(const double* inputHistory, const double* heldPeriods, int p)
{
    return Resynthesize(inputHistory, heldPeriods, p);
}

// The engine itself runs its resynthesis inline in the loop, which spares a call per sample; a
// class derived from it may replace the hook, and then the loop calls the hook through its slot.
void RW_DSPObject::ProcessSamples(float** in, float** out, int n) noexcept
{
    if (typeid(*this) != typeid(RW_DSPObject)) {
        KP_DSPObject::ProcessSamples(in, out, n);
        return;
    }
    RunSamples(in, out, n, [this](const double* input, const double* heldPeriods, int position) {
        return Resynthesize(input, heldPeriods, position);
    });
}

// The glottal filters have four taps or fewer (the pulse models' predictors); the coefficients past
// the count are 0, and subtracting or adding their products of 0 leaves every sum as it is, so
// four taps serve every count up to four without a test per tap.
// x[m] is the input m samples back.
inline double RW_DSPObject::SourceGlottalFilter(const double* x) const
{
    const double* c = glottal.source;
    if (glottal.sourceCount <= 4)
        return x[0] - c[0] * x[1] - c[1] * x[2] - c[2] * x[3] - c[3] * x[4];
    double s = x[0];
    for (int j = 0; j < glottal.sourceCount; ++j)
        s -= c[j] * x[1 + j];
    return s;
}

void RW_DSPObject::CountDownToAnalysis(const double* heldPeriods, int p)
{
    if (analysisCountdown == 0) {
        analysisCountdown = 1 - kAnalysisInterval;
        Analyse(heldPeriods, p);
    } else {
        ++analysisCountdown;
    }
}

// While gliding, the previous frame's filters (in the taps since the analysis) step towards the
// current frame's; the twentieth step lands on the current frame itself.
void RW_DSPObject::AdvanceGlide()
{
    if (glide >= 1.0)
        return;
    glide = std::min(glide + kGlideStep, 1.0);
    if (glide < 1.0) {
        measuredTaps.StepGlide();
        modelTaps.StepGlide();
    } else {
        measuredTaps.LayOut(measuredCoefficients[currentFrame], nullptr, measuredCount[currentFrame]);
        modelTaps.LayOut(modelCoefficients[currentFrame], nullptr, modelCoefficientCount[currentFrame]);
    }
}

// At every analysis, whatever its outcome: the glide starts from the previous frame.
void RW_DSPObject::StartGlide()
{
    inverseRun.Clear();
    measuredTaps.LayOut(measuredCoefficients[previousFrame], measuredGlideSteps,
                        std::max(measuredCount[previousFrame], measuredCount[currentFrame]));
    modelTaps.LayOut(modelCoefficients[previousFrame], modelGlideSteps,
                     std::max(modelCoefficientCount[previousFrame], modelCoefficientCount[currentFrame]));
}

// From the sample the glide lands on until the next analysis the measured tract stands still,
// and the filter's inputs lie 3200 samples back, long written: over that stretch it runs ahead,
// all its samples at once.
inline double RW_DSPObject::InverseFilter(int t)
{
    if (inverseRun.Spent())
        RunInverseFilter(t);
    return inverseRun.Next();
}

void RW_DSPObject::RunInverseFilter(int t)
{
    // The samples from this one to the one before the next analysis (the countdown has counted
    // this sample already); while the glide runs, this one alone.
    const int count = glide >= 1.0 ? std::clamp(1 - analysisCountdown, 1, kAnalysisInterval) : 1;
    inverseRun.Fill(measuredTaps, prefilteredRing.data(), kRingSize, t, count);
}

inline double RW_DSPObject::ModelGlottalFilter(double u, int p) const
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

inline double RW_DSPObject::SynthesisFilter(double x, int p) const
{
    const int m = modelTaps.count;
    return x + DotProductOfFours(modelTaps.taps, tractRing.data() + p - m, m);
}

void RW_DSPObject::Analyse(const double* heldPeriods, int p)
{
    const double held = heldPeriods[p];
    const int lpcOrder = order.load(kRelaxed);
    const int length = FillFrame(heldPeriods, p, held, lpcOrder);
    Autocorrelation(frame.get(), length, autocorrelation, lpcOrder + 1);
    const double spacing = held != 0.0 ? held : lastPeriod != 0.0 ? lastPeriod : length;
    ApplyLagWindow(kLagWindowPi / spacing, lpcOrder);
    autocorrelationSmoother.Average(autocorrelation, lpcOrder + 1);
    if (autocorrelation[0] < kSilentFrameEnergy)
        autocorrelation[0] = 1.0;
    autocorrelation[0] *= whiteNoiseFactor.load(kRelaxed);

    const int status = LevinsonDurbin(lpcOrder, autocorrelation, predictorWork, reflection,
                                      coefficientWork);
    SwapFrames();
    bool failed = status != kLevinsonOk;
    if (!failed) {
        MeasureTract(lpcOrder);
        // Areas driven out of range (an input far beyond full scale can underflow or overflow
        // the chain of section ratios) would give the model tract an unstable synthesis filter:
        // such an analysis fails like one whose recursion did.
        failed = !ModelTract();
    }
    if (failed) {
        autocorrelationSmoother.Reset();
        areaSmoother.Reset();
    } else {
        // The predictors of both tracts from their reflection coefficients: two independent
        // recursions, run side by side.
        ReflectionToPredictorPair(lpcOrder, reflection, measuredCoefficients[currentFrame], modelCount,
                                  modelReflection, modelCoefficients[currentFrame], coefficientWork);
        PrepareGlide(lpcOrder);
    }
    StartGlide();
}

// Fills the frame newest sample first and returns its length N; the frame holds N + order
// values, the last order of them for the lags that reach past N.
int RW_DSPObject::FillFrame(const double* heldPeriods, int p, double held, int lpcOrder)
{
    // The rings' guards let P[p - i] and H[p - i] reach back a whole frame without wrapping.
    const double* P = prefilteredRing.data();
    double* F = frame.get();

    if (held == 0.0 && lastPeriod == 0.0) {
        // 10 ms; only an internal rate above 276000 Hz would need the limit.
        const int length = static_cast<int>(std::min(0.01 * internalRate.load(kRelaxed),
                                                     static_cast<double>(kFrameSize - lpcOrder)));
        Reverse(P + p - length + 1, F, length);
        std::fill_n(F + length, lpcOrder, 0.0);
        return length;
    }

    int length = 0;
    int quarter = 0;
    if (held != 0.0) {
        // One period, each value the mean of two successive periods.
        length = static_cast<int>(held + 0.5);
        quarter = static_cast<int>(0.25 * held);
        AverageOverTwoPeriods(P, heldPeriods, p, kRingSize, F, length + quarter);
    } else {
        // The voice has just ended: two of its last periods.
        length = static_cast<int>(2.0 * lastPeriod + 0.5);
        quarter = static_cast<int>(0.25 * lastPeriod);
        Reverse(P + p - (length + quarter) + 1, F, length + quarter);
    }

    // Close the frame into a ring with a smooth seam: fade the newest quarter period into the
    // samples one frame length earlier, then repeat the start after the end, one value after the
    // other, so that a frame shorter than the order repeats itself circularly.
    for (int i = 0; i < quarter; ++i) {
        const double w = 1.0 - static_cast<double>(i) / quarter;
        F[i] = (1.0 - w) * F[i] + w * F[length + i];
    }
    for (int j = 0; j < lpcOrder; ++j)
        F[length + j] = F[j];
    return length;
}

// Smooths the spectrum over the spacing of the harmonics: (sin(k w0) / (k w0))^2. The window
// depends on w0 alone, which stays the same from one analysis to the next where no voice is
// tracked. The sines come from turning (cos, sin) by w0 from one lag to the next: one sine and
// cosine a window instead of one sine a lag, at a rounding error that grows by about one part in
// 10^16 a lag.
void RW_DSPObject::ApplyLagWindow(double w0, int lpcOrder)
{
    if (!(w0 == lagWindowSpacing && lpcOrder == lagWindowOrder)) {
        const double turnCos = std::cos(w0);
        const double turnSin = std::sin(w0);
        double c = 1.0;
        double s = 0.0;
        for (int k = 1; k <= lpcOrder; ++k) {
            const double nextSin = s * turnCos + c * turnSin;
            c = c * turnCos - s * turnSin;
            s = nextSin;
            const double sinc = s / (k * w0);
            lagWindow[k] = sinc * sinc;
        }
        lagWindowSpacing = w0;
        lagWindowOrder = lpcOrder;
    }
    for (int k = 1; k <= lpcOrder; ++k)
        autocorrelation[k] *= lagWindow[k];
}

void RW_DSPObject::MeasureTract(int lpcOrder)
{
    ReflectionToAreas(lpcOrder, reflection, measuredAreas);
    areaSmoother.Average(measuredAreas, lpcOrder);
    AreasToReflection(lpcOrder, reflection, measuredAreas);
}

bool RW_DSPObject::ModelTract()
{
    modelCount = ResampleModelAreas();
    AreasToReflection(modelCount, modelReflection, modelAreas);
    for (int i = 0; i < modelCount; ++i)
        if (!(std::abs(modelReflection[i]) < 1.0))
            return false;
    return true;
}

void RW_DSPObject::PrepareGlide(int lpcOrder)
{
    PrepareCoefficientGlide(measuredCoefficients[previousFrame], measuredCoefficients[currentFrame],
                            measuredGlideSteps, measuredCount[previousFrame], lpcOrder);
    PrepareCoefficientGlide(modelCoefficients[previousFrame], modelCoefficients[currentFrame],
                            modelGlideSteps, modelCoefficientCount[previousFrame], modelCount);
    measuredCount[currentFrame] = lpcOrder;
    modelCoefficientCount[currentFrame] = modelCount;
}

void RW_DSPObject::PrepareCoefficientGlide(double* previous, double* current, double* steps,
                                           int previousCount, int newCount)
{
    if (newCount > previousCount)
        std::fill(previous + previousCount, previous + newCount, 0.0);
    else if (newCount < previousCount)
        std::fill(current + newCount, current + previousCount, 0.0);
    const int count = std::max(previousCount, newCount);
    for (int j = 0; j < count; ++j)
        steps[j] = (current[j] - previous[j]) * kGlideStep;
}

int RW_DSPObject::ResampleModelAreas()
{
    const AreaMap<kMaximumOrder>& map = areaMap.Current();
    const int lpcOrder = order.load(kRelaxed);
    for (int i = 0; i < map.count; ++i) {
        // Positions past order - 1 extend the last two measured areas linearly.
        const double position = map.positions[i];
        const int k = std::min(static_cast<int>(position), lpcOrder - 2);
        const double f = position - k;
        modelAreas[i] = map.multipliers[i] * ((1.0 - f) * measuredAreas[k] + f * measuredAreas[k + 1]);
    }
    return map.count;
}

// Three frames in rotation; only the current and the previous one are ever read.
void RW_DSPObject::SwapFrames()
{
    previousFrame = currentFrame;
    currentFrame = static_cast<short>(currentFrame + 1 == kFrames ? 0 : currentFrame + 1);
    glide = 0.0;
    std::fill_n(measuredCoefficients[currentFrame], kMaximumOrder, 0.0);
    std::fill_n(modelCoefficients[currentFrame], kMaximumOrder, 0.0);
    std::fill_n(measuredGlideSteps, kMaximumOrder, 0.0);
    std::fill_n(modelGlideSteps, kMaximumOrder, 0.0);
    measuredCount[currentFrame] = 0;
    modelCoefficientCount[currentFrame] = 0;
}

void RW_DSPObject::SetLPCOrder(int lpcOrder)
{
    // The coefficient, area and smoother arrays hold an order of 120; the model areas need two
    // measured sections to interpolate between.
    CheckOrThrow(lpcOrder >= 2 && lpcOrder <= kMaximumOrder);
    order.store(lpcOrder, kRelaxed);
}

void RW_DSPObject::SetPrecision(int dB)
{
    whiteNoiseFactor.store(1.0 + std::pow(10.0, -dB / 20.0), kRelaxed);
}

void RW_DSPObject::SetSourceGlottal(short count, const double* taps)
{
    glottalFilters.Publish(glottalFilters.Published().WithSource(count, taps));
}

void RW_DSPObject::SetModelGlottal(short count, const double* taps)
{
    glottalFilters.Publish(glottalFilters.Published().WithModel(count, taps));
}

void RW_DSPObject::SetAreaMap(int n, const double* map, const double* multipliers, double outputScale)
{
    areaMap.Publish(AreaMap<kMaximumOrder>::Of(n, map, multipliers, outputScale));
}

} // namespace biv
