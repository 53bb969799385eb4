#pragma once

// The per-sample loop of the doubling engine, for the two translation units that run it: the
// engine's own ProcessSamples, which calls the synthesis hook through its slot, and the timbre
// stage's, which runs its resynthesis inline (RW_DSPObject::ProcessSamples). Include it only
// from plugins/biv's engine sources.

#include <algorithm>
#include <cmath>

#include "plugins/biv/kp_dsp_object.h"
#include "toolkit/dsp/interpolate_quadratic.h"

namespace biv {

namespace doubling_loop {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr double kDitherAmplitude = 1e-12;
constexpr double kClipLevel = 0.99999;
constexpr double kFadeStep = 0.001; // a full bypass cross-fade takes 1000 internal samples
constexpr double kWalkLimit = 0.3;
// A cross-fade lasts ten periods, or ten samples without a period.
constexpr double kCrossFadePeriods = 0.1;
// The fraction bookkeeping of the taps holds for read rates from 0 to 2; the walk and the
// vibrato keep the rate near 1, and only a smoother output far from the period could leave them.
constexpr double kLowestReadRate = 0.0;
constexpr double kHighestReadRate = 2.0;

inline double Clip(double v)
{
    return std::min(std::max(v, -kClipLevel), kClipLevel);
}

} // namespace doubling_loop

template <class Synthesis>
void KP_DSPObject::RunSamples(float** in, float** out, int n, Synthesis synthesize)
{
    const BlockSettings settings = ReadBlockSettings();
    blockBypassed = settings.bypass && bypassFade == 1.0;
    const float* input = in[0];
    float* left = out[0];
    float* right = settings.stereoOutput ? out[1] : nullptr;
    for (int i = 0; i < n; ++i) {
        const Output o = ProcessSample(static_cast<double>(input[i]), settings, synthesize);
        left[i] = static_cast<float>(o.left);
        if (right != nullptr)
            right[i] = static_cast<float>(o.right);
    }
    if (n > 0) {
        lastOutput[0] = left[n - 1];
        lastOutput[1] = right != nullptr ? right[n - 1] : 0.0f;
    }
}

template <class Synthesis>
__attribute__((always_inline)) inline KP_DSPObject::Output KP_DSPObject::ProcessSample(double x, const BlockSettings& settings,
                                                                                      Synthesis& synthesize)
{
    const double d = x + random.RandCentred() * doubling_loop::kDitherAmplitude;
    if (++controlCount == kControlInterval) {
        controlCount = 0;
        ControlStep(settings);
    }
    AdvanceRings(d);
    const double f = AnalysisFilter(d);
    if (!tracker.Locked()) {
        if (ringPosition % PitchTracker::kAcquisitionDecimation == 0)
            AcquirePeriod(f);
    } else if (tracker.Track(TrackingHistory(), inputRing.EveryOther(ringPosition))) {
        MovePitchWalk(settings);
    }
    heldPeriodRing.Write(ringPosition, tracker.Hold());
    synthesisRing[ringPosition] = synthesize(inputRing.History(ringPosition), heldPeriodRing.data(), ringPosition);

    const double dry = DryPath(settings);
    FindReadPoint(settings);
    AdvanceTaps();
    if (crossFade >= 1.0)
        JumpByAPeriod();
    Output o = Mix(dry, ReadTaps(), settings);
    if (settings.bypassMoving)
        CrossFadeBypass(o, settings);
    return o;
}

inline void KP_DSPObject::AdvanceRings(double d)
{
    if (++ringPosition == kRingSize) {
        ringPosition = 0;
        inputRing.Wrapped();
        heldPeriodRing.Wrapped();
        // The taps keep their distance to the ring position.
        tap1Position -= kRingSize;
        tap2Position -= kRingSize;
    }
    inputRing.Write(ringPosition, d);
}

inline double KP_DSPObject::AnalysisFilter(double d)
{
    return highPass.Process(lowPass[1].Process(lowPass[0].Process(d)));
}

// The dry voice, the latency plus the dry offset back; the offset moves towards half the timing
// depth by whole periods of the voice at that point.
inline double KP_DSPObject::DryPath(const BlockSettings& settings)
{
    const int i = RingIndex(ringPosition - settings.latency - dryOffset);
    const int P = static_cast<int>(heldPeriodRing[i] + 0.5);
    if (P != 0) {
        if (dryOffset - settings.halfDepth > P)
            dryOffset -= P;
        else if (settings.halfDepth - dryOffset > P)
            dryOffset += P;
    }
    return inputRing[i];
}

// The held period at the double's read point (or, where none is held there, the maximum lag
// more recently) and the rate the taps advance at.
inline void KP_DSPObject::FindReadPoint(const BlockSettings& settings)
{
    int j = RingIndex(ringPosition - timingOffset - settings.latency);
    if (heldPeriodRing[j] == 0.0)
        j = RingIndex(ringPosition - timingOffset - settings.fallbackDelay);
    readPointPeriod = heldPeriodRing[j];
    if (readPointPeriod == 0.0) {
        readRate = 1.0;
        return;
    }
    const double rate = (1.0 + pitchWalk) * vibratoRatio;
    readRate = rate == rate ? std::clamp(rate, doubling_loop::kLowestReadRate, doubling_loop::kHighestReadRate) : 1.0;
}

// Both taps by the same rate, each with its own fraction: by trunc(rate) and the rest for a rate
// of 1 or more, by 1 and rate - 1 below. With the rate within 0..2 one of the two corrections at
// most applies, and only the one for the rate's side can.
// Tap 2 is read only while a cross-fade runs, and a jump sets it afresh before one starts: in
// between it stands still.
inline void KP_DSPObject::AdvanceTaps()
{
    const int k = readRate >= doubling_loop::kHighestReadRate ? 2 : 1;
    const double step = readRate - k;
    AdvanceTap(tap1Position, tap1Fraction, k, step);
    if (crossFade < 1.0)
        AdvanceTap(tap2Position, tap2Fraction, k, step);
}

inline void KP_DSPObject::AdvanceTap(std::int64_t& position, double& fraction, int k, double step)
{
    position += k;
    fraction += step;
    if (fraction >= 0.5) {
        fraction -= 1.0;
        ++position;
    } else if (fraction < -0.5) {
        fraction += 1.0;
        --position;
    }
}

// Only while no cross-fade runs: a tap 1 that stands less than one and a half or at least three
// periods behind the read point jumps by one period, and tap 2 takes over where it stood.
inline void KP_DSPObject::JumpByAPeriod()
{
    const double n = ringPosition;
    const double o = timingOffset;
    const double p = readPointPeriod;
    const auto P1 = static_cast<double>(tap1Position);
    double a = 0.0;
    if (P1 >= n - 1.5 * p - o)
        a = P1 - p + tap1Fraction;
    else if (P1 <= n - 3.0 * p - o)
        a = P1 + tap1Fraction + p;
    else
        return;
    tap2Position = tap1Position;
    tap2Fraction = tap1Fraction;
    crossFade = 0.0;
    const double landing = std::floor(a + 0.5);
    tap1Position = static_cast<std::int64_t>(landing);
    tap1Fraction = a - landing;
    const double held = tracker.HeldPeriod();
    crossFadeStep = held > 0.0 ? doubling_loop::kCrossFadePeriods / held : doubling_loop::kCrossFadePeriods;
}

inline double KP_DSPObject::ReadTap(std::int64_t position, double fraction) const
{
    // Normally the tap stands within one ring of the ring position; farther away (only a runaway
    // read rate takes it there) the index is reduced modulo the ring.
    std::int64_t first = position - 1;
    if (first < -kRingSize || first >= kRingSize)
        first %= kRingSize;
    int a = static_cast<int>(first);
    a = RingIndex(a);
    const int b = a + 1 == kRingSize ? 0 : a + 1;
    const int c = b + 1 == kRingSize ? 0 : b + 1;
    const double* S = synthesisRing.get();
    return InterpolateQuadratic(S[a], S[b], S[c], fraction);
}

inline double KP_DSPObject::ReadTaps()
{
    const double y1 = ReadTap(tap1Position, tap1Fraction);
    if (crossFade >= 1.0)
        return y1;
    const double y2 = ReadTap(tap2Position, tap2Fraction);
    const double y = y2 * (1.0 - crossFade) + y1 * crossFade;
    crossFade += crossFadeStep;
    return y;
}

inline KP_DSPObject::Output KP_DSPObject::Mix(double dry, double y, const BlockSettings& settings) const
{
    const double O = dry * settings.dryGain;
    const double D = settings.outputGain * settings.doubleGain * y;
    if (!settings.stereoOutput)
        return {doubling_loop::Clip(O + D), 0.0};
    return {doubling_loop::Clip(O * settings.inputPanWeight + D * settings.outputPanWeight),
            doubling_loop::Clip(O * (1.0 - settings.inputPanWeight) + D * (1.0 - settings.outputPanWeight))};
}

inline void KP_DSPObject::CrossFadeBypass(Output& o, const BlockSettings& settings)
{
    if (!settings.bypass && bypassFade == 0.0)
        return;
    // The dithered input delayed by the latency, unfiltered and unclipped.
    const double b = inputRing[RingIndex(ringPosition - settings.latency)];
    if (settings.bypass) {
        if (bypassFade == 1.0) {
            o = {b, b};
            return;
        }
        bypassFade = std::min(bypassFade + doubling_loop::kFadeStep, 1.0);
        o.left = (1.0 - bypassFade) * o.left + bypassFade * b;
        o.right = (1.0 - bypassFade) * o.right + bypassFade * b;
        return;
    }
    bypassFade = std::max(bypassFade - doubling_loop::kFadeStep, 0.0);
    o.left = bypassFade * b + (1.0 - bypassFade) * o.left;
    o.right = bypassFade * b + (1.0 - bypassFade) * o.right;
}

// A leaky random walk, moved with every search while locked.
inline void KP_DSPObject::MovePitchWalk(const BlockSettings& settings)
{
    const double r = random.Rand15() * (1.0 / 32767.0);
    pitchWalk = (r - 0.5) * settings.walkStep + settings.walkLeak * pitchWalk;
    pitchWalk = std::clamp(pitchWalk, -doubling_loop::kWalkLimit, doubling_loop::kWalkLimit);
}

} // namespace biv
