#pragma once

// The per-sample loop of LARYNE's tracker and output stage, for the two translation units that
// run it: the engine's own ProcessSamples, which calls the synthesis hook through its slot, and
// the resynthesis's, which runs it inline (RW_DSPObject::ProcessSamples). Include it only from
// plugins/laryne's engine sources.

#include <algorithm>
#include <cmath>

#include "plugins/laryne/kp_dsp_object.h"

namespace laryne {

namespace output_stage {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr double kDitherAmplitude = 1e-12;
constexpr double kClipLevel = 0.99999;
constexpr double kFadeStep = 0.001; // a full bypass cross-fade takes 1000 internal samples

} // namespace output_stage

template <class Synthesis>
void KP_DSPObject::RunSamples(float** in, float** out, int n, Synthesis synthesize)
{
    const OutputSettings settings = ReadOutputSettings();
    blockBypassed = settings.bypass && bypassFade == 1.0;
    BeginSynthesisBlock();
    const float* input = in[0];
    float* output = out[0];
    if (SynthesisDrawsRandom()) {
        for (int i = 0; i < n; ++i)
            output[i] = static_cast<float>(ProcessSample(static_cast<double>(input[i]), settings, synthesize));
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
            output[start + i] = static_cast<float>(ProcessFiltered(filtered[i], settings, synthesize));
        }
    }
}

// The steps of one sample are small and run once per sample: inline, so that no call spills the
// registers that carry the sample from one step to the next.
inline double KP_DSPObject::Dither(double x)
{
    return x + random.RandCentred() * output_stage::kDitherAmplitude;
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
    if (v < -output_stage::kClipLevel)
        return -output_stage::kClipLevel;
    if (v > output_stage::kClipLevel)
        return output_stage::kClipLevel;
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
        bypassFade = std::min(bypassFade + output_stage::kFadeStep, 1.0);
        return (1.0 - bypassFade) * v + bypassFade * dry;
    }
    bypassFade = std::max(bypassFade - output_stage::kFadeStep, 0.0);
    return bypassFade * dry + (1.0 - bypassFade) * v;
}

template <class Synthesis>
inline double KP_DSPObject::ProcessSample(double x, const OutputSettings& settings, Synthesis& synthesize)
{
    const double d = Dither(x);
    AdvanceRings(d);
    return ProcessFiltered(AnalysisFilter(d), settings, synthesize);
}

template <class Synthesis>
inline double KP_DSPObject::ProcessFiltered(double f, const OutputSettings& settings, Synthesis& synthesize)
{
    if (!tracker.Locked()) {
        if (ringPosition % PitchTracker::kAcquisitionDecimation == 0)
            AcquirePeriod(f);
    } else {
        tracker.Track(TrackingHistory(), trackingRing.EveryOther(ringPosition));
    }
    const double held = tracker.Hold();
    heldPeriod.store(held, output_stage::kRelaxed);
    heldPeriodRing.Write(ringPosition, held);
    double v = synthesize(dryRing.data(), heldPeriodRing.data(), ringPosition);
    if (settings.levelMatching)
        v = MatchLevel(dryRing[RingIndex(ringPosition - settings.latency)], v);
    v = Clip(v * settings.gain);
    return CrossFadeBypass(v, settings);
}

} // namespace laryne
