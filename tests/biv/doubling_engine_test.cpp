#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/biv/biv_rig.h"
#include "tests/support/test_signals.h"

namespace {

using namespace biv_test;
using laryne_test::HarmonicWave;
using laryne_test::PulseTrain;
using laryne_test::Vowel;
using laryne_test::WhiteNoise;

// The doubling engine alone: its synthesis hook passes the input, so the latency is 0 and the
// synthesis ring is the input ring. A forced period stands in for the tracker when asked for.
class DoublerProbe : public biv::KP_DSPObject {
public:
    explicit DoublerProbe(bool stereo = false, double rate = 44100.0)
    {
        SetBlockSize(1024);
        SetStereoOutput(stereo);
        SetSampleRate(rate);
        SetPitchVariation(0.0f);
        SetVibratoVariation(0.0f);
        SetTimingVariation(0);
    }

    // With a forced period the acquisition never runs: the period is set on its first step (the
    // eighth sample) and held from then on. A negative one keeps the engine without a period.
    void AcquirePeriod(double sample) override
    {
        if (forcedPeriod > 0.0)
            tracker.SetPeriod(forcedPeriod);
        else if (forcedPeriod == 0.0)
            KP_DSPObject::AcquirePeriod(sample);
    }

    // One sample per call, so that the state after every sample can be read.
    Rendered RunSampleBySample(const std::vector<float>& input)
    {
        Rendered out{std::vector<float>(input.size()), std::vector<float>(input.size())};
        std::vector<float> in(input);
        for (std::size_t i = 0; i < in.size(); ++i) {
            float* inputs[1] = {&in[i]};
            float* outputs[2] = {&out.left[i], &out.right[i]};
            Process(inputs, outputs, 1);
            tapDistances.push_back(GetTapDistance(1));
            crossFades.push_back(GetCrossFade());
        }
        return out;
    }

    void HoldEngine(bool on)
    {
        if (on)
            ASSERT_TRUE(Requests().TryHold());
        else
            Requests().Release();
    }

    double forcedPeriod = 0.0;
    std::vector<double> tapDistances;
    std::vector<double> crossFades;
};

// A steady held period of 100 samples, no timing, pitch or vibrato variation: the read rate is 1
// and tap 1 moves from 500 samples behind by one period per jump, each jump starting a
// cross-fade of ten periods, until it stands between one and a half and three periods behind.
TEST(DoublingEngine, TapsJumpAPeriodAtATimeIntoTheBandBehindTheReadPoint)
{
    DoublerProbe probe;
    probe.forcedPeriod = 100.0;
    const std::vector<float> input = WhiteNoise(5000, 0.3);
    const Rendered out = probe.RunSampleBySample(input);
    EXPECT_EQ(probe.GetReadRate(), 1.0);

    // The distances tap 1 takes, in order, and the samples at which each was reached.
    std::vector<double> distances = {probe.tapDistances[0]};
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 1; i < probe.tapDistances.size(); ++i) {
        if (probe.tapDistances[i] != distances.back()) {
            distances.push_back(probe.tapDistances[i]);
            starts.push_back(i);
        }
    }
    EXPECT_EQ(distances, (std::vector<double>{500, 400, 300, 200}));
    ASSERT_EQ(starts.size(), 4u);
    // Each cross-fade of ten periods runs 1000 samples (a last step may be lost to rounding).
    EXPECT_NEAR(static_cast<double>(starts[2] - starts[1]), 1000.0, 1.0);
    EXPECT_NEAR(static_cast<double>(starts[3] - starts[2]), 1000.0, 1.0);
    EXPECT_EQ(probe.crossFades[starts[1]], 0.001) << "the first step of the cross-fade";

    // Once the cross-fade into 200 has ended the double lags the dry voice by two periods:
    // mono output = dry + double.
    for (std::size_t i = starts[3] + 1001; i < input.size(); ++i)
        ASSERT_NEAR(out.left[i], static_cast<double>(input[i]) + static_cast<double>(input[i - 200]), 1e-6) << i;
}

// Before a period is known, a jump has length 0 and restarts a cross-fade of ten samples.
TEST(DoublingEngine, WithoutAPeriodTheTapsKeepTheirDistance)
{
    DoublerProbe probe;
    probe.RunSampleBySample(std::vector<float>(300, 0.0f));
    for (double d : probe.tapDistances)
        ASSERT_EQ(d, 500.0);
    EXPECT_EQ(probe.GetReadRate(), 1.0);
    const auto restarts = std::count(probe.crossFades.begin(), probe.crossFades.end(), 0.1);
    EXPECT_EQ(restarts, 28) << "every eleventh sample: ten steps of 0.1 stay below 1";
}

// Where no period is found the double is the timbre stage's output for the input 3700 samples
// back and the dry voice the input 3200 back; pans -100 and 100 put them on separate channels.
TEST(DoublingEngine, WithoutAPeriodTheDoubleLags500SamplesBehindTheDryVoice)
{
    BivRig rig(44100.0, true);
    std::vector<float> click(6000, 0.0f);
    click[100] = 0.5f;
    const Rendered out = rig.Run(click);
    EXPECT_FALSE(rig.engine.IsLocked());
    for (std::size_t i = 0; i < click.size(); ++i) {
        const float dry = i == 3300 ? 0.5f : 0.0f;
        const float twin = i == 3800 ? 0.5f : 0.0f;
        ASSERT_NEAR(out.left[i], dry, 1e-6) << i;
        ASSERT_NEAR(out.right[i], twin, 1e-6) << i;
    }
}

TEST(DoublingEngine, MonoOutputIsTheDryVoiceTimesItsGainPlusTheDouble)
{
    DoublerProbe probe;
    probe.forcedPeriod = -1.0;
    probe.SetOriginalLevel(-6.0);
    probe.SetDoubleLevel(-20.0);
    probe.SetInputPan(30.0);
    probe.SetOutputPan(-70.0);
    const std::vector<float> input = WhiteNoise(2000, 0.4);
    const Rendered out = probe.RunSampleBySample(input);
    const double dryGain = std::pow(10.0, -6.0 / 20.0);
    for (std::size_t i = 500; i < input.size(); ++i)
        ASSERT_NEAR(out.left[i], dryGain * static_cast<double>(input[i]) + 0.1 * static_cast<double>(input[i - 500]), 1e-6) << i;
}

TEST(DoublingEngine, StereoOutputPansTheDryVoiceAndTheDoubleApart)
{
    DoublerProbe probe(true);
    probe.forcedPeriod = -1.0;
    probe.SetInputPan(50.0);  // 0.25 of the dry voice to the first channel
    probe.SetOutputPan(-100.0); // all of the double to the first channel
    const std::vector<float> input = WhiteNoise(2000, 0.4);
    const Rendered out = probe.RunSampleBySample(input);
    for (std::size_t i = 500; i < input.size(); ++i) {
        ASSERT_NEAR(out.left[i], 0.25 * static_cast<double>(input[i]) + static_cast<double>(input[i - 500]), 1e-6) << i;
        ASSERT_NEAR(out.right[i], 0.75 * static_cast<double>(input[i]), 1e-6) << i;
    }
}

// The engine reads only the first input channel: a second one, present and declared, changes
// nothing. (Above 50000 Hz the rate adapter's dither for a second channel draws from the
// engine's random stream, so there the pitch walk takes another course.)
TEST(DoublingEngine, ASecondInputChannelDoesNotChangeTheOutput)
{
    const std::vector<float> voice = Vowel(200.0, 30000);
    std::vector<float> other = WhiteNoise(30000, 0.9);
    BivRig mono(44100.0, true);
    BivRig stereo(44100.0, true);
    stereo.engine.SetStereoInput(true);
    const Rendered expected = mono.Run(voice);
    std::vector<float> first(voice), left(voice.size()), right(voice.size());
    for (std::size_t start = 0; start < voice.size(); start += 1024) {
        const int n = static_cast<int>(std::min<std::size_t>(1024, voice.size() - start));
        float* inputs[2] = {first.data() + start, other.data() + start};
        float* outputs[2] = {left.data() + start, right.data() + start};
        stereo.engine.Process(inputs, outputs, n);
    }
    EXPECT_EQ(left, expected.left);
    EXPECT_EQ(right, expected.right);
}

// Switched on, the bypass reaches the dithered input delayed by exactly the latency after 1000
// internal samples, on both channels and unclipped; switched off, the mix returns over 1000.
TEST(DoublingEngine, BypassCrossFadesToTheInputDelayedByTheLatency)
{
    BivRig rig(44100.0, true);
    const std::vector<float> input = HarmonicWave(120.0, 12000, 1.2);
    rig.Run(std::vector<float>(input.begin(), input.begin() + 6000));
    rig.engine.SetBypass(true);
    const std::vector<float> tail(input.begin() + 6000, input.end());
    const Rendered out = rig.Run(tail);
    for (std::size_t i = 999; i < tail.size(); ++i) {
        ASSERT_NEAR(out.left[i], input[6000 + i - 3200], 1e-11) << i;
        ASSERT_EQ(out.right[i], out.left[i]) << i;
    }
    float fading = 0.0f;
    for (std::size_t i = 0; i < 999; ++i)
        fading = std::max(fading, std::abs(out.left[i] - input[6000 + i - 3200]));
    EXPECT_GT(fading, 0.01f) << "the processed signal fades out over the first 999 samples";
    float peak = 0.0f;
    for (float x : out.left)
        peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 1.1f) << "a bypassed signal is not clipped";

    rig.engine.SetBypass(false);
    const Rendered back = rig.Run(std::vector<float>(input.begin(), input.begin() + 1200));
    for (std::size_t i = 999; i < 1200; ++i)
        ASSERT_LE(std::abs(back.left[i]), 0.99999f) << "processed and clipped again after 1000 samples";
}

TEST(DoublingEngine, LatencyAndFallbackDelayFollowTheRateAndTheRange)
{
    RW_DSPObject engine;
    const int fallbacks[4] = {2400, 2200, 1700, 2200};
    for (int range = 0; range < 4; ++range) {
        EXPECT_EQ(engine.SetVocalRange(range), 0);
        EXPECT_EQ(engine.GetFallbackDelay(), fallbacks[range]) << range;
        EXPECT_EQ(engine.GetInternalLatency(), 3200);
    }
    for (const auto& [rate, latency] : {std::pair{44100.0, 3200}, {48000.0, 3200}, {96000.0, 6408}, {192000.0, 12819}}) {
        engine.SetSampleRate(rate);
        EXPECT_EQ(engine.GetLatency(), latency) << rate;
    }
}

TEST(DoublingEngine, SettersConvertAndLimitTheirValues)
{
    DoublerProbe probe;
    probe.SetTimingVariation(5000);
    EXPECT_EQ(probe.GetTimingDepth(), 4799);
    probe.SetTimingVariation(480);
    EXPECT_EQ(probe.GetTimingDepth(), 480);
    EXPECT_EQ(probe.GetTimingPhaseStep(), 6.283185307178 / (44100.0 * 0.005));
    probe.SetTimingVariation(-300);
    EXPECT_EQ(probe.GetTimingDepth(), 0) << "a negative depth would read ahead of the ring position";

    probe.SetPitchVariation(0.0f);
    EXPECT_EQ(probe.GetWalkLeak(), 0.0);
    EXPECT_EQ(probe.GetWalkStep(), 0.0);
    probe.SetPitchVariation(40.0f);
    EXPECT_EQ(probe.GetWalkLeak(), 0.9995);
    EXPECT_EQ(probe.GetWalkStep(), 40.0 * 2.4999999999997247e-05);
}

// The timing offset follows a 1 Hz sine over the depth, updated every 200 samples; the dry
// offset moves towards half the depth by whole held periods.
TEST(DoublingEngine, TimingOffsetSwingsOnceASecondAndTheDryOffsetMovesByWholePeriods)
{
    DoublerProbe probe;
    probe.forcedPeriod = 100.0;
    probe.SetTimingVariation(441); // 10 ms
    int lowest = 1 << 30;
    int highest = -1;
    std::vector<int> dryOffsets;
    const std::vector<float> input = WhiteNoise(44200, 0.2);
    for (std::size_t start = 0; start + 200 <= input.size(); start += 200) {
        std::vector<float> piece(input.begin() + static_cast<std::ptrdiff_t>(start), input.begin() + static_cast<std::ptrdiff_t>(start + 200));
        std::vector<float> out(piece.size());
        float* in[1] = {piece.data()};
        float* outputs[1] = {out.data()};
        probe.Process(in, outputs, 200);
        lowest = std::min(lowest, probe.GetTimingOffset());
        highest = std::max(highest, probe.GetTimingOffset());
        dryOffsets.push_back(probe.GetDryOffset());
    }
    EXPECT_LE(lowest, 1);
    EXPECT_GE(highest, 439);
    EXPECT_LE(highest, 441);
    for (int offset : dryOffsets)
        ASSERT_EQ(offset % 100, 0) << "whole periods";
    EXPECT_EQ(dryOffsets.back(), 200) << "within one period of half the depth (220)";
}

// A voice with a 6 Hz vibrato: the double's own period, the read point's period divided by the
// read rate, keeps the vibrato with factor 0, loses most of it with -1 and doubles it with 1.
TEST(DoublingEngine, VibratoVariationScalesTheSingersVibratoInTheDouble)
{
    constexpr double kRate = 44100.0;
    constexpr int kLength = 6 * 44100;
    std::vector<float> voice(kLength);
    double phase = 0.0;
    for (int n = 0; n < kLength; ++n) {
        const double period = 200.0 * (1.0 + 0.03 * std::sin(2.0 * std::numbers::pi * 6.0 * n / kRate));
        phase += 1.0 / period;
        double sum = 0.0;
        for (int h = 1; h <= 8; ++h)
            sum += std::sin(2.0 * std::numbers::pi * h * phase) / h;
        voice[static_cast<std::size_t>(n)] = static_cast<float>(0.3 * sum);
    }
    auto spread = [&](float factor, bool ownPeriod) {
        DoublerProbe probe;
        probe.SetVibratoVariation(factor);
        std::vector<double> periods;
        std::vector<float> out(441);
        for (int start = 0; start + 441 <= kLength; start += 441) {
            float* in[1] = {voice.data() + start};
            float* outputs[1] = {out.data()};
            probe.Process(in, outputs, 441);
            if (start >= 3 * 44100 && probe.GetReadPointPeriod() != 0.0)
                periods.push_back(ownPeriod ? probe.GetReadPointPeriod() / probe.GetReadRate()
                                            : probe.GetReadPointPeriod());
        }
        double mean = 0.0;
        for (double p : periods)
            mean += p;
        mean /= static_cast<double>(periods.size());
        double variance = 0.0;
        for (double p : periods)
            variance += (p - mean) * (p - mean);
        return std::sqrt(variance / static_cast<double>(periods.size())) / mean;
    };
    const double singer = spread(0.0f, false);
    EXPECT_NEAR(singer, 0.03 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(spread(0.0f, true), singer, 1e-12) << "factor 0 keeps the vibrato";
    EXPECT_LT(spread(-1.0f, true), 0.3 * singer) << "factor -1 cancels most of it";
    EXPECT_NEAR(spread(1.0f, true), 2.0 * singer, 0.3 * singer) << "factor 1 doubles it";
}

// The walk moves only while locked, within -0.3..0.3 whatever its step.
TEST(DoublingEngine, PitchWalkStaysWithinItsLimits)
{
    DoublerProbe probe;
    probe.SetPitchVariation(1e6f);
    probe.RunSampleBySample(std::vector<float>(2000, 0.0f));
    EXPECT_EQ(probe.GetPitchWalk(), 0.0) << "silence never locks";
    const std::vector<float> voice = PulseTrain(150.0, 20000);
    for (std::size_t start = 0; start < voice.size(); start += 100) {
        std::vector<float> piece(voice.begin() + static_cast<std::ptrdiff_t>(start), voice.begin() + static_cast<std::ptrdiff_t>(start + 100));
        std::vector<float> out(100);
        float* in[1] = {piece.data()};
        float* outputs[1] = {out.data()};
        probe.Process(in, outputs, 100);
        ASSERT_LE(std::abs(probe.GetPitchWalk()), 0.3);
        if (probe.IsLocked()) {
            ASSERT_LE(probe.GetReadRate(), 2.0);
        }
    }
    EXPECT_TRUE(probe.IsLocked());
    EXPECT_EQ(std::abs(probe.GetPitchWalk()), 0.3);
}

// A block that finds the engine held by the user-interface thread touches nothing and repeats the
// previous output value; the request it found waits for the next block.
TEST(DoublingEngine, WhileAnotherThreadHoldsTheEngineBlocksRepeatThePreviousOutput)
{
    DoublerProbe probe(true);
    const Rendered before = probe.RunSampleBySample(HarmonicWave(100.0, 3000, 0.1));
    ASSERT_TRUE(probe.IsLocked());
    ASSERT_NE(before.left.back(), 0.0f);
    probe.HoldEngine(true);
    const std::vector<float> input = {0.5f, -0.25f, 0.125f};
    const Rendered held = probe.RunSampleBySample(input);
    EXPECT_EQ(held.left, std::vector<float>(3, before.left.back()));
    EXPECT_EQ(held.right, std::vector<float>(3, before.right.back()));
    probe.RequestReset();
    EXPECT_TRUE(probe.IsLocked()) << "nothing is carried out while the engine is held";
    probe.HoldEngine(false);
    probe.RunSampleBySample({0.0f});
    EXPECT_FALSE(probe.IsLocked()) << "the next block carries the reset out first";
}

} // namespace
