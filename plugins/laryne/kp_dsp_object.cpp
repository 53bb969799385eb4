#include "plugins/laryne/kp_dsp_object.h"

#include <algorithm>
#include <cmath>

namespace laryne {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr double kDitherAmplitude = 1e-12;
constexpr double kClipLevel = 0.99999;
constexpr double kFadeStep = 0.001; // a full bypass cross-fade takes 1000 internal samples
constexpr double kLevelMatchingFloor = 0.05;
// The bypass delays the dry input this much more than the synthesis hook delays it.
constexpr int kBypassExtraDelay = 30;

static_assert(KP_DSPObject::kRingSize % 2 == 0, "the tracking ring splits its entries by parity");

} // namespace

KP_DSPObject::KP_DSPObject()
    : dryRing(kRingSize, kDryRingGuard),
      heldPeriodRing(kRingSize, kHeldPeriodRingGuard),
      trackingRing(kRingSize, kLongestTrackedLag)
{
    UpdateVocalRangeFilters();
}

KP_DSPObject::~KP_DSPObject() = default;

void KP_DSPObject::Reset()
{
    tracker.Reset();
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

bool KP_DSPObject::LimitedBlockOutput() const noexcept
{
    return !blockBypassed;
}

void KP_DSPObject::ProcessSamples(float** in, float** out, int n) noexcept
{
    const int range = vocalRange.load(kRelaxed);
    if (range != loadedVocalRange.load(kRelaxed))
        LoadVocalRangeSections(range);
    const OutputSettings settings = ReadOutputSettings();
    blockBypassed = settings.bypass && bypassFade == 1.0;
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
            output[start + i] = static_cast<float>(ProcessFiltered(filtered[i], settings));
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
    return ProcessFiltered(AnalysisFilter(d), settings);
}

inline double KP_DSPObject::ProcessFiltered(double f, const OutputSettings& settings)
{
    if (!tracker.Locked()) {
        if (ringPosition % PitchTracker::kAcquisitionDecimation == 0)
            AcquirePeriod(f);
    } else {
        tracker.Track(TrackingHistory(), trackingRing.EveryOther(ringPosition));
    }
    const double held = tracker.Hold();
    heldPeriod.store(held, kRelaxed);
    heldPeriodRing.Write(ringPosition, held);
    double v = Synthesize(dryRing.data(), heldPeriodRing.data(), ringPosition);
    if (settings.levelMatching)
        v = MatchLevel(dryRing[RingIndex(ringPosition - settings.latency)], v);
    v = Clip(v * settings.gain);
    const double o = CrossFadeBypass(v, settings);
    MeasurePeak(o);
    return o;
}

void KP_DSPObject::AcquirePeriod(double sample)
{
    tracker.Acquire(sample, TrackingHistory());
}

// The output carries the input of `latency` samples ago, so the envelopes compare the output with
// that input (the one the bypass fades to), not with the input now: against the input now, the
// output envelope lags wherever the voice starts or grows, and the ratio lifts the whole output.
double KP_DSPObject::MatchLevel(double delayed, double v)
{
    const double a = std::abs(delayed);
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
    PitchTracker::DesignHighPass(highPass, rate);
    LoadVocalRangeSections(vocalRange.load(kRelaxed));
}

void KP_DSPObject::LoadVocalRangeSections(int range)
{
    PitchTracker::LoadLowPass(range, lowPass[0], lowPass[1]);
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
    tracker.ClearHold();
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
