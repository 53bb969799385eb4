#include "plugins/laryne/kp_dsp_object.h"

#include <algorithm>
#include <cmath>

#include "plugins/laryne/kp_dsp_object_loop.h"

namespace laryne {

namespace {

using output_stage::kDitherAmplitude;
using output_stage::kRelaxed;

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

void KP_DSPObject::CarryOut(unsigned bits)
{
    Downsample_DSP::CarryOut(bits);
    if ((bits & kVocalRangeRequest) != 0)
        PitchTracker::LoadLowPass(vocalRange.load(kRelaxed), lowPass[0], lowPass[1]);
}

void KP_DSPObject::SetInternalBlockSize(int) {}

bool KP_DSPObject::LimitedBlockOutput() const noexcept
{
    return !blockBypassed;
}

void KP_DSPObject::ProcessSamples(float** in, float** out, int n) noexcept
{
    RunSamples(in, out, n, [this](const double* dry, const double* heldPeriods, int position) {
        return Synthesize(dry, heldPeriods, position);
    });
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
    PitchTracker::LoadLowPass(vocalRange.load(kRelaxed), lowPass[0], lowPass[1]);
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
    // The latency does not depend on the range: only the carried-out rate change writes it.
    vocalRange.store(std::clamp(range, 0, 3), kRelaxed);
    PostRequest(kVocalRangeRequest);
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
