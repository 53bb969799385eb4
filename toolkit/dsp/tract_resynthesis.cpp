#include "toolkit/dsp/tract_resynthesis.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dsp/check.h"
#include "toolkit/dsp/lpc.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

static_assert(TractResynthesis::kOrderCapacity % 4 == 0, "the tract filters' taps are padded to fours");

constexpr int kSmoothedFrames = 8;
constexpr double kDefaultPrecisionDB = 60.0;
constexpr double kGlideStep = 0.05; // twenty steps from one analysis's filters to the next
constexpr double kSilentFrameEnergy = 1e-12;
// This value of pi, not the closest double, shapes the lag window.
constexpr double kLagWindowPi = 3.14159265426;

const TractResynthesis::Layout& Checked(const TractResynthesis::Layout& layout)
{
    CheckOrThrow(layout.maximumOrder >= 2 && layout.maximumOrder <= TractResynthesis::kOrderCapacity
                 && layout.maximumOrder % 4 == 0);
    CheckOrThrow(layout.order >= 2 && layout.order <= layout.maximumOrder);
    CheckOrThrow(layout.frames >= 2 && layout.frames <= TractResynthesis::kFrameCapacity);
    CheckOrThrow(layout.analysisInterval >= 1 && layout.analysisInterval <= TractResynthesis::kIntervalCapacity);
    CheckOrThrow(layout.frameSize > layout.maximumOrder && layout.frameSize < layout.ringSize);
    return layout;
}

} // namespace

TractResynthesis::TractResynthesis(const Layout& layout_)
    : layout(Checked(layout_)),
      // The analysis frame reads up to frameSize samples back, the synthesis filter the order.
      prefilteredRing(layout.ringSize, layout.frameSize),
      tractRing(layout.ringSize, layout.maximumOrder),
      glottalRing(layout.ringSize, kMaximumGlottalCoefficients),
      frame(std::make_unique<double[]>(static_cast<std::size_t>(layout.frameSize))),
      autocorrelationSmoother(kSmoothedFrames, layout.maximumOrder + 1),
      areaSmoother(kSmoothedFrames, layout.maximumOrder),
      whiteNoiseFactor(1.0 + std::pow(10.0, -kDefaultPrecisionDB / 20.0)),
      areaMap(AreaMap<kOrderCapacity>{.count = layout.order})
{
    for (int i = 0; i < kOrderCapacity; ++i) {
        const double area = i < layout.order ? 1.0 : 0.0;
        measuredAreas[i].store(area, kRelaxed);
        modelAreas[i].store(area, kRelaxed);
    }
}

TractResynthesis::~TractResynthesis() = default;

void TractResynthesis::Clear(double rate)
{
    analysisRate = rate;
    prefilteredRing.Clear();
    tractRing.Clear();
    glottalRing.Clear();
    currentFrame = 0;
    SwapFrames();
    SwapFrames();
    StartGlide();
    analysisCountdown = 0;
    lastPeriod = 0.0;
    autocorrelationSmoother.Reset();
    areaSmoother.Reset();
}

// While gliding, the previous frame's filters (in the taps since the analysis) step towards the
// current frame's; the twentieth step lands on the current frame itself.
void TractResynthesis::AdvanceGlide()
{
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
void TractResynthesis::StartGlide()
{
    inverseRun.Clear();
    measuredTaps.LayOut(measuredCoefficients[previousFrame], measuredGlideSteps,
                        std::max(measuredCount[previousFrame], measuredCount[currentFrame]));
    modelTaps.LayOut(modelCoefficients[previousFrame], modelGlideSteps,
                     std::max(modelCoefficientCount[previousFrame], modelCoefficientCount[currentFrame]));
}

void TractResynthesis::RunInverseFilter(int t)
{
    // The samples from this one to the one before the next analysis (the countdown has counted
    // this sample already); while the glide runs, this one alone.
    const int count = glide >= 1.0 ? std::clamp(1 - analysisCountdown, 1, layout.analysisInterval) : 1;
    inverseRun.Fill(measuredTaps, prefilteredRing.data(), layout.ringSize, t, count);
}

void TractResynthesis::Analyse(const double* heldPeriods, int p)
{
    const double held = heldPeriods[p];
    const int lpcOrder = layout.order;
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
        // the chain of section ratios, an order far below the map's sections extrapolates far)
        // would give the model tract an unstable synthesis filter: such an analysis fails like
        // one whose recursion did.
        failed = !ModelTract(lpcOrder);
    }
    if (failed) {
        autocorrelationSmoother.Reset();
        areaSmoother.Reset();
    } else {
        // The predictors of both tracts from their reflection coefficients: two independent
        // recursions, run side by side.
        ReflectionToPredictorPair(lpcOrder, reflection, measuredCoefficients[currentFrame],
                                  modelCount.load(kRelaxed), modelReflection,
                                  modelCoefficients[currentFrame], coefficientWork);
        PrepareGlide(lpcOrder);
    }
    StartGlide();
}

// Fills the frame newest sample first and returns its length N; the frame holds N + order
// values, the last order of them for the lags that reach past N.
int TractResynthesis::FillFrame(const double* heldPeriods, int p, double held, int lpcOrder)
{
    // The rings' guards let P[p - i] and H[p - i] reach back a whole frame without wrapping.
    const double* P = prefilteredRing.data();
    double* F = frame.get();

    if (held == 0.0 && lastPeriod == 0.0) {
        // 10 ms, with room left for the order's lags: only an internal rate above 100 x (frame
        // size - order) Hz, some 275000 Hz for either engine, reaches the limit.
        const int length = std::min(static_cast<int>(0.01 * analysisRate), layout.frameSize - lpcOrder);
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
        AverageOverTwoPeriods(P, heldPeriods, p, layout.ringSize, F, length + quarter);
    } else {
        // The voice has just ended: two of its last periods.
        length = static_cast<int>(2.0 * lastPeriod + 0.5);
        quarter = static_cast<int>(0.25 * lastPeriod);
        Reverse(P + p - (length + quarter) + 1, F, length + quarter);
    }

    // Close the frame into a ring with a smooth seam: fade the newest quarter period into the
    // samples one frame length earlier, then repeat the start after the end, one value after the
    // other, so that a frame shorter than the order repeats itself (F[N + j] = F[j mod N]).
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
void TractResynthesis::ApplyLagWindow(double w0, int lpcOrder)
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

void TractResynthesis::MeasureTract(int lpcOrder)
{
    ReflectionToAreas(lpcOrder, reflection, areaWork);
    areaSmoother.Average(areaWork, lpcOrder);
    for (int i = 0; i < lpcOrder; ++i)
        measuredAreas[i].store(areaWork[i], kRelaxed);
    AreasToReflection(lpcOrder, reflection, areaWork);
}

bool TractResynthesis::ModelTract(int lpcOrder)
{
    const int count = ResampleModelAreas(lpcOrder);
    modelCount.store(count, kRelaxed);
    for (int i = 0; i < count; ++i)
        areaWork[i] = modelAreas[i].load(kRelaxed);
    AreasToReflection(count, modelReflection, areaWork);
    for (int i = 0; i < count; ++i)
        if (!(std::abs(modelReflection[i]) < 1.0))
            return false;
    return true;
}

int TractResynthesis::ResampleModelAreas(int lpcOrder)
{
    const AreaMap<kOrderCapacity>& map = areaMap.Current();
    for (int i = 0; i < map.count; ++i) {
        // Positions past order - 1 extend the last two measured areas linearly.
        const double position = map.positions[i];
        const int k = std::min(static_cast<int>(position), lpcOrder - 2);
        const double f = position - k;
        const double area = (1.0 - f) * measuredAreas[k].load(kRelaxed)
                          + f * measuredAreas[k + 1].load(kRelaxed);
        modelAreas[i].store(map.multipliers[i] * area, kRelaxed);
    }
    return map.count;
}

void TractResynthesis::PrepareGlide(int lpcOrder)
{
    const int count = modelCount.load(kRelaxed);
    PrepareCoefficientGlide(measuredCoefficients[previousFrame], measuredCoefficients[currentFrame],
                            measuredGlideSteps, measuredCount[previousFrame], lpcOrder);
    PrepareCoefficientGlide(modelCoefficients[previousFrame], modelCoefficients[currentFrame],
                            modelGlideSteps, modelCoefficientCount[previousFrame], count);
    measuredCount[currentFrame] = lpcOrder;
    modelCoefficientCount[currentFrame] = count;
}

void TractResynthesis::PrepareCoefficientGlide(double* previous, double* current, double* steps,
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

// The frames in rotation; only the current and the previous one are ever read.
void TractResynthesis::SwapFrames()
{
    previousFrame = currentFrame;
    currentFrame = currentFrame + 1 == layout.frames ? 0 : currentFrame + 1;
    glide = 0.0;
    std::fill_n(measuredCoefficients[currentFrame], layout.maximumOrder, 0.0);
    std::fill_n(modelCoefficients[currentFrame], layout.maximumOrder, 0.0);
    std::fill_n(measuredGlideSteps, layout.maximumOrder, 0.0);
    std::fill_n(modelGlideSteps, layout.maximumOrder, 0.0);
    measuredCount[currentFrame] = 0;
    modelCoefficientCount[currentFrame] = 0;
}

void TractResynthesis::SetPrecision(int dB)
{
    whiteNoiseFactor.store(1.0 + std::pow(10.0, -dB / 20.0), kRelaxed);
}

void TractResynthesis::SetGlottalFilters(const GlottalFilterPair& pair, double rate)
{
    glottalFilters.Publish(rate, pair);
}

void TractResynthesis::SetAreaMap(int n, const double* map, const double* multipliers, double gain)
{
    areaMap.Publish(AreaMap<kOrderCapacity>::Of(n, map, multipliers, gain, layout.maximumOrder));
}
