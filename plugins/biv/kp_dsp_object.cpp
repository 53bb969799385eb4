#include "plugins/biv/kp_dsp_object.h"

#include <algorithm>
#include <cmath>

#include "plugins/biv/kp_dsp_object_loop.h"
#include "toolkit/dsp/check.h"
#include "toolkit/dsp/voice_kernels.h"

namespace biv {

namespace {

using doubling_loop::kAcquisitionDecimation;
using doubling_loop::kRelaxed;

constexpr double kHighPassFrequency = 30.0;
constexpr double kHighPassQ = 0.707;
constexpr int kFirstSearchCount = 11;
constexpr double kLockEnergyFloor = 1.65e-5;
constexpr double kTrackEnergyFloor = 1.5e-5;
constexpr double kDipThreshold = 0.034;
// The smoother steps once per control step.
constexpr double kControlStepsPerSample = 1.0 / KP_DSPObject::kControlInterval;
// This value of two pi, not the closest double, wraps the timing phase; the step uses another.
constexpr double kTimingPhaseWrap = 6.28318530852;
constexpr double kTimingPhaseTurn = 6.283185307178;
// Not exactly 2.5e-05: the walk's step per unit of "Pitch variation".
constexpr double kWalkStepPerAmount = 2.4999999999997247e-05;
constexpr double kWalkLeak = 0.9995;
struct VocalRangeSections {
    double g, firstB1, firstB2, firstA1, firstA2;
    double secondB1, secondB2, secondA1, secondA2;
};

// The two low-pass sections of each vocal range, as LARYNE's tracker has them: the first
// section's gain g with b1/g and b2/g, then its a1, a2; the second section (b0 = 1) with b1, b2,
// a1, a2. Independent of the rate.
constexpr VocalRangeSections kVocalRangeSections[4] = {
    // soprano
    {0.002505280049, -1.964872284, 0.9977445626, -1.957232488, 0.9645185745,
     -0.1707367593, 0.8922809094, -1.557902992, 0.5763168726},
    // alto/tenor
    {0.001226202369, -1.983318997, 0.9953723307, -1.968999547, 0.9723853541,
     0.4145773157, 0.8396689226, -1.736980772, 0.7473406044},
    // baritone/bass
    {0.0004889589702, -1.972092792, 0.9817490796, -1.978324518, 0.9801972917,
     0.1442709842, 0.666304114, -1.803837973, 0.8082792909},
    // instrument
    {0.003079262467, -1.896738836, 0.9882871816, -1.923410189, 0.9434003218,
     -0.08874350966, 0.8756704418, -1.619070501, 0.6429037668},
};

constexpr int kMaximumLags[4] = {800, 1000, 1500, 1000};

static_assert(KP_DSPObject::kTrackedLags % 4 == 0 && KP_DSPObject::kAcquisitionLags % 4 == 0,
              "the lag kernels work in fours");
static_assert(KP_DSPObject::kRingSize % 2 == 0 && KP_DSPObject::kAcquisitionRingSize % 2 == 0,
              "the lag histories split their rings by parity");
static_assert(KP_DSPObject::kRingSize % kAcquisitionDecimation == 0,
              "the acquisition takes every eighth sample across the ring's wrap too");
// The tracker's windows reach 2 (base lag + 19) + 1 samples back.
static_assert(2 * KP_DSPObject::kLongestTrackedLag + 2 <= KP_DSPObject::kRingSize);

double PanWeight(double pan)
{
    return (100.0 - pan) * 0.005;
}

} // namespace

KP_DSPObject::KP_DSPObject()
    : acquisitionRing(kAcquisitionRingSize, kAcquisitionLags - 1),
      inputRing(kRingSize, kLongestTrackedLag),
      synthesisRing(std::make_unique<double[]>(kRingSize)),
      heldPeriodRing(kRingSize, kHeldPeriodRingGuard)
{
    UpdateVocalRangeFilters();
    period = 0.0;
    notLocked = true;
    restart = true;
}

KP_DSPObject::~KP_DSPObject() = default;

void KP_DSPObject::Reset()
{
    period = 0.0;
    notLocked = true;
    pendingSlides = 0;
    restart = true;
    Downsample_DSP::Reset();
}

void KP_DSPObject::PrepareInternalSampleRate(double rate)
{
    CheckOrThrow(std::isfinite(rate));
    // The designs that SetInternalSampleRate will make, tried here where a throw may happen.
    PitchTrackSmoother trial;
    trial.Configure(static_cast<float>(rate * kControlStepsPerSample));
    biQuad_Filter highPassTrial;
    highPassTrial.SetSampleRate(rate);
    highPassTrial.DesignHighPass(kHighPassFrequency, kHighPassQ);
}

void KP_DSPObject::SetInternalSampleRate(double rate)
{
    internalRate.store(rate, kRelaxed);
    smoother.Configure(static_cast<float>(rate * kControlStepsPerSample));
    UpdateVocalRangeFilters();
    UpdateLatency();
    Reset();
    ClearBuffers();
}

void KP_DSPObject::SetInternalBlockSize(int) {}

void KP_DSPObject::ProcessWhileBusy(float**, float** out, int n)
{
    // A block that finds the engine held repeats the engine's previous output value, which only
    // this thread writes and no request clears; it reads nothing the holder is rewriting.
    const int outputs = stereoOutput ? 2 : 1;
    for (int c = 0; c < outputs; ++c)
        std::fill_n(out[c], std::max(n, 0), lastOutput[c]);
}

KP_DSPObject::BlockSettings KP_DSPObject::ReadBlockSettings() const
{
    const int depth = timingDepth.load(kRelaxed);
    const bool bypassed = bypass.load(kRelaxed);
    return {latency.load(kRelaxed),
            fallbackDelay.load(kRelaxed),
            depth,
            depth / 2,
            timingPhaseStep.load(kRelaxed),
            vibratoFactor.load(kRelaxed),
            walkLeak.load(kRelaxed),
            walkStep.load(kRelaxed),
            dryGain.load(kRelaxed),
            inputPanWeight.load(kRelaxed),
            doubleGain.load(kRelaxed),
            outputPanWeight.load(kRelaxed),
            outputGain.load(kRelaxed),
            bypassed,
            bypassed || bypassFade != 0.0,
            stereoOutput};
}

void KP_DSPObject::ProcessSamples(float** in, float** out, int n)
{
    RunSamples(in, out, n, [this](const double* input, const double* heldPeriods, int position) {
        return Synthesize(input, heldPeriods, position);
    });
}

// Every 200th sample: the vibrato ratio from the read point's period and its smoothed value,
// and the timing offset from a sine that turns once a second.
void KP_DSPObject::ControlStep(const BlockSettings& settings)
{
    const double p = readPointPeriod; // the previous sample's
    if (p == 0.0) {
        smoother.Restart();
        vibratoRatio = 1.0;
    } else {
        const double m = static_cast<double>(smoother.Step(static_cast<float>(p)));
        vibratoRatio = 1.0 + settings.vibratoFactor * (1.0 - p / m);
    }
    timingPhase += settings.timingPhaseStep;
    if (timingPhase > kTimingPhaseWrap)
        timingPhase -= kTimingPhaseWrap;
    timingOffset = static_cast<int>((std::sin(timingPhase) + 1.0) * settings.timingDepth * 0.5);
}

double KP_DSPObject::GetTapDistance(int tap) const
{
    const std::int64_t position = tap == 2 ? tap2Position : tap1Position;
    const double fraction = tap == 2 ? tap2Fraction : tap1Fraction;
    return static_cast<double>(ringPosition - position) - fraction;
}

void KP_DSPObject::AcquirePeriod(double sample)
{
    if (restart)
        ResetAcquisition();

    const int w = acquisitionPosition;
    acquisitionRing.Write(w, sample);
    acquisitionPosition = w + 1 == kAcquisitionRingSize ? 0 : w + 1;

    // With y(j) the entry j places before w (y(0) the sample just written): for every lag k,
    // C[k] += f y(k) - y(k) y(2k) and E[k] += f f - y(2k) y(2k); lag 0 stays 0.
    SlideLagSums(acquisitionEnergy, acquisitionCorrelation, acquisitionRing.History(w),
                 acquisitionRing.EveryOther(w), 0, kAcquisitionLags);

    ++acquisitionCount;
    if (acquisitionCount < kFirstSearchCount)
        return;

    const int limit = std::min(kAcquisitionLags - 1, (acquisitionCount - 6) / 2);
    dipCoefficient = kDipThreshold - 0.5;
    int cursor = 1;
    int dip = 0;
    int estimate = 0;
    if (FindFirstDip(limit, cursor, dip, estimate))
        LockIn(estimate);
}

void KP_DSPObject::ResetAcquisition()
{
    acquisitionRing.Clear();
    std::fill(std::begin(acquisitionEnergy), std::end(acquisitionEnergy), 0.0);
    std::fill(std::begin(acquisitionCorrelation), std::end(acquisitionCorrelation), 0.0);
    acquisitionCount = 0;
    acquisitionPosition = 0;
    restart = false;
    notLocked = true;
    smoother.Restart();
}

bool KP_DSPObject::FindFirstDip(int limit, int& cursor, int& dip, int& result)
{
    return ::FindFirstDip(acquisitionEnergy, acquisitionCorrelation, limit, anticorrelationThreshold,
                                dipCoefficient, kAcquisitionDecimation, kAcquisitionLags, cursor, dip, result);
}

void KP_DSPObject::LockIn(int estimate)
{
    const int base = estimate - 10;
    const double* x = TrackingHistory();
    const double energy = DotProduct(x, x, 2 * base);
    if (energy < kLockEnergyFloor)
        return;

    trackingBaseLag = base;
    trackingEnergy[0] = energy;
    FillLagWindow(trackingEnergy, trackingCorrelation, kTrackedLags, x, base);

    trackingCount = kSearchInterval - 1;
    pendingSlides = 0;
    notLocked = false;
}

void KP_DSPObject::SearchTrackedLags()
{
    double* TE = trackingEnergy;
    double* TC = trackingCorrelation;

    // The lowest index wins ties.
    int j = FirstSmallestDifference(TE, TC, kTrackedLags);
    if (j == 0 || j == kTrackedLags - 1 || TE[j] < kTrackEnergyFloor) {
        LoseLock();
        return;
    }

    // At most one shift per search; after it j names the same lag in the shifted window.
    if (j < 9) {
        if (trackingBaseLag - 1 < kMinimumBaseLag) {
            LoseLock();
            return;
        }
        --trackingBaseLag;
        ShiftLagWindowDown(TE, TC, kTrackedLags, TrackingHistory(), trackingBaseLag);
        ++j;
    } else if (j > 10) {
        if (trackingBaseLag + 1 > kMaximumBaseLag) {
            LoseLock();
            return;
        }
        ++trackingBaseLag;
        ShiftLagWindowUp(TE, TC, kTrackedLags, TrackingHistory(), trackingBaseLag);
        --j;
    }

    auto D = [TE, TC](int k) { return 0.5 * TE[k] - TC[k]; };
    const double refined =
        trackingBaseLag + j + 0.5 * (D(j - 1) - D(j + 1)) / (D(j - 1) - 2.0 * D(j) + D(j + 1));
    // Only degenerate sums get here with a period outside the window.
    if (!(refined >= kMinimumBaseLag && refined <= kMaximumPeriod)) {
        LoseLock();
        return;
    }
    period = refined;
}

void KP_DSPObject::LoseLock()
{
    notLocked = true;
    restart = true;
    period = 0.0;
}

void KP_DSPObject::UpdateVocalRangeFilters()
{
    const double rate = internalRate.load(kRelaxed);
    if (rate == 0.0)
        return;
    highPass.SetSampleRate(rate);
    highPass.DesignHighPass(kHighPassFrequency, kHighPassQ);
    const int range = vocalRange.load(kRelaxed);
    LoadVocalRangeSections(range);
    maximumLag.store(kMaximumLags[range], kRelaxed);
}

void KP_DSPObject::LoadVocalRangeSections(int range)
{
    const VocalRangeSections& s = kVocalRangeSections[std::clamp(range, 0, 3)];
    lowPass[0].SetCoefficients(s.g, s.g * s.firstB1, s.g * s.firstB2, 1.0, s.firstA1, s.firstA2);
    lowPass[1].SetCoefficients(1.0, s.secondB1, s.secondB2, 1.0, s.secondA1, s.secondA2);
    loadedVocalRange.store(range, kRelaxed);
}

void KP_DSPObject::UpdateLatency()
{
    // The rings must hold the delayed samples, the timing depth and the dry offset included;
    // only an override that breaks its contract could ask for more.
    const int extra = std::clamp(GetExtraLatency(), 0, kRingSize - 1 - kMaximumTimingDepth);
    latency.store(extra, kRelaxed);
    fallbackDelay.store(std::max(extra - maximumLag.load(kRelaxed), 0), kRelaxed);
}

int KP_DSPObject::SetVocalRange(int range)
{
    const int kept = std::clamp(range, 0, 3);
    vocalRange.store(kept, kRelaxed);
    maximumLag.store(kMaximumLags[kept], kRelaxed);
    UpdateLatency();
    return 0;
}

void KP_DSPObject::SetOutputGain(double linearGain)
{
    outputGain.store(linearGain, kRelaxed);
}

void KP_DSPObject::SetBypass(bool on)
{
    bypass.store(on, kRelaxed);
}

void KP_DSPObject::SetOriginalLevel(double dB)
{
    dryGain.store(std::pow(10.0, dB / 20.0), kRelaxed);
}

void KP_DSPObject::SetInputPan(double pan)
{
    inputPanWeight.store(PanWeight(pan), kRelaxed);
}

void KP_DSPObject::SetDoubleLevel(double dB)
{
    doubleGain.store(std::pow(10.0, dB / 20.0), kRelaxed);
}

void KP_DSPObject::SetOutputPan(double pan)
{
    outputPanWeight.store(PanWeight(pan), kRelaxed);
}

void KP_DSPObject::SetTimingVariation(int samples)
{
    // A negative depth would put the read point ahead of the ring position.
    timingDepth.store(std::clamp(samples, 0, kMaximumTimingDepth), kRelaxed);
    timingPhaseStep.store(kTimingPhaseTurn / (internalRate.load(kRelaxed) * 0.005), kRelaxed);
}

void KP_DSPObject::SetPitchVariation(float amount)
{
    const bool off = amount == 0.0f;
    walkLeak.store(off ? 0.0 : kWalkLeak, kRelaxed);
    walkStep.store(off ? 0.0 : static_cast<double>(amount) * kWalkStepPerAmount, kRelaxed);
}

void KP_DSPObject::SetVibratoVariation(float variation)
{
    vibratoFactor.store(static_cast<double>(variation), kRelaxed);
}

int KP_DSPObject::GetLatency()
{
    const int rateFactor = GetFactor();
    return latency.load(kRelaxed) * rateFactor + CascadeDelay(rateFactor);
}

void KP_DSPObject::ClearBuffers()
{
    inputRing.Clear();
    std::fill_n(synthesisRing.get(), kRingSize, 0.0);
    heldPeriodRing.Clear();
    tap1Fraction = 0.0;
    tap2Fraction = 0.0;
    ringPosition = 0;
    holdCount = 0;
    crossFade = 1.0;
    tap1Position = -kClearedTapDistance;
    tap2Position = -kClearedTapDistance;
    heldPeriod = 0.0;
    pitchWalk = 0.0;
    highPass.ClearState();
    lowPass[0].ClearState();
    lowPass[1].ClearState();
}

int KP_DSPObject::GetExtraLatency()
{
    return 0;
}

double KP_DSPObject::Synthesize(const double* inputHistory, const double*, int)
{
    return inputHistory[0];
}

} // namespace biv
