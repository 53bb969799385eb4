/*
 * Checks the ensemble's voice kernels, RunVoices over four lanes and RunVoicesPlain voice by
 * voice, against a scalar reference loop written out here. PlainVoice holds one voice's two read
 * taps, cross-fade, delay, deviation and pans. PlainAdvance moves a tap by the read rate,
 * PlainRead interpolates the ring around a tap, and PlainSample runs every voice for one output
 * sample. The test fills a SourceRing and a plain copy with the same noise and seeds a VoiceBank
 * and the plain voices alike. It then steps both for 300 samples with the same held periods and
 * write position, comparing sums, taps and fades after each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "plugins/sorva/ensemble_kernels.h"
#include "toolkit/dsp/interpolate_quadratic.h"

namespace {

using namespace sorva;

// The ring length: ring and held indexes are taken modulo it, and the write position wraps to 0 on
// reaching it.
constexpr int N = kEnsembleRingSize;

// The voices as the plain per-voice loop runs them, one field per voice.
struct PlainVoice {
    // p1/f1 are tap one's position and fraction and p2/f2 tap two's; fade weights tap one against
    // tap two, and a fade of 1 or more means tap one alone.
    int p1, p2;
    double f1, f2, fade, deviation, panCosine, panSine;
    int delay;
};

// Moves a tap by rate samples and keeps the fraction in [-0.5, 0.5) for rates of 0 and above: at
// rate 1.3 from position 10 with fraction 0.4, the position becomes 11 and the fraction 0.7, which
// folds to -0.3 at position 12.
void PlainAdvance(int& position, double& fraction, double rate)
{
    if (rate >= 1.0) {
        const int k = static_cast<int>(rate);
        position += k;
        fraction += rate - k;
        if (fraction >= 0.5) {
            fraction -= 1.0;
            ++position;
        }
    } else {
        // Below rate 1 the tap steps one whole sample and the fraction takes the shortfall rate -
        // 1, folded back once: rate 0.95 from 10 with -0.48 gives 11 with -0.53, then 10 with
        // 0.47. Only one fold is applied, so a negative rate lets the fraction drift further each
        // sample.
        ++position;
        fraction += rate - 1.0;
        if (fraction < -0.5) {
            fraction += 1.0;
            --position;
        }
    }
}

// Interpolates quadratically through the samples at position - 1, position and position + 1. The
// double modulo wraps any position into [0, N), so a tap past either end still reads; position -1
// reads ring[N - 1].
double PlainRead(const std::vector<double>& ring, int position, double fraction)
{
    auto at = [&ring](long long i) { return ring[static_cast<std::size_t>(((i % N) + N) % N)]; };
    return InterpolateQuadratic(at(position - 1LL), at(position), at(position + 1LL), fraction);
}

// One sample of the voices, each voice in turn, as written out step by step.
double PlainSample(std::vector<PlainVoice>& voices, double& step, const std::vector<double>& ring,
                   const std::vector<double>& held, int w, double heldPeriod, bool stereo, double& right)
{
    // Each voice advances both taps, may move tap one by a held period, then reads and
    // cross-fades. The left sum is returned and the right sum goes out through right.
    double left = 0.0;
    right = 0.0;
    for (PlainVoice& v : voices) {
        // The held period is read delay samples behind the write position; N is added only once,
        // so this relies on delay not exceeding N + w.
        const int j = w - v.delay < 0 ? w - v.delay + N : w - v.delay;
        const double Y = held[static_cast<std::size_t>(j)];
        // A held period of 0 means no period: the voice reads at rate 1 without its deviation.
        const double rate = Y == 0.0 ? 1.0 : 1.0 + v.deviation;
        PlainAdvance(v.p1, v.f1, rate);
        PlainAdvance(v.p2, v.f2, rate);
        // Only a voice that is not cross-fading may jump. Tap one is kept between 1.5 and 3
        // periods behind w - delay. With w = 1000, delay 100 and Y = 200, the band is 300 to 600,
        // so a tap at 650 moves back to 450 and one at 250 moves forward to 450. With Y = 0 one
        // test always holds, so the voice restarts a cross-fade onto its own position.
        if (v.fade >= 1.0) {
            double a = 0.0;
            bool jump = true;
            if (v.p1 >= w - 1.5 * Y - v.delay)
                a = v.p1 - Y + v.f1;
            else if (v.p1 <= w - 3.0 * Y - v.delay)
                a = v.p1 + v.f1 + Y;
            else
                jump = false;
            // The old tap one becomes tap two and fades out. The new position is rounded to keep
            // the fraction within half a sample: a = 550.7 gives p1 = 551 and f1 = -0.3. The step
            // comes from held[w], not from the voice's Y, and is shared: voices later in this same
            // loop fade with the new step. A period of 200 gives 0.0005, a 2000-sample fade.
            if (jump) {
                v.p2 = v.p1;
                v.f2 = v.f1;
                v.fade = 0.0;
                v.p1 = static_cast<int>(std::floor(a + 0.5));
                v.f1 = a - v.p1;
                step = heldPeriod > 0.0 ? 0.1 / heldPeriod : 0.1;
            }
        }
        // While fading, tap two is weighted by 1 - fade and tap one by fade, and fade grows only
        // after the read. It may overshoot 1, which the jump test then treats as finished.
        const double y1 = PlainRead(ring, v.p1, v.f1);
        double value = y1;
        if (v.fade < 1.0) {
            value = PlainRead(ring, v.p2, v.f2) * (1.0 - v.fade) + y1 * v.fade;
            v.fade += step;
        }
        // In mono the left sum takes each voice at full level without panCosine, while the right
        // sum uses panSine either way.
        left += stereo ? value * v.panCosine : value;
        right += value * v.panSine;
    }
    return left;
}

// The voices, four lanes at a time and voice by voice, against the plain loop written out here, over every count from 1 to 32, with voices in
// their band, voices about to jump, cross-fading voices, voices without a period, read rates of 2
// and more or below 0, and taps out of the rings' reach: the same taps and cross-fades sample by
// sample, and the same sums but for their order.
TEST(RunVoices, MatchesThePlainLoop)
{
    // The fixed seed makes every run draw the same voices. The ring and held periods are drawn
    // once and shared by every count, channel setting and kernel.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // source and ring get the same values, so the kernels and PlainRead interpolate the same
    // samples.
    SourceRing source(N, 1);
    std::vector<double> ring(N);
    for (int i = 0; i < N; ++i) {
        ring[static_cast<std::size_t>(i)] = unit(random) - 0.5;
        source.Write(i, ring[static_cast<std::size_t>(i)]);
    }
    std::vector<double> held(N);
    // About one held period in five is 0, the no-period case; the others lie between 80 and 680.
    for (double& h : held)
        h = unit(random) < 0.2 ? 0.0 : 80.0 + 600.0 * unit(random);

    for (int count = 1; count <= kEnsembleVoices; ++count) {
        for (bool stereo : {false, true}) {
          for (bool fourLanes : {true, false}) {
            // Without four-lane support only the voice-by-voice kernel is checked.
            if (fourLanes && !FourLanesAvailable())
                continue;
            VoiceBank bank;
            std::vector<PlainVoice> plain(static_cast<std::size_t>(count));
            // Starting 150 before the end, w reaches N at step 149, so each run crosses one wrap
            // and ShiftTaps.
            int w = N - 150; // the ring wraps during the run
            for (int i = 0; i < count; ++i) {
                PlainVoice& v = plain[static_cast<std::size_t>(i)];
                v.delay = static_cast<int>(8700 * unit(random));
                const double kind = unit(random);
                // Nine voices in ten start up to 1200 samples behind their delayed write point.
                // The rest land up to 20000 either side of it, out of the ring's reach.
                v.p1 = w - v.delay - static_cast<int>(kind < 0.9 ? 1200 * unit(random) : 40000 * (unit(random) - 0.5));
                v.f1 = unit(random) - 0.5;
                v.p2 = v.p1 + static_cast<int>(400 * (unit(random) - 0.5));
                v.f2 = unit(random) - 0.5;
                // Half the voices start mid-fade, with tap two up to 200 samples from tap one.
                v.fade = unit(random) < 0.5 ? 1.0 : unit(random);
                const double rate = unit(random);
                // One voice in twenty reads at rate -0.5 and one in twenty at 2.2; the rest
                // deviate by under ±5%.
                v.deviation = rate < 0.05 ? -1.5 : rate < 0.1 ? 1.2 : 0.1 * (unit(random) - 0.5);
                v.panCosine = unit(random);
                v.panSine = unit(random);
                bank.tap1Position[i] = v.p1;
                bank.tap1Fraction[i] = v.f1;
                bank.tap2Position[i] = v.p2;
                bank.tap2Fraction[i] = v.f2;
                bank.crossFade[i] = v.fade;
                bank.delay[i] = v.delay;
                bank.deviation[i] = v.deviation;
                bank.panCosine[i] = v.panCosine;
                bank.panSine[i] = v.panSine;
            }
            // The bank's step starts equal to the plain loop's, so ASSERT_EQ on them holds from
            // the first sample.
            double step = 0.1;
            bank.crossFadeStep = step;
            for (int t = 0; t < 300; ++t) {
                // At the wrap both sides take N off their taps, the bank through ShiftTaps and the
                // plain voices through this loop. Positions then stay relative to the new w = 0,
                // and a mismatch would show in the position checks below.
                if (++w == N) {
                    w = 0;
                    ShiftTaps(bank);
                    for (PlainVoice& v : plain) {
                        v.p1 -= N;
                        v.p2 -= N;
                    }
                }
                const double heldPeriod = held[static_cast<std::size_t>(w)];
                double right = 0.0;
                const double left = PlainSample(plain, step, ring, held, w, heldPeriod, stereo, right);
                const VoiceSums sums = fourLanes ? RunVoices(bank, count, source, held.data(), w, heldPeriod, stereo)
                                                 : RunVoicesPlain(bank, count, source, held.data(), w, heldPeriod, stereo);
                // A rate below 0 runs a fraction away, and its voice's values with it.
                ASSERT_NEAR(sums.left, left, 1e-13 * std::max(1.0, std::abs(left))) << count << " voices, sample " << t;
                // Both sums allow only rounding from summation order: 1e-13 of the sum, or an
                // absolute 1e-13 below a magnitude of 1. Taps, fades and the step must match
                // exactly.
                ASSERT_NEAR(sums.right, right, 1e-13 * std::max(1.0, std::abs(right))) << count << " voices, sample " << t;
                ASSERT_EQ(bank.crossFadeStep, step);
                for (int i = 0; i < count; ++i) {
                    const PlainVoice& v = plain[static_cast<std::size_t>(i)];
                    ASSERT_EQ(bank.tap1Position[i], v.p1) << count << " voices, voice " << i << ", sample " << t;
                    ASSERT_EQ(bank.tap1Fraction[i], v.f1) << count << " voices, voice " << i << ", sample " << t;
                    ASSERT_EQ(bank.crossFade[i], v.fade) << count << " voices, voice " << i << ", sample " << t;
                    // Tap two is compared only while it still fades; once fade reaches 1 it no
                    // longer reaches the output.
                    if (v.fade < 1.0) {
                        ASSERT_EQ(bank.tap2Position[i], v.p2) << count << " voices, voice " << i << ", sample " << t;
                        ASSERT_EQ(bank.tap2Fraction[i], v.f2) << count << " voices, voice " << i << ", sample " << t;
                    }
                }
            }
          }
        }
    }
}

} // namespace
