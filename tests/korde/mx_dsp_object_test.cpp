#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "plugins/korde/mx_dsp_object.h"
#include "tests/support/allocation_counter.h"
#include "toolkit/dsp/envelope_follower.h"

namespace {

using namespace korde;

// The plug-in's set-up: 0 dB gain, 5000 ms Impact, -3 dB ceiling.
std::unique_ptr<MX_DSPObject> MakeEngine(double rate = 44100.0)
{
    auto engine = std::make_unique<MX_DSPObject>();
    engine->SetGain(0.0);
    engine->SetImpact(5000.0);
    engine->SetCeiling(-3.0);
    engine->SetSampleRate(rate);
    return engine;
}

std::vector<float> Render(MX_DSPObject& engine, const std::vector<float>& input, int block = 512)
{
    std::vector<float> output(input.size(), 0.0f);
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - start));
        float* in[2] = {const_cast<float*>(input.data()) + start, nullptr};
        float* out[2] = {output.data() + start, nullptr};
        engine.Process(in, out, n);
    }
    return output;
}

std::vector<float> Sine(double frequency, double amplitude, int length, double rate = 44100.0)
{
    std::vector<float> s(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        s[static_cast<std::size_t>(n)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * n / rate));
    return s;
}

// A fresh engine drives at 0 dB into a -3 dB ceiling: while both envelopes rise together the
// output is 10^(-3/20) atan(x).
TEST(Enhancer, StartsAtUnityGainUnderAMinus3dBCeiling)
{
    MX_DSPObject engine;
    const std::vector<float> output = Render(engine, std::vector<float>(100, 0.5f));
    EXPECT_EQ(engine.GetFastEnvelope(), engine.GetSlowEnvelope());
    EXPECT_NEAR(output[99], std::pow(10.0, -3.0 / 20.0) * std::atan(0.5), 1e-7);
}

// The three envelope times: after a step up both envelopes are half-way there in the 10 ms
// attack; after the input stops the fast one has halved in the Impact time and the slow one in
// 5000 ms. At the defaults (Impact 100 ms) and after a change of rate and Impact.
TEST(Enhancer, EnvelopesRiseAndFallInTheirTimes)
{
    struct Case {
        double rate, impactMs;
    } cases[] = {{44100.0, 100.0}, {96000.0, 250.0}};
    for (const Case& c : cases) {
        MX_DSPObject engine;
        if (c.rate != 44100.0) {
            engine.SetImpact(1000.0);
            engine.SetSampleRate(c.rate);
            engine.SetImpact(c.impactMs);
        }
        const auto samples = [&](double ms) { return static_cast<std::size_t>(std::lround(ms * c.rate * 0.001)); };
        Render(engine, std::vector<float>(samples(10.0), 0.5f));
        EXPECT_NEAR(engine.GetFastEnvelope(), 0.25, 1e-9) << c.rate;
        EXPECT_NEAR(engine.GetSlowEnvelope(), 0.25, 1e-9) << c.rate;

        Render(engine, std::vector<float>(samples(c.impactMs), 0.0f));
        EXPECT_NEAR(engine.GetFastEnvelope(), 0.125, 1e-9) << c.rate;
        Render(engine, std::vector<float>(samples(5000.0) - samples(c.impactMs), 0.0f));
        EXPECT_NEAR(engine.GetSlowEnvelope(), 0.125, 1e-9) << c.rate;
    }
}

// Gain 0 dB, Impact 5000 ms and ceiling 0 dB: both envelopes stay equal, the drive is 1, and the
// output is the arctangent of the input; the first sample after a reset starts both envelopes at
// (1 - attack) t, a ratio of 1 too.
TEST(Enhancer, EqualEnvelopesGiveThePlainArctangent)
{
    auto engine = MakeEngine();
    engine->SetCeiling(0.0);
    const std::vector<float> input = Sine(330.0, 0.9, 3000);
    std::vector<float> output = Render(*engine, input);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR(output[n], std::atan(static_cast<double>(input[n])), 1e-7) << n;
    EXPECT_EQ(engine->GetFastEnvelope(), engine->GetSlowEnvelope());
    EXPECT_NEAR(Render(*engine, {0.5f})[0], 0.4636, 1e-4);

    engine->SetImpact(1.0);
    engine->SetCeiling(-3.0);
    Render(*engine, Sine(330.0, 0.9, 3000));
    engine->Reset();
    EXPECT_EQ(engine->GetFastEnvelope(), 0.0);
    const float first = Render(*engine, {0.5f})[0];
    EXPECT_NEAR(engine->GetFastEnvelope(), (1.0 - EnvelopeWeight(10.0, 44100.0)) * 0.5, 1e-12);
    EXPECT_EQ(engine->GetFastEnvelope(), engine->GetSlowEnvelope());
    EXPECT_NEAR(first, std::pow(10.0, -3.0 / 20.0) * std::atan(0.5), 1e-7);
}

// After a loud peak the fast envelope falls faster than the slow one: the decay is driven
// harder than the peak, by at most 32 times the gain.
TEST(Enhancer, DecayAfterAPeakIsDrivenHarderUpTo32Times)
{
    auto engine = MakeEngine();
    engine->SetImpact(1.0);
    engine->SetCeiling(0.0);
    std::vector<float> input = Sine(200.0, 0.9, 4410);
    const std::vector<float> tail = Sine(200.0, 0.0005, 44100);
    input.insert(input.end(), tail.begin(), tail.end());
    double largestRatio = 0.0;
    double largestDrive = 0.0;
    for (std::size_t n = 0; n < input.size(); ++n) {
        const float y = Render(*engine, {input[n]}, 1)[0];
        largestRatio = std::max(largestRatio, engine->GetSlowEnvelope() / engine->GetFastEnvelope());
        if (n > 4410 && std::fabs(input[n]) > 1e-4f)
            largestDrive = std::max(largestDrive, std::tan(static_cast<double>(y)) / static_cast<double>(input[n]));
    }
    EXPECT_GT(largestRatio, 32.0);
    EXPECT_NEAR(largestDrive, 32.0, 0.01);
}

// A large drive approaches ceiling * pi / 2 and is cut at 0.99999 (the default ceiling's limit
// would be about 1.112).
TEST(Enhancer, LargeDriveIsLimited)
{
    auto engine = MakeEngine();
    engine->SetGain(30.0);
    const std::vector<float> output = Render(*engine, Sine(100.0, 0.9, 4410));
    const auto [low, high] = std::minmax_element(output.begin(), output.end());
    EXPECT_EQ(*high, 0.99999f);
    EXPECT_EQ(*low, -0.99999f);
}

// Bypass passes the input unlimited; without a second input channel the second output is
// silence; nothing is measured. Without the stereo-output flag the second output is untouched.
TEST(Enhancer, BypassAndChannels)
{
    auto engine = MakeEngine();
    engine->SetStereoInput(false);
    engine->SetStereoOutput(true);
    engine->SetBypass(true);
    float left[3] = {1.5f, -0.25f, 0.0f};
    float right[3] = {2.0f, 2.0f, 2.0f};
    float outLeft[3] = {};
    float outRight[3] = {9.0f, 9.0f, 9.0f};
    float* in[2] = {left, right};
    float* out[2] = {outLeft, outRight};
    engine->Process(in, out, 3);
    EXPECT_EQ(outLeft[0], 1.5f);
    EXPECT_EQ(outLeft[1], -0.25f);
    EXPECT_EQ(outRight[0], 0.0f);
    EXPECT_EQ(engine->GetFastEnvelope(), 0.0);
    double inPeak = -1.0;
    double outPeak = -1.0;
    engine->ReadPeaks(&inPeak, &outPeak);
    EXPECT_EQ(inPeak, 0.0);
    EXPECT_EQ(outPeak, 0.0);

    engine->SetBypass(false);
    engine->SetStereoOutput(false);
    std::fill_n(outRight, 3, 9.0f);
    engine->Process(in, out, 3);
    EXPECT_EQ(outRight[0], 9.0f);
    EXPECT_NE(outLeft[0], 1.5f);

    // Both channels when both flags are set.
    engine->SetStereoInput(true);
    engine->SetStereoOutput(true);
    engine->Process(in, out, 3);
    EXPECT_GT(outRight[0], 0.3f);
    engine->ReadPeaks(&inPeak, &outPeak);
    EXPECT_NEAR(inPeak, 2.0, 1e-9); // the largest of either channel since the last read
}

// A read asks for a restart that the next processed sample makes from its own magnitudes; in
// mono the input peak follows |L| alone (R holds only its dither).
TEST(Enhancer, PeaksRestartAfterARead)
{
    auto engine = MakeEngine();
    Render(*engine, {0.8f, -0.3f});
    double in = 0.0;
    double out = 0.0;
    engine->ReadPeaks(&in, &out);
    EXPECT_NEAR(in, 0.8, 1e-7);
    EXPECT_GT(out, 0.3);
    Render(*engine, {-0.1f});
    engine->ReadPeaks(&in, &out);
    EXPECT_NEAR(in, 0.1, 1e-7);
    EXPECT_LT(out, 0.1);
}

TEST(Enhancer, NonFiniteInputReadsAsZero)
{
    std::vector<float> clean = Sine(250.0, 0.6, 8000);
    std::vector<float> right = Sine(170.0, 0.4, 8000);
    for (std::size_t n : {0u, 100u, 101u, 4000u, 7999u})
        clean[n] = right[n] = 0.0f;
    std::vector<float> bad = clean;
    std::vector<float> badRight = right;
    bad[0] = std::numeric_limits<float>::quiet_NaN();
    bad[100] = std::numeric_limits<float>::infinity();
    bad[101] = -std::numeric_limits<float>::infinity();
    badRight[4000] = std::numeric_limits<float>::quiet_NaN();
    badRight[7999] = std::numeric_limits<float>::infinity();

    auto run = [](std::vector<float>& l, std::vector<float>& r) {
        auto engine = MakeEngine();
        engine->SetImpact(20.0);
        engine->SetStereoInput(true);
        engine->SetStereoOutput(true);
        std::vector<float> out(2 * l.size());
        for (std::size_t start = 0; start < l.size(); start += 300) {
            const int n = static_cast<int>(std::min<std::size_t>(300, l.size() - start));
            float* in[2] = {l.data() + start, r.data() + start};
            float* outs[2] = {out.data() + start, out.data() + l.size() + start};
            engine->Process(in, outs, n);
        }
        return out;
    };
    const std::vector<float> fromClean = run(clean, right);
    const std::vector<float> fromBad = run(bad, badRight);
    ASSERT_EQ(0, std::memcmp(fromClean.data(), fromBad.data(), fromClean.size() * sizeof(float)));
}

TEST(Enhancer, AudioPathAllocatesNothing)
{
    auto engine = MakeEngine(48000.0);
    const std::vector<float> input = Sine(220.0, 0.5, 48000);
    std::vector<float> output(input.size());
    const AllocationCounter counter;
    for (std::size_t start = 0; start + 480 <= input.size(); start += 480) {
        if (start == 4800)
            engine->SetImpact(10.0);
        if (start == 9600)
            engine->SetBypass(true);
        if (start == 14400)
            engine->SetBypass(false);
        float* in[1] = {const_cast<float*>(input.data()) + start};
        float* out[1] = {output.data() + start};
        engine->Process(in, out, 480);
    }
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
