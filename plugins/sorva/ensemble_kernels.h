#pragma once

#include <cstring>

#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/four_lanes.h"

namespace sorva {

// The ensemble engine's per-sample work over its voices, in two forms: four lanes side by side,
// for processors with AVX2 (FourLanesAvailable; the engine compiles its per-sample loop for AVX2
// around them), and the plain loops, for the others. Every lane does exactly what the plain
// per-voice step does, so both give the same results; only the sum of the voices goes in an order
// of its own.

constexpr int kEnsembleRingSize = 12400;
constexpr int kEnsembleVoices = 32;

// The source ring, oldest first: the four entries from i - 1 to i + 2 (modulo the size) lie side
// by side at At(i - 1) for every i.
using SourceRing = DelayRing<RingCopies::kAtWrite, RingOrder::kOldestFirst, 2>;

// The state of the 32 voices, one array per field so that four voices fill one vector. Tap
// positions are whole numbers held as doubles (exact far beyond any reachable position).
struct VoiceBank {
    alignas(32) double tap1Position[kEnsembleVoices] = {};
    alignas(32) double tap2Position[kEnsembleVoices] = {};
    alignas(32) int delay[kEnsembleVoices] = {};
    alignas(32) double tap1Fraction[kEnsembleVoices] = {};
    alignas(32) double tap2Fraction[kEnsembleVoices] = {};
    alignas(32) double crossFade[kEnsembleVoices] = {};
    alignas(32) double deviation[kEnsembleVoices] = {};
    alignas(32) double panCosine[kEnsembleVoices] = {};
    alignas(32) double panSine[kEnsembleVoices] = {};
    double crossFadeStep = 0.1; // one for all voices
};

// The voices' vibratos: each sine and cosine of the phase at the clock, their turn per update,
// and each depth with the sign of its phase (the even voices' phases run backwards).
struct VibratoBank {
    alignas(32) double sine[kEnsembleVoices] = {};
    alignas(32) double cosine[kEnsembleVoices] = {};
    alignas(32) double turnSine[kEnsembleVoices] = {};
    alignas(32) double turnCosine[kEnsembleVoices] = {};
    alignas(32) double signedDepth[kEnsembleVoices] = {};
    alignas(32) double value[kEnsembleVoices] = {};
};

struct VoiceSums {
    double left;
    double right;
};

// The ring index a tap at `position` reads: taps normally lie less than one ring behind the
// newest sample, and one that drifted out of reach still reads inside the ring, at its position
// modulo the ring.
int EnsembleRingIndex(int position);

// Whether this processor runs the four-lane forms (AVX2).
bool FourLanesAvailable();

// One voice update of voices 0 to count - 1 after their drifts moved: each vibrato becomes
// signed depth x scale x sine and each deviation drift + vibrato; then, when `turn`, every phase
// turns by one update. Four lanes (AVX2 only) and plain.
void UpdateVibratos(VibratoBank& vibratos, const double* drift, double scale, double* deviation, int count, bool turn);
void UpdateVibratosPlain(VibratoBank& vibratos, const double* drift, double scale, double* deviation, int count,
                         bool turn);

// The kernels below run once per sample: they are inlined into the engine's per-sample loop. The
// four-lane ones belong in code compiled for AVX2 only; elsewhere a compiler builds their 32-byte
// vectors lane by lane.
#define SORVA_INLINE __attribute__((always_inline)) inline

namespace ensemble_lanes {

using four_lanes::Load;
using four_lanes::Quad;
using four_lanes::Store;
using Int4 = int __attribute__((vector_size(16)));
using Mask = long long __attribute__((vector_size(32)));

constexpr int N = kEnsembleRingSize;

SORVA_INLINE void LoadInts(Int4& v, const int* p)
{
    std::memcpy(&v, p, sizeof v);
}

SORVA_INLINE bool Any(const Mask& m)
{
    return ((m[0] | m[1]) | (m[2] | m[3])) != 0;
}

// The taps' advance by the read rate, for rates from 0 up to (not including) 2, all that the
// controls give: one whole sample into the position, the rest into the fraction, which stays in
// [-0.5, 0.5) by a correction of +-1.
SORVA_INLINE void AdvanceBelowTwo(Quad& position, Quad& fraction, const Quad& rate)
{
    const Quad one = {1.0, 1.0, 1.0, 1.0};
    position += one;
    fraction += rate - one;
    const Mask fast = rate >= 1.0;
    const Mask over = fast & (fraction >= 0.5);
    const Mask under = ~fast & (fraction < -0.5);
    // Same-size vector casts keep the bits: a true lane anded with 1.0 is 1.0, a false one 0.
    const Mask oneBits = (Mask)one;
    const Quad step = (Quad)(over & oneBits) - (Quad)(under & oneBits);
    fraction -= step;
    position += step;
}

// Each lane's ring index: the position, plus one ring when negative. Lanes whose index is still
// outside the ring (a tap out of reach) are marked in `outside`.
SORVA_INLINE void RingIndices(const Quad& position, Quad& index, Mask& outside)
{
    index = position < 0.0 ? position + static_cast<double>(N) : position;
    outside = (index < 0.0) | (index >= static_cast<double>(N));
}

// The three ring neighbours of each lane's ring index, read as one parabola per lane: one load of
// four neighbouring entries per lane, transposed.
SORVA_INLINE void ReadTaps(const SourceRing& source, const Quad& index, const Quad& fraction, Quad& y)
{
    const Int4 i = __builtin_convertvector(index, Int4);
    Quad r0, r1, r2, r3;
    Load(r0, source.At(i[0] - 1));
    Load(r1, source.At(i[1] - 1));
    Load(r2, source.At(i[2] - 1));
    Load(r3, source.At(i[3] - 1));
    const Quad t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
    const Quad t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
    const Quad t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
    const Quad t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
    const Quad a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    const Quad c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    const Quad b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    y = b + fraction * (fraction * ((a + c) * 0.5 - b) + (c - a) * 0.5);
}

// One voice in the plain order, for the plain loop, for groups with a tap out of reach or a read
// rate outside 0 to 2, and for the voices after the last group of four. Returns its value.
double RunVoice(VoiceBank& bank, int i, const SourceRing& source, const double* heldPeriods, int w, double heldPeriod);

} // namespace ensemble_lanes

// One sample of voices 0 to count - 1, in order, with w the ring position just written and
// heldPeriod the held period of this sample: per voice the period at its read point, the taps'
// advance, a period jump while no cross-fade runs, the reads and the cross-fade. Returns the sums
// of the voices, panned when `stereo` (right then the sine-weighted sum), else left the plain sum.
SORVA_INLINE VoiceSums RunVoices(VoiceBank& bank, int count, const SourceRing& source, const double* heldPeriods, int w,
                    double heldPeriod, bool stereo)
{
    using namespace ensemble_lanes;
    const double wd = w;
    const Quad one = {1.0, 1.0, 1.0, 1.0};
    Quad left = {};
    Quad right = {};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        Int4 delay;
        LoadInts(delay, bank.delay + i);
        Int4 j = w - delay;
        j += (j >> 31) & N;
        const Quad Y = {heldPeriods[j[0]], heldPeriods[j[1]], heldPeriods[j[2]], heldPeriods[j[3]]};
        Quad deviation, p1, f1, fade;
        Load(deviation, bank.deviation + i);
        Load(p1, bank.tap1Position + i);
        Load(f1, bank.tap1Fraction + i);
        Load(fade, bank.crossFade + i);
        const Quad rate = Y == 0.0 ? one : one + deviation;
        AdvanceBelowTwo(p1, f1, rate);

        const Quad delayD = __builtin_convertvector(delay, Quad);
        const Mask fading = fade < 1.0;
        const Mask back = ~fading & (p1 >= wd - 1.5 * Y - delayD);
        const Mask forward = ~fading & ~back & (p1 <= wd - 3.0 * Y - delayD);
        const Mask jump = back | forward;
        Quad index1;
        Mask outside;
        RingIndices(p1, index1, outside);
        // Taps out of reach and read rates the controls never give take the plain order.
        const Mask plain = outside | (rate < 0.0) | (rate >= 2.0);
        Quad v;
        if (!Any(plain | fading | jump)) {
            // The common case while a period holds: neither a jump nor a cross-fade.
            Store(bank.tap1Position + i, p1);
            Store(bank.tap1Fraction + i, f1);
            Store(bank.tap2Position + i, p1);
            Store(bank.tap2Fraction + i, f1);
            ReadTaps(source, index1, f1, v);
        } else if (!Any(plain)) {
            Quad p2, f2;
            Load(p2, bank.tap2Position + i);
            Load(f2, bank.tap2Fraction + i);
            AdvanceBelowTwo(p2, f2, rate);
            p2 = fading ? p2 : p1;
            f2 = fading ? f2 : f1;
            // The cross-fade step each voice adds: a jump sets a new one for itself and for every
            // voice after it in this sample.
            const double step = bank.crossFadeStep;
            Quad steps = {step, step, step, step};
            double newStep = step;
            if (Any(jump)) {
                const Quad a = back ? p1 - Y + f1 : p1 + f1 + Y;
                const Quad rounded = a + 0.5;
                Quad whole = __builtin_convertvector(__builtin_convertvector(rounded, Int4), Quad);
                whole = whole > rounded ? whole - 1.0 : whole; // floor
                p2 = jump ? p1 : p2;
                f2 = jump ? f1 : f2;
                p1 = jump ? whole : p1;
                f1 = jump ? a - whole : f1;
                fade = jump ? Quad{} : fade;
                newStep = heldPeriod > 0.0 ? 0.1 / heldPeriod : 0.1;
                const Mask none = {};
                Mask after = jump | __builtin_shufflevector(jump, none, 4, 0, 1, 2);
                after |= __builtin_shufflevector(after, none, 4, 5, 0, 1);
                steps = after ? Quad{newStep, newStep, newStep, newStep} : steps;
                RingIndices(p1, index1, outside);
            }
            Quad index2;
            Mask outside2;
            RingIndices(p2, index2, outside2);
            if (!Any(outside | outside2)) {
                Store(bank.tap1Position + i, p1);
                Store(bank.tap1Fraction + i, f1);
                Store(bank.tap2Position + i, p2);
                Store(bank.tap2Fraction + i, f2);
                Quad y2;
                ReadTaps(source, index1, f1, v);
                ReadTaps(source, index2, f2, y2);
                const Mask crossFading = fade < 1.0;
                v = crossFading ? y2 * (1.0 - fade) + v * fade : v;
                fade = crossFading ? fade + steps : fade;
                Store(bank.crossFade + i, fade);
                bank.crossFadeStep = newStep;
            } else {
                for (int l = 0; l < 4; ++l)
                    v[l] = RunVoice(bank, i + l, source, heldPeriods, w, heldPeriod);
            }
        } else {
            for (int l = 0; l < 4; ++l)
                v[l] = RunVoice(bank, i + l, source, heldPeriods, w, heldPeriod);
        }
        Quad c, s;
        Load(c, bank.panCosine + i);
        Load(s, bank.panSine + i);
        left += stereo ? v * c : v;
        right += v * s;
    }
    double sumLeft = (left[0] + left[2]) + (left[1] + left[3]);
    double sumRight = (right[0] + right[2]) + (right[1] + right[3]);
    for (; i < count; ++i) {
        const double v = RunVoice(bank, i, source, heldPeriods, w, heldPeriod);
        sumLeft += stereo ? v * bank.panCosine[i] : v;
        sumRight += v * bank.panSine[i];
    }
    return {sumLeft, sumRight};
}

// RunVoices in the plain order, voice after voice.
inline VoiceSums RunVoicesPlain(VoiceBank& bank, int count, const SourceRing& source, const double* heldPeriods, int w,
                                double heldPeriod, bool stereo)
{
    double left = 0.0;
    double right = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = ensemble_lanes::RunVoice(bank, i, source, heldPeriods, w, heldPeriod);
        left += stereo ? v * bank.panCosine[i] : v;
        right += v * bank.panSine[i];
    }
    return {left, right};
}

// Moves every voice's taps down by one ring, as the ring position wraps.
SORVA_INLINE void ShiftTaps(VoiceBank& bank)
{
    using ensemble_lanes::N;
    for (int k = 0; k < kEnsembleVoices; ++k) {
        bank.tap1Position[k] -= N;
        bank.tap2Position[k] -= N;
    }
}

} // namespace sorva
