#include "plugins/biv/kp_dsp_object.h"

#include <algorithm>
#include <cmath>

#include "plugins/biv/kp_dsp_object_loop.h"
#include "toolkit/dsp/check.h"

namespace biv {

namespace {

using doubling_loop::kRelaxed;

// The smoother steps once per control step.
constexpr double kControlStepsPerSample = 1.0 / KP_DSPObject::kControlInterval;
// This value of two pi, not the closest double, wraps the timing phase; the step uses another.
constexpr double kTimingPhaseWrap = 6.28318530852;
constexpr double kTimingPhaseTurn = 6.283185307178;
// Not exactly 2.5e-05: the walk's step per unit of "Pitch variation".
constexpr double kWalkStepPerAmount = 2.4999999999997247e-05;
constexpr double kWalkLeak = 0.9995;
constexpr int kMaximumLags[4] = {800, 1000, 1500, 1000};

static_assert(KP_DSPObject::kRingSize % 2 == 0, "the input ring splits its entries by parity");
static_assert(KP_DSPObject::kRingSize % PitchTracker::kAcquisitionDecimation == 0,
              "the acquisition takes every eighth sample across the ring's wrap too");
// The tracker's windows reach 2 (base lag + 19) + 1 samples back.
static_assert(2 * KP_DSPObject::kLongestTrackedLag + 2 <= KP_DSPObject::kRingSize);

double PanWeight(double pan)
{
    return (100.0 - pan) * 0.005;
}

} // namespace

KP_DSPObject::KP_DSPObject()
    : inputRing(kRingSize, kLongestTrackedLag),
      synthesisRing(std::make_unique<double[]>(kRingSize)),
      heldPeriodRing(kRingSize, kHeldPeriodRingGuard)
{
    UpdateVocalRangeFilters();
}

KP_DSPObject::~KP_DSPObject() = default;

void KP_DSPObject::Reset()
{
    tracker.Reset();
    Downsample_DSP::Reset();
}

void KP_DSPObject::PrepareInternalSampleRate(double rate)
{
    CheckOrThrow(std::isfinite(rate));
    // The designs that SetInternalSampleRate will make, tried here where a throw may happen.
    PitchTrackSmoother trial;
    trial.Configure(static_cast<float>(rate * kControlStepsPerSample));
    biQuad_Filter highPassTrial;
    PitchTracker::DesignHighPass(highPassTrial, rate);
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

void KP_DSPObject::CarryOut(unsigned bits)
{
    Downsample_DSP::CarryOut(bits);
    if ((bits & kVocalRangeRequest) != 0)
        LoadVocalRange(vocalRange.load(kRelaxed));
}

void KP_DSPObject::SetInternalBlockSize(int) {}

void KP_DSPObject::ProcessWhileBusy(float**, float** out, int n) noexcept
{
    // A block that finds the engine held repeats the engine's previous output value, which only
    // this thread writes and no request clears; it reads nothing the holder is rewriting.
    const int outputs = stereoOutput ? 2 : 1;
    for (int c = 0; c < outputs; ++c)
        std::fill_n(out[c], std::max(n, 0), lastOutput[c]);
}

bool KP_DSPObject::LimitedBlockOutput() const noexcept
{
    return !blockBypassed;
}

KP_DSPObject::BlockSettings KP_DSPObject::ReadBlockSettings()
{
    timing.Take();
    walk.Take();
    const int depth = timing.Current().depth;
    const bool bypassed = bypass.load(kRelaxed);
    return {latency.load(kRelaxed),
            fallbackDelay.load(kRelaxed),
            depth,
            depth / 2,
            timing.Current().phaseStep,
            vibratoFactor.load(kRelaxed),
            walk.Current().leak,
            walk.Current().step,
            dryGain.load(kRelaxed),
            inputPanWeight.load(kRelaxed),
            doubleGain.load(kRelaxed),
            outputPanWeight.load(kRelaxed),
            outputGain.load(kRelaxed),
            bypassed,
            bypassed || bypassFade != 0.0,
            stereoOutput};
}

void KP_DSPObject::ProcessSamples(float** in, float** out, int n) noexcept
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
    // The smoother restarts with the acquisition.
    if (tracker.Restarting())
        smoother.Restart();
    tracker.Acquire(sample, TrackingHistory());
}

void KP_DSPObject::UpdateVocalRangeFilters()
{
    const double rate = internalRate.load(kRelaxed);
    if (rate == 0.0)
        return;
    PitchTracker::DesignHighPass(highPass, rate);
    LoadVocalRange(vocalRange.load(kRelaxed));
}

void KP_DSPObject::LoadVocalRange(int range)
{
    PitchTracker::LoadLowPass(range, lowPass[0], lowPass[1]);
    maximumLag = kMaximumLags[range];
    fallbackDelay.store(std::max(latency.load(kRelaxed) - maximumLag, 0), kRelaxed);
}

void KP_DSPObject::UpdateLatency()
{
    // The rings must hold the delayed samples, the timing depth and the dry offset included;
    // only an override that breaks its contract could ask for more.
    const int extra = std::clamp(GetExtraLatency(), 0, kRingSize - 1 - kMaximumTimingDepth);
    latency.store(extra, kRelaxed);
    fallbackDelay.store(std::max(extra - maximumLag, 0), kRelaxed);
}

int KP_DSPObject::SetVocalRange(int range)
{
    vocalRange.store(std::clamp(range, 0, 3), kRelaxed);
    PostRequest(kVocalRangeRequest);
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
    timing.Publish({std::clamp(samples, 0, kMaximumTimingDepth),
                    kTimingPhaseTurn / (internalRate.load(kRelaxed) * 0.005)});
}

void KP_DSPObject::SetPitchVariation(float amount)
{
    const bool off = amount == 0.0f;
    walk.Publish({off ? 0.0 : kWalkLeak, off ? 0.0 : static_cast<double>(amount) * kWalkStepPerAmount});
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
    tracker.ClearHold();
    crossFade = 1.0;
    tap1Position = -kClearedTapDistance;
    tap2Position = -kClearedTapDistance;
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
