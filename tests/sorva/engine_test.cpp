#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/sorva/sorva_rig.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_signals.h"

namespace {

using namespace sorva_test;
using laryne_test::HarmonicWave;

constexpr int kBaseDelays[32] = {4510, 7856, 35,   3444, 4627, 6404, 2048, 8470, 6739, 8732, 653,
                                 7662, 3546, 474,  5759, 2198, 4550, 382,  2654, 3329, 6827, 2883,
                                 1993, 7650, 1258, 6048, 7557, 6183, 1565, 4365, 7960, 5042};

// ---- timing, spread, voice count ----

TEST(Delays, ScaleTheBaseDelaysByHalfTheTimingVariation)
{
    SorvaRig rig;
    struct Case {
        float timing;
        int voice;
        int delay;
    };
    for (const Case c : {Case{100.0f, 2, 17}, Case{100.0f, 9, 4366}, Case{20.0f, 2, 3}, Case{20.0f, 9, 873},
                         Case{200.0f, 2, 35}, Case{200.0f, 9, 8732}}) {
        rig.SetTimingVariation(c.timing);
        EXPECT_EQ(rig.GetVoice(c.voice).delay, c.delay) << "timing " << c.timing << ", voice " << c.voice;
    }
    rig.SetTimingVariation(200.0f);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(rig.GetVoice(k).delay, kBaseDelays[k]) << "voice " << k;
}

TEST(StereoSpread, PlacesFourVoicesFromTheSecondChannelToTheFirst)
{
    SorvaRig rig(48000.0, true, 4);
    auto angle = [&rig](int i) { return std::atan2(rig.GetVoice(i).panSine, rig.GetVoice(i).panCosine); };
    const double pi = std::numbers::pi;
    const double expected[4] = {pi / 2, pi / 3, pi / 6, 0.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(angle(i), expected[i], 1e-9) << "voice " << i;

    rig.SetStereoSpread(0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(angle(i), pi / 4, 1e-9) << "voice " << i;
        EXPECT_NEAR(rig.GetVoice(i).panCosine, 0.70710678, 1e-8);
    }
}

TEST(VoiceCount, SetsTheGainToOneOverTheRootAndNewVoicesStartAtVoiceZerosTaps)
{
    SorvaRig rig;
    for (const auto& [n, gain] : {std::pair{4, 0.5}, std::pair{8, 1.0 / std::sqrt(8.0)}, std::pair{16, 0.25},
                                  std::pair{32, 1.0 / std::sqrt(32.0)}}) {
        rig.SetVoiceCount(n);
        EXPECT_EQ(rig.GetVoiceCount(), n);
        EXPECT_DOUBLE_EQ(rig.GetOutputGain(), gain) << n << " voices";
    }

    // Voiced input moves the taps of the eight voices apart.
    rig.SetVoiceCount(8);
    rig.RequestReset();
    rig.Run(HarmonicWave(200.0, 48000));
    const auto zero = rig.GetVoice(0);
    const auto eight = rig.GetVoice(8);
    rig.SetVoiceCount(16);
    for (int k = 8; k < 16; ++k) {
        const auto v = rig.GetVoice(k);
        EXPECT_EQ(v.tap1Position, zero.tap1Position);
        EXPECT_EQ(v.tap1Fraction, zero.tap1Fraction);
        EXPECT_EQ(v.tap2Position, zero.tap2Position);
        EXPECT_EQ(v.tap2Fraction, zero.tap2Fraction);
        EXPECT_EQ(v.crossFade, zero.crossFade);
        EXPECT_EQ(v.delay, kBaseDelays[k] / 2) << "each keeps its own delay";
    }
    EXPECT_NE(eight.tap1Position, zero.tap1Position);
    // Fewer voices only deactivate the upper ones.
    const auto fifteen = rig.GetVoice(15);
    rig.SetVoiceCount(4);
    EXPECT_EQ(rig.GetVoice(15).tap1Position, fifteen.tap1Position);
}

// ---- the voices ----

// Without a period every voice is a plain delay of delay + 35 samples after a reset.
TEST(Voices, AfterAResetEachReadsItsDelayPlus35SamplesBehind)
{
    SorvaRig rig(48000.0, false, 4);
    rig.RequestReset();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.GetVoice(k).tap1Position, -(kBaseDelays[k] / 2 + 35));
        EXPECT_EQ(rig.GetVoice(k).crossFade, 1.0);
    }

    std::vector<float> impulse(6000, 0.0f);
    impulse[100] = 0.5f;
    const std::vector<float> out = rig.Run(impulse).left;
    std::vector<std::size_t> expected;
    for (int k = 0; k < 4; ++k)
        expected.push_back(static_cast<std::size_t>(100 + kBaseDelays[k] / 2 + 35));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool voice = std::find(expected.begin(), expected.end(), i) != expected.end();
        // Mono output: the sum of the voices over the square root of their count.
        ASSERT_NEAR(out[i], voice ? 0.25 : 0.0, 1e-9) << "sample " << i;
    }
}

// A steady voice: each tap 1 stays between one and a half and three periods behind its voice's
// read point whenever no cross-fade runs, a jump moves it by one period and starts a cross-fade of
// ten periods. When the voice stops, each voice becomes a plain delay from where its taps stand.
TEST(Voices, FollowAPeriodByJumpsAndBecomePlainDelaysWithoutOne)
{
    constexpr double kPeriod = 200.0;
    SorvaRig rig(48000.0, true, 8);
    rig.SetTimingVariation(20.0f);
    rig.RequestReset();
    std::vector<float> input = HarmonicWave(kPeriod, 96000);
    input.resize(input.size() + 48000, 0.0f);

    int checked = 0;
    int jumps = 0;
    std::vector<int> fadeStart(8, -1);
    std::vector<int> fadeLengths;
    std::vector<double> lastDistance(8, 0.0);
    int steadyAtEnd = 0;
    rig.Run(input, 1, [&](std::size_t done) {
        const int t = static_cast<int>(done);
        const int w = rig.GetRingPosition();
        for (int i = 0; i < 8; ++i) {
            const auto v = rig.GetVoice(i);
            const double readPoint = w - v.delay;
            const double tap1 = v.tap1Position + v.tap1Fraction;
            if (t > 24000 && t < 96000) {
                ASSERT_NEAR(rig.GetHeldPeriod(), kPeriod, 0.5);
                if (v.crossFade >= 1.0) {
                    EXPECT_GT(v.tap1Position, readPoint - 3.0 * kPeriod - 1.0) << "voice " << i << ", sample " << t;
                    EXPECT_LT(v.tap1Position, readPoint - 1.5 * kPeriod + 1.0) << "voice " << i << ", sample " << t;
                    ++checked;
                    if (fadeStart[i] >= 0)
                        fadeLengths.push_back(t - fadeStart[i]);
                    fadeStart[i] = -1;
                } else {
                    const double tap2 = v.tap2Position + v.tap2Fraction;
                    EXPECT_NEAR(std::abs(tap1 - tap2), kPeriod, 0.5) << "voice " << i << ", sample " << t;
                    if (fadeStart[i] < 0 && v.crossFade < 0.01) {
                        fadeStart[i] = t;
                        ++jumps;
                    }
                }
            }
            // Long after the voice stopped (hold and delay passed), the distance stays.
            const double distance = w - tap1;
            if (t > 96000 + 24000 && v.crossFade >= 1.0) {
                EXPECT_EQ(distance, lastDistance[i]) << "voice " << i << ", sample " << t;
                ++steadyAtEnd;
            }
            lastDistance[i] = distance;
        }
    });
    EXPECT_GT(checked, 100000);
    EXPECT_GE(jumps, 4);
    ASSERT_FALSE(fadeLengths.empty());
    for (int length : fadeLengths)
        EXPECT_NEAR(length, 10 * kPeriod, 2.0);
    EXPECT_GT(steadyAtEnd, 1000);
    EXPECT_EQ(rig.GetHeldPeriod(), 0.0);
}

// With stereo output the voices are panned; without it the first output is their plain sum, in
// both cases over the square root of the count.
TEST(Voices, MonoOutputIsTheUnpannedSum)
{
    const std::vector<float> input = HarmonicWave(160.0, 30000, 0.05);
    SorvaRig mono(48000.0, false, 8);
    SorvaRig stereo(48000.0, true, 8);
    stereo.SetStereoSpread(0.0f);
    const auto m = mono.Run(input);
    const auto s = stereo.Run(input);
    ASSERT_TRUE(m.right.empty());
    const double c = stereo.GetVoice(0).panCosine;
    const double sn = stereo.GetVoice(0).panSine;
    double level = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_NEAR(s.left[i], c * static_cast<double>(m.left[i]), 1e-6) << i;
        ASSERT_NEAR(s.right[i], sn * static_cast<double>(m.left[i]), 1e-6) << i;
        level = std::max(level, static_cast<double>(std::abs(m.left[i])));
    }
    EXPECT_GT(level, 0.1);
}

// ---- bypass, requests, channels ----

TEST(Bypass, PassesTheInputLimitedInBothChannelsAndResetsOnce)
{
    SorvaRig rig(48000.0, true, 8);
    rig.Run(HarmonicWave(200.0, 20000));
    ASSERT_TRUE(rig.IsLocked());

    rig.SetBypass(true);
    EXPECT_EQ(rig.GetRingPosition(), 0);
    EXPECT_FALSE(rig.IsLocked());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(rig.GetVoice(k).tap1Position, -(kBaseDelays[k] / 2 + 35));

    const std::vector<float> input = {1.5f, -2.0f, 0.3f, 0.99999f, -1.0f, 0.0f};
    const auto out = rig.Run(input);
    const float limited[] = {0.99999f, -0.99999f, 0.3f, 0.99999f, -0.99999f, 0.0f};
    for (std::size_t i = 0; i < input.size(); ++i) {
        EXPECT_EQ(out.left[i], limited[i]) << i;
        EXPECT_EQ(out.right[i], limited[i]) << i;
    }
    EXPECT_EQ(rig.GetRingPosition(), 0) << "the rings stand still while bypassed";

    rig.SetBypass(false);
    rig.Run(std::vector<float>(100, 0.1f));
    EXPECT_EQ(rig.GetRingPosition(), 100) << "resumes from the cleared state";
}

// A block that finds the engine held passes its input, limited, to both outputs and touches
// nothing; what was asked meanwhile is carried out at the next block.
TEST(Requests, WaitForABlockWhileHeldAndTheHeldBlockPassesTheInput)
{
    SorvaRig rig(48000.0, true, 8);
    rig.Run(HarmonicWave(200.0, 5000));
    const int position = rig.GetRingPosition();

    rig.HoldEngine(true);
    rig.SetVoiceCount(16);
    const auto held = rig.Run({0.5f, 1.25f, -3.0f});
    EXPECT_EQ(held.left, (std::vector<float>{0.5f, 0.99999f, -0.99999f}));
    EXPECT_EQ(held.right, held.left);
    EXPECT_EQ(rig.GetRingPosition(), position);
    EXPECT_EQ(rig.GetVoiceCount(), 8);

    rig.HoldEngine(false);
    rig.Run({0.0f});
    EXPECT_EQ(rig.GetVoiceCount(), 16);
    EXPECT_EQ(rig.GetOutputGain(), 0.25);
}

// A rate change redesigns the high-pass only: rings, taps and tracking stay.
TEST(Requests, ARateChangeKeepsRingsTapsAndTracking)
{
    SorvaRig rig(48000.0, true, 8);
    rig.Run(HarmonicWave(200.0, 20000));
    ASSERT_TRUE(rig.IsLocked());
    const int position = rig.GetRingPosition();
    const auto voice = rig.GetVoice(3);
    rig.SetSampleRate(44100.0);
    EXPECT_EQ(rig.GetInternalSampleRate(), 44100.0);
    EXPECT_TRUE(rig.IsLocked());
    EXPECT_EQ(rig.GetRingPosition(), position);
    EXPECT_EQ(rig.GetVoice(3).tap1Position, voice.tap1Position);
    EXPECT_THROW(rig.SetSampleRate(50.0), int) << "no high-pass at that rate";
    EXPECT_EQ(rig.GetInternalSampleRate(), 44100.0);
}

// Before its first rate the engine passes the blocks through; a mono-to-stereo engine copies its
// one input channel into both outputs (the caller's input array has one valid entry).
TEST(Channels, MonoToStereoBeforeTheFirstRateCopiesTheInputToBothOutputs)
{
    SorvaRig rig(0.0, true, 8);
    const std::vector<float> input = HarmonicWave(120.0, 3000);
    const auto out = rig.Run(input, 700);
    EXPECT_EQ(out.left, input);
    EXPECT_EQ(out.right, input);
}

// ---- outside input ----

std::vector<float> WithNonFinite(std::vector<float> signal, float bad)
{
    for (std::size_t i = 1500; i < signal.size(); i += 3001)
        signal[i] = bad;
    return signal;
}

TEST(OutsideInput, NonFiniteSamplesReadAsZeroBitForBit)
{
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        const std::vector<float> voice = HarmonicWave(rate / 240.0, 40000);
        SorvaRig reference(rate, true, 16);
        const auto expected = reference.Run(WithNonFinite(voice, 0.0f));
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
            SorvaRig rig(rate, true, 16);
            const auto out = rig.Run(WithNonFinite(voice, bad));
            ASSERT_EQ(std::memcmp(out.left.data(), expected.left.data(), out.left.size() * sizeof(float)), 0)
                << rate << " Hz, " << bad;
            ASSERT_EQ(std::memcmp(out.right.data(), expected.right.data(), out.right.size() * sizeof(float)), 0)
                << rate << " Hz, " << bad;
        }
    }
}

// A held period long enough for the voices' taps to reach past the rings: a voice that glides
// down to a period of 4000 samples, with the longest delays, every voice and the widest drift and
// vibrato. The tracker gives the lock up before its period would let a read leave the rings (the
// sanitizer build checks every read), and the output stays finite and limited.
TEST(OutsideInput, APeriodTooLongForTheRingsIsGivenUp)
{
    SorvaRig rig(48000.0, true, 32);
    rig.SetTimingVariation(200.0f);
    rig.SetPitchVariation(100.0f);
    rig.SetVibratoVariation(100.0f);
    rig.RequestReset();
    const std::vector<float> glide = laryne_test::SawtoothGlide(300.0, 4000.0, 48000 * 12, 0.5);
    double longest = 0.0;
    bool lostAtTheEnd = false;
    const auto out = rig.Run(glide, 1024, [&](std::size_t done) {
        longest = std::max(longest, rig.GetHeldPeriod());
        if (done > glide.size() - 48000)
            lostAtTheEnd = lostAtTheEnd || !rig.IsLocked();
    });
    EXPECT_GT(longest, 1150.0) << "the glide must push the tracker to the bound";
    EXPECT_LE(longest, KP_DSPObject::kLongestPeriod);
    EXPECT_TRUE(lostAtTheEnd);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::abs(out.left[i]) <= 0.99999f) << i;
        ASSERT_TRUE(std::abs(out.right[i]) <= 0.99999f) << i;
    }
}

// A tap that drifted out of the rings' reach (only parameters beyond the controls' ranges can do
// that) still reads inside the ring, at its position modulo the ring.
TEST(OutsideInput, AnyTapPositionReadsInsideTheRing)
{
    constexpr int N = KP_DSPObject::kRingSize;
    for (int position : {0, 1, N - 1, N, N + 5, 3 * N + 7, -1, -N, -N - 1, -5 * N - 3,
                         std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        const int i = KP_DSPObject::RingIndex(position);
        ASSERT_GE(i, 0) << position;
        ASSERT_LT(i, N) << position;
        EXPECT_EQ((static_cast<long long>(position) - i) % N, 0) << position;
    }
}

// ---- the audio path ----

TEST(AudioPath, AllocatesNothing)
{
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        SorvaRig rig(rate, true, 8);
        const std::vector<float> voice = HarmonicWave(rate / 220.0, 40 * 1024);
        std::vector<float> left(1024), right(1024);
        std::vector<float> in(voice);
        const AllocationCounter counter;
        for (std::size_t start = 0; start < voice.size(); start += 1024) {
            if (start == 10 * 1024)
                rig.SetVoiceCount(32);
            if (start == 15 * 1024)
                rig.SetStereoSpread(40.0f);
            if (start == 20 * 1024)
                rig.SetTimingVariation(200.0f);
            if (start == 25 * 1024)
                rig.SetBypass(true);
            if (start == 30 * 1024)
                rig.SetBypass(false);
            float* inputs[1] = {in.data() + start};
            float* outputs[2] = {left.data(), right.data()};
            rig.Process(inputs, outputs, 1024);
        }
        EXPECT_EQ(counter.Count(), 0) << rate << " Hz";
    }
}

} // namespace
