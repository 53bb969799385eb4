#include "plugins/laryne/kp_dsp_object.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dsp/voice_kernels.h"

namespace laryne {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr double kDitherAmplitude = 1e-12;
constexpr double kClipLevel = 0.99999;
constexpr double kFadeStep = 0.001; // a full bypass cross-fade takes 1000 internal samples
constexpr double kLevelMatchingFloor = 0.05;
constexpr double kHighPassFrequency = 30.0;
constexpr double kHighPassQ = 0.707;
constexpr int kFirstSearchCount = 11;
constexpr double kLockEnergyFloor = 1.65e-5;
constexpr double kTrackEnergyFloor = 1.5e-5;
constexpr double kDipThreshold = 0.034;
// The bypass delays the dry input this much more than the synthesis hook delays it.
constexpr int kBypassExtraDelay = 30;

// The two low-pass sections of each vocal range: the first section's gain g with b1/g and b2/g,
// then its a1, a2; the second section (b0 = 1) with b1, b2, a1, a2. Independent of the rate.
struct VocalRangeSections {
    double g, firstB1, firstB2, firstA1, firstA2;
    double secondB1, secondB2, secondA1, secondA2;
};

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

static_assert(KP_DSPObject::kTrackedLags % 4 == 0 && KP_DSPObject::kAcquisitionLags % 4 == 0,
              "the lag kernels work in fours");
static_assert(KP_DSPObject::kRingSize % 2 == 0 && KP_DSPObject::kAcquisitionRingSize % 2 == 0,
              "the lag histories split their rings by parity");

} // namespace

KP_DSPObject::KP_DSPObject()
    : acquisitionRing(kAcquisitionRingSize, kAcquisitionLags - 1),
      dryRing(kRingSize, kDryRingGuard),
      heldPeriodRing(kRingSize, kHeldPeriodRingGuard),
      trackingRing(kRingSize, kLongestTrackedLag)
{
    UpdateVocalRangeFilters();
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

void KP_DSPObject::SetInternalSampleRate(double rate)
{
    internalRate.store(rate, kRelaxed);
    UpdateVocalRangeFilters();
    UpdateLatency();
    Reset();
    ClearBuffers();
    // The weight of the old envelope value halves in 50 ms.
    const double coefficient = std::pow(10.0, std::log10(0.5) / (0.05 * rate));
    attackCoefficient = coefficient;
    releaseCoefficient = coefficient;
}

void KP_DSPObject::SetInternalBlockSize(int) {}

void KP_DSPObject::ProcessSamples(float** in, float** out, int n)
{
    const int range = vocalRange.load(kRelaxed);
    if (range != loadedVocalRange.load(kRelaxed))
        LoadVocalRangeSections(range);
    const OutputSettings settings = ReadOutputSettings();
    BeginSynthesisBlock();
    const float* input = in[0];
    float* output = out[0];
    if (SynthesisDrawsRandom()) {
        for (int i = 0; i < n; ++i)
            output[i] = static_cast<float>(ProcessSample(static_cast<double>(input[i]), settings));
        return;
    }
    // The front end runs ahead over a stretch; every later step reads the rings only at and
    // before its own sample, so the entries written ahead change nothing.
    constexpr int kStretch = 64;
    double filtered[kStretch];
    for (int start = 0; start < n; start += kStretch) {
        const int count = std::min(kStretch, n - start);
        const int first = ringPosition;
        RunFrontEnd(input + start, count, filtered);
        ringPosition = first;
        for (int i = 0; i < count; ++i) {
            ringPosition = ringPosition + 1 == kRingSize ? 0 : ringPosition + 1;
            output[start + i] =
                static_cast<float>(ProcessFiltered(static_cast<double>(input[start + i]), filtered[i], settings));
        }
    }
}

void KP_DSPObject::RunFrontEnd(const float* input, int count, double* filtered)
{
    // Local copies, which no store through a pointer can touch, keep their states in registers.
    RandomStream stream = random;
    biQuad_Filter first = lowPass[0];
    biQuad_Filter second = lowPass[1];
    biQuad_Filter third = highPass;
    for (int i = 0; i < count; ++i) {
        const double d = static_cast<double>(input[i]) + stream.RandCentred() * kDitherAmplitude;
        AdvanceRings(d);
        filtered[i] = third.Process(second.Process(first.Process(d)));
    }
    random = stream;
    lowPass[0] = first;
    lowPass[1] = second;
    highPass = third;
}

bool KP_DSPObject::SynthesisDrawsRandom() const
{
    return false;
}

KP_DSPObject::OutputSettings KP_DSPObject::ReadOutputSettings() const
{
    return {outputGain.load(kRelaxed), latency.load(kRelaxed), levelMatching.load(kRelaxed),
            bypass.load(kRelaxed)};
}

// The steps of one sample are small and run once per sample: inline, so that no call spills the
// registers that carry the sample from one step to the next.
inline double KP_DSPObject::Dither(double x)
{
    return x + random.RandCentred() * kDitherAmplitude;
}

inline void KP_DSPObject::AdvanceRings(double d)
{
    ringPosition = ringPosition + 1 == kRingSize ? 0 : ringPosition + 1;
    dryRing.Write(ringPosition, d);
    trackingRing.Write(ringPosition, d);
}

inline double KP_DSPObject::AnalysisFilter(double d)
{
    return highPass.Process(lowPass[1].Process(lowPass[0].Process(d)));
}

inline void KP_DSPObject::HoldPeriod()
{
    if (period != 0.0) {
        holdCount = static_cast<int>(kHeldPeriods * period);
        heldPeriod.store(period, kRelaxed);
    } else {
        if (holdCount == 0)
            heldPeriod.store(0.0, kRelaxed);
        // Every value below 0 behaves alike; stopping at -1 keeps a long silence from
        // overflowing the count.
        holdCount = std::max(holdCount - 1, -1);
    }
}

inline double KP_DSPObject::Clip(double v)
{
    if (v < -kClipLevel)
        return -kClipLevel;
    if (v > kClipLevel)
        return kClipLevel;
    return v;
}

inline double KP_DSPObject::CrossFadeBypass(double v, const OutputSettings& settings)
{
    if (!settings.bypass && bypassFade == 0.0)
        return v;
    const double dry = dryRing[RingIndex(ringPosition - settings.latency)];
    if (settings.bypass) {
        if (bypassFade == 1.0)
            return dry;
        bypassFade = std::min(bypassFade + kFadeStep, 1.0);
        return (1.0 - bypassFade) * v + bypassFade * dry;
    }
    bypassFade = std::max(bypassFade - kFadeStep, 0.0);
    return bypassFade * dry + (1.0 - bypassFade) * v;
}

inline void KP_DSPObject::MeasurePeak(double o)
{
    if (std::abs(o) > peak.load(kRelaxed))
        peak.store(std::abs(o), kRelaxed);
}

double KP_DSPObject::ProcessSample(double x, const OutputSettings& settings)
{
    const double d = Dither(x);
    AdvanceRings(d);
    return ProcessFiltered(x, AnalysisFilter(d), settings);
}

inline double KP_DSPObject::ProcessFiltered(double x, double f, const OutputSettings& settings)
{
    if (notLocked) {
        if (ringPosition % kAcquisitionDecimation == 0)
            AcquirePeriod(f);
    } else {
        TrackPeriod();
    }
    HoldPeriod();
    heldPeriodRing.Write(ringPosition, heldPeriod.load(kRelaxed));
    double v = Synthesize(dryRing.data(), heldPeriodRing.data(), ringPosition);
    if (settings.levelMatching)
        v = MatchLevel(x, v);
    v = Clip(v * settings.gain);
    const double o = CrossFadeBypass(v, settings);
    MeasurePeak(o);
    return o;
}

void KP_DSPObject::AcquirePeriod(double sample)
{
    if (restart)
        ResetAcquisition();

    const int w = acquisitionPosition;
    acquisitionRing.Write(w, sample);
    acquisitionPosition = w + 1 == kAcquisitionRingSize ? 0 : w + 1;

    // With y(j) the entry j places before w (y(0) the sample just written): for every lag k,
    // C[k] += f y(k) - y(k) y(2k) and E[k] += f f - y(2k) y(2k), the tracker's slide with a base
    // lag of 0; lag 0 stays 0.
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
}

bool KP_DSPObject::FindFirstDip(int limit, int& cursor, int& dip, int& result)
{
    return ::FindFirstDip(acquisitionEnergy, acquisitionCorrelation, limit, anticorrelationThreshold,
                                dipCoefficient, kAcquisitionDecimation, kAcquisitionLags, cursor, dip, result);
}

void KP_DSPObject::LockIn(int estimate)
{
    const int base = estimate - kLockIndex;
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

// Inline: runs on every sample while locked; the search on every fifth.
inline void KP_DSPObject::TrackPeriod()
{
    // Every lag's sums slide by each new sample; the search reads them, so the slides of the samples
    // since the last search run together just before it.
    pendingHistories[pendingSlides] = TrackingHistory();
    pendingEveryOthers[pendingSlides] = trackingRing.EveryOther(ringPosition);
    ++pendingSlides;
    if (++trackingCount != kSearchInterval)
        return;
    trackingCount = 0;
    SlideLagSumsOver(trackingEnergy, trackingCorrelation, pendingHistories, pendingEveryOthers, pendingSlides,
                     trackingBaseLag, kTrackedLags);
    pendingSlides = 0;
    SearchTrackedLags();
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
    if (j < kLowestCentredIndex) {
        if (trackingBaseLag - 1 < kMinimumBaseLag) {
            LoseLock();
            return;
        }
        --trackingBaseLag;
        ShiftLagWindowDown(TE, TC, kTrackedLags, TrackingHistory(), trackingBaseLag);
        ++j;
    } else if (j > kHighestCentredIndex) {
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
    // Only a non-finite input gets here with a period outside the window.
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

double KP_DSPObject::MatchLevel(double x, double v)
{
    const double a = std::abs(x);
    const double b = std::abs(v);
    if (a > kLevelMatchingFloor) {
        const double inputWeight = a > inputEnvelope ? attackCoefficient : releaseCoefficient;
        inputEnvelope = inputEnvelope * inputWeight + a * (1.0 - inputWeight);
        const double outputWeight = b > outputEnvelope ? attackCoefficient : releaseCoefficient;
        outputEnvelope = outputEnvelope * outputWeight + b * (1.0 - outputWeight);
    }
    return v * inputEnvelope / outputEnvelope;
}

void KP_DSPObject::UpdateVocalRangeFilters()
{
    const double rate = internalRate.load(kRelaxed);
    if (rate == 0.0)
        return;
    highPass.SetSampleRate(rate);
    highPass.DesignHighPass(kHighPassFrequency, kHighPassQ);
    LoadVocalRangeSections(vocalRange.load(kRelaxed));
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
    const int extra = GetExtraLatency();
    extraLatency.store(extra, kRelaxed);
    // The dry ring must hold the delayed sample; only an override that breaks its contract could
    // ask for more.
    latency.store(extra + std::min(kBypassExtraDelay, kRingSize - 1 - extra), kRelaxed);
}

void KP_DSPObject::SetVocalRange(int range)
{
    vocalRange.store(std::clamp(range, 0, 3), kRelaxed);
    UpdateLatency();
}

void KP_DSPObject::SetOutputGain(double linearGain)
{
    outputGain.store(linearGain, kRelaxed);
}

void KP_DSPObject::SetBypass(bool on)
{
    bypass.store(on, kRelaxed);
}

void KP_DSPObject::SetLevelMatching(bool on)
{
    levelMatching.store(on, kRelaxed);
}

double KP_DSPObject::ReadAndClearPeak()
{
    return peak.exchange(0.0, kRelaxed);
}

int KP_DSPObject::GetLatency()
{
    return latency.load(kRelaxed) * GetFactor() + CascadeDelay(GetFactor());
}

void KP_DSPObject::ClearBuffers()
{
    dryRing.Clear();
    heldPeriodRing.Clear();
    trackingRing.Clear();
    ringPosition = 0;
    holdCount = 0;
    heldPeriod.store(0.0, kRelaxed);
    highPass.ClearState();
    lowPass[0].ClearState();
    lowPass[1].ClearState();
}

void KP_DSPObject::BeginSynthesisBlock() {}

int KP_DSPObject::GetExtraLatency()
{
    return 0;
}

double KP_DSPObject::Synthesize(const double* dry, const double*, int position)
{
    return dry[position];
}

} // namespace laryne
