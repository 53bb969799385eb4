/*
 * Holds the plain per-voice path of the ensemble engine, the ring index, the processor check and
 * the vibrato updates. RunVoice finds the period at the voice's read point, advances both taps and
 * hands over to FinishVoice, which may jump the first tap by one period and then reads and
 * cross-fades the two taps. A jump rewrites bank.crossFadeStep, which every later voice in the
 * same sample then uses. UpdateVibratos does the same work as UpdateVibratosPlain four voices at a
 * time, with a plain loop for the remaining voices.
 */
#include "plugins/sorva/ensemble_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/dsp/four_lanes.h"
#include "toolkit/dsp/interpolate_quadratic.h"

namespace sorva {

namespace {

using namespace ensemble_lanes;

inline double ReadTap(const SourceRing& source, double position, double fraction)
{
    // The ring keeps each entry's neighbours side by side, so s[-1] and s[1] lie inside the ring
    // for every index.
    const double* s = source.At(EnsembleRingIndex(static_cast<int>(position)));
    return InterpolateQuadratic(s[-1], s[0], s[1], fraction);
}

// One voice from its period jump on, in the plain order: the jump (which sets the shared
// cross-fade step), the reads and the cross-fade. Returns the voice's value.
double FinishVoice(VoiceBank& bank, int i, const SourceRing& source, double Y, int w, double heldPeriod)
{
    // A jump is considered only while no cross-fade runs.
    if (bank.crossFade[i] >= 1.0) {
        const double p1 = bank.tap1Position[i];
        double a = 0.0;
        bool jump = true;
        // Example: with w = 1000, delay 100 and Y = 50, the tap jumps back if p1 >= 825, forward
        // if p1 <= 750, and holds in between.
        if (p1 >= w - 1.5 * Y - bank.delay[i])
            a = p1 - Y + bank.tap1Fraction[i];
        else if (p1 <= w - 3.0 * Y - bank.delay[i])
            a = p1 + bank.tap1Fraction[i] + Y;
        else
            jump = false;
        if (jump) {
            bank.tap2Position[i] = p1;
            bank.tap2Fraction[i] = bank.tap1Fraction[i];
            bank.crossFade[i] = 0.0;
            // Rounds to nearest and keeps the fraction in [-0.5, 0.5): a = 800.7 gives position
            // 801 and fraction -0.3.
            const double whole = std::floor(a + 0.5);
            bank.tap1Position[i] = whole;
            bank.tap1Fraction[i] = a - whole;
            // The fade lasts about ten held periods: with a period of 50 the step is 0.002, so 500
            // samples; without a positive period it lasts 10 samples.
            bank.crossFadeStep = heldPeriod > 0.0 ? 0.1 / heldPeriod : 0.1;
        }
    }
    const double y1 = ReadTap(source, bank.tap1Position[i], bank.tap1Fraction[i]);
    // With no cross-fade running, only the first tap is read.
    if (bank.crossFade[i] >= 1.0)
        return y1;
    const double y2 = ReadTap(source, bank.tap2Position[i], bank.tap2Fraction[i]);
    const double v = y2 * (1.0 - bank.crossFade[i]) + y1 * bank.crossFade[i];
    // The fade may pass 1.0; from then on the check above treats it as done.
    bank.crossFade[i] += bank.crossFadeStep;
    return v;
}

// The taps' advance by the read rate: whole samples into the position, the rest into the
// fraction, which stays in [-0.5, 0.5).
inline void AdvanceTap(double& position, double& fraction, double rate)
{
    // Example: rate 1.3 with fraction 0.4 adds 1 and gives fraction 0.7, so the fraction becomes
    // -0.3 and the position gains one more sample.
    if (rate >= 1.0) {
        const double k = std::trunc(rate);
        position += k;
        fraction += rate - k;
        if (fraction >= 0.5) {
            fraction -= 1.0;
            position += 1.0;
        }
    } else {
        // Example: rate 0.8 with fraction -0.4 adds 1 and gives -0.6, so the fraction becomes 0.4
        // and the position loses the sample again.
        position += 1.0;
        fraction += rate - 1.0;
        if (fraction < -0.5) {
            fraction += 1.0;
            position -= 1.0;
        }
    }
}

inline double PeriodAtReadPoint(const double* heldPeriods, int w, int delay)
{
    // One added ring is enough because the voice's delay never exceeds one ring here.
    int j = w - delay;
    if (j < 0)
        j += N;
    return heldPeriods[j];
}

} // namespace

double ensemble_lanes::RunVoice(VoiceBank& bank, int i, const SourceRing& source, const double* heldPeriods, int w,
                double heldPeriod)
{
    const double Y = PeriodAtReadPoint(heldPeriods, w, bank.delay[i]);
    // With no period at the read point, the tap moves at exactly one sample per sample, ignoring
    // the deviation.
    const double rate = Y == 0.0 ? 1.0 : 1.0 + bank.deviation[i];
    AdvanceTap(bank.tap1Position[i], bank.tap1Fraction[i], rate);
    // The second tap is read only during a cross-fade and set afresh by every jump.
    if (bank.crossFade[i] < 1.0) {
        AdvanceTap(bank.tap2Position[i], bank.tap2Fraction[i], rate);
    } else {
        // An idle second tap follows the first, so a later cross-fade starts from where the first
        // tap stood.
        bank.tap2Position[i] = bank.tap1Position[i];
        bank.tap2Fraction[i] = bank.tap1Fraction[i];
    }
    return FinishVoice(bank, i, source, Y, w, heldPeriod);
}

int EnsembleRingIndex(int position)
{
    // One addition handles the usual case; the unsigned cast sends both negative and too-large
    // values to the modulo path. Example: -12450 becomes -50, then 12350.
    int i = position < 0 ? position + N : position;
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(N)) {
        i = position % N;
        if (i < 0)
            i += N;
    }
    return i;
}

#define SORVA_AVX2 __attribute__((target("avx2")))

bool FourLanesAvailable()
{
    // Initialises the CPU feature data before it is queried.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Compiled for AVX2, so it may run only where FourLanesAvailable returns true.
SORVA_AVX2
void UpdateVibratos(VibratoBank& vibratos, const double* drift, double scale, double* deviation, int count, bool turn)
{
    const Quad s = {scale, scale, scale, scale};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        Quad depth, sine, d;
        Load(depth, vibratos.signedDepth + i);
        Load(sine, vibratos.sine + i);
        Load(d, drift + i);
        // Same product order as the plain loop (depth, then scale, then sine), so both forms give
        // the same values.
        const Quad v = depth * s * sine;
        Store(vibratos.value + i, v);
        Store(deviation + i, d + v);
        if (turn) {
            Quad cosine, turnSine, turnCosine;
            Load(cosine, vibratos.cosine + i);
            Load(turnSine, vibratos.turnSine + i);
            Load(turnCosine, vibratos.turnCosine + i);
            // Angle addition: the new sine and cosine both come from the old pair, loaded before
            // either store.
            Store(vibratos.sine + i, sine * turnCosine + cosine * turnSine);
            Store(vibratos.cosine + i, cosine * turnCosine - sine * turnSine);
        }
    }
    // Voices past the last group of four.
    for (; i < count; ++i) {
        const double sine = vibratos.sine[i];
        vibratos.value[i] = vibratos.signedDepth[i] * scale * sine;
        deviation[i] = drift[i] + vibratos.value[i];
        if (turn) {
            const double cosine = vibratos.cosine[i];
            vibratos.sine[i] = sine * vibratos.turnCosine[i] + cosine * vibratos.turnSine[i];
            vibratos.cosine[i] = cosine * vibratos.turnCosine[i] - sine * vibratos.turnSine[i];
        }
    }
}

// Mirrors the plain tail loop of UpdateVibratos over all voices, for processors without AVX2.
void UpdateVibratosPlain(VibratoBank& vibratos, const double* drift, double scale, double* deviation, int count,
                         bool turn)
{
    for (int i = 0; i < count; ++i) {
        const double sine = vibratos.sine[i];
        vibratos.value[i] = vibratos.signedDepth[i] * scale * sine;
        deviation[i] = drift[i] + vibratos.value[i];
        if (turn) {
            const double cosine = vibratos.cosine[i];
            vibratos.sine[i] = sine * vibratos.turnCosine[i] + cosine * vibratos.turnSine[i];
            vibratos.cosine[i] = cosine * vibratos.turnCosine[i] - sine * vibratos.turnSine[i];
        }
    }
}

} // namespace sorva
