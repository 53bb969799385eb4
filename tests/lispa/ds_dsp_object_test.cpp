#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "plugins/lispa/ds_dsp_object.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/sibilance_signal.h"

namespace {

using namespace lispa;

std::vector<float> Render(DS_DSPObject& engine, const std::vector<float>& input, int block = 512)
{
    std::vector<float> output(input.size(), 0.0f);
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - start));
        float* in[1] = {const_cast<float*>(input.data()) + start};
        float* out[1] = {output.data() + start};
        engine.Process(in, out, n, true);
    }
    return output;
}

std::vector<float> Sine(double frequency, double amplitude, int length, double rate)
{
    std::vector<float> s(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        s[static_cast<std::size_t>(n)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * n / rate));
    return s;
}

// The de-esser's default setting in the plug-in.
void SetPlugInDefaults(DS_DSPObject& engine)
{
    engine.SetThreshold(-48.0);
    engine.SetHighPassFrequency(8000.0);
    engine.SetSlopeAngle(22.5);
    engine.SetAttack(10.0);
    engine.SetRelease(20.0);
}

// With the initial parameters every gain is 1: the output is the input `delay` samples later,
// within the dither, and limited. Over the rates, the look-ahead is 20 ms truncated, at most 1999.
TEST(DeEsser, InitialParametersDelayByTheLookAhead)
{
    struct Case {
        double rate;
        int delay;
    };
    for (const Case c : {Case{44100.0, 882}, Case{48000.0, 960}, Case{96000.0, 1920}, Case{100000.0, 1999},
                         Case{192000.0, 1999}}) {
        DS_DSPObject engine;
        engine.SetSampleRate(c.rate);
        ASSERT_EQ(engine.GetDelaySamples(), c.delay) << c.rate;
        std::vector<float> input = Sine(440.0, 0.5, 6000, c.rate);
        input[100] = 1.5f;
        const std::vector<float> output = Render(engine, input, 333);
        for (int n = 0; n < 6000; ++n) {
            const double expected =
                n < c.delay ? 0.0 : static_cast<double>(std::clamp(input[n - c.delay], -0.99999f, 0.99999f));
            ASSERT_NEAR(output[n], expected, 1e-7) << c.rate << " Hz, sample " << n;
        }
        EXPECT_FLOAT_EQ(output[100 + c.delay], 0.99999f);
    }
}

TEST(DeEsser, GainTables)
{
    DS_DSPObject engine;
    engine.SetThreshold(-48.0);
    engine.SetSlopeAngle(22.5);
    const GainTables& t = engine.GetGainTables();
    EXPECT_EQ(t.levelTable[0], 1.0);
    EXPECT_EQ(t.levelTable[89], 0.0);
    for (int k = 1; k < 90; ++k)
        EXPECT_LT(t.levelTable[k], t.levelTable[k - 1]) << k;
    EXPECT_DOUBLE_EQ(t.levelTable[20], 0.1);
    const double a = std::tan(22.5 * 0.017453292473666667);
    EXPECT_NEAR(a, 0.41421356, 1e-8);
    EXPECT_DOUBLE_EQ(t.gainTable[0], std::pow(10.0, (1.0 - a) * -48.0 / 20.0));
    EXPECT_NEAR(20.0 * std::log10(t.gainTable[0]), -28.1, 0.05);
    for (int k = 48; k < 90; ++k)
        EXPECT_EQ(t.gainTable[k], 1.0) << k;

    // Angle 0 holds every level above the threshold at it.
    engine.SetSlopeAngle(0.0);
    for (int k = 0; k < 90; ++k)
        EXPECT_DOUBLE_EQ(t.gainTable[k], k < 48 ? std::pow(10.0, (-48.0 + k) / 20.0) : 1.0) << k;
}

// A rate or a frequency the side chain cannot be designed for throws the int 0; a rejected rate
// changes nothing at all, a rejected frequency keeps the previous design.
TEST(DeEsser, RejectedDesigns)
{
    DS_DSPObject engine;
    engine.SetSampleRate(48000.0);
    const double attack = engine.GetAttackCoefficient();
    const double b0 = engine.GetSideChainDesign().b0;
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 9000.0 /* below 2 x 5000 */}) {
        EXPECT_THROW(engine.SetSampleRate(rate), int) << rate;
        EXPECT_EQ(engine.GetSampleRate(), 48000.0);
        EXPECT_EQ(engine.GetDelaySamples(), 960);
        EXPECT_EQ(engine.GetAttackCoefficient(), attack);
        EXPECT_EQ(engine.GetSideChainDesign().b0, b0);
        EXPECT_EQ(engine.GetSideChainDesign().rate, 48000.0);
    }
    for (double hz : {0.0, 24000.0, 30000.0})
        EXPECT_THROW(engine.SetHighPassFrequency(hz), int) << hz;
    EXPECT_EQ(engine.GetSideChainDesign().b0, b0);
}

// Silence keeps the index at its last segment; a signal moves it one entry per sample; a block
// of no samples changes nothing; Reset starts from silence again with a cleared ring.
TEST(DeEsser, TableIndexAndReset)
{
    DS_DSPObject engine;
    SetPlugInDefaults(engine);
    Render(engine, std::vector<float>(1000, 0.0f));
    EXPECT_EQ(engine.GetTableIndex(), 89);

    std::vector<float> loud = Sine(10000.0, 0.9, 200, 44100.0);
    for (int n = 1; n <= 60; ++n) {
        Render(engine, {loud[static_cast<std::size_t>(n)]}, 1);
        if (engine.GetTableIndex() != 89 - n)
            break;
    }
    EXPECT_LT(engine.GetTableIndex(), 89);
    const int before = engine.GetTableIndex();
    Render(engine, loud);
    EXPECT_LT(engine.GetTableIndex(), before);

    const int index = engine.GetTableIndex();
    const double envelope = engine.GetEnvelope();
    float in = 0.7f;
    float out = 123.0f;
    float* ins[1] = {&in};
    float* outs[1] = {&out};
    engine.Process(ins, outs, 0, true);
    EXPECT_EQ(engine.GetTableIndex(), index);
    EXPECT_EQ(engine.GetEnvelope(), envelope);
    EXPECT_EQ(out, 123.0f);

    engine.Reset();
    EXPECT_EQ(engine.GetTableIndex(), 89);
    EXPECT_EQ(engine.GetEnvelope(), 0.0);
    const std::vector<float> after = Render(engine, std::vector<float>(882, 0.0f));
    for (float x : after)
        ASSERT_LT(std::fabs(x), 1e-11f);
}

// Bypass only delays: no limit, no side chain, frozen envelope and index, peaks read 0.
TEST(DeEsser, BypassDelaysUnlimited)
{
    DS_DSPObject engine;
    SetPlugInDefaults(engine);
    Render(engine, Sine(9000.0, 0.8, 4000, 44100.0));
    const int index = engine.GetTableIndex();
    const double envelope = engine.GetEnvelope();

    engine.SetBypass(true);
    std::vector<float> input = Sine(9000.0, 0.8, 3000, 44100.0);
    input[1000] = 1.5f;
    const std::vector<float> output = Render(engine, input);
    EXPECT_EQ(output[1882], 1.5f);
    for (int n = 882; n < 3000; ++n)
        ASSERT_NEAR(output[n], input[n - 882], 1e-7) << n;
    EXPECT_EQ(engine.GetTableIndex(), index);
    EXPECT_EQ(engine.GetEnvelope(), envelope);
    double in = -1.0;
    double out = -1.0;
    engine.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0);
    EXPECT_EQ(out, 0.0);

    // Leaving the bypass continues from the frozen state and measures again.
    engine.SetBypass(false);
    engine.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0);
    Render(engine, Sine(9000.0, 0.8, 500, 44100.0));
    engine.ReadPeaks(&in, &out);
    EXPECT_GT(in, 0.5);
    EXPECT_GT(out, 0.0);
}

// The meter's hand-over: a read asks for a restart, which the next processed sample makes from
// itself alone; a second read without processing between gives the same values.
TEST(DeEsser, PeaksRestartAfterARead)
{
    DS_DSPObject engine;
    std::vector<float> input(883, 0.0f);
    input[0] = 0.9f;  // played at 882, the last sample of this run
    input[1] = -0.2f; // played at 883, the next one
    Render(engine, input);
    double in = 0.0;
    double out = 0.0;
    engine.ReadPeaks(&in, &out);
    EXPECT_NEAR(in, 0.9, 1e-7);
    EXPECT_NEAR(out, 0.9, 1e-7);
    double inAgain = 0.0;
    double outAgain = 0.0;
    engine.ReadPeaks(&inAgain, &outAgain);
    EXPECT_EQ(inAgain, in);
    EXPECT_EQ(outAgain, out);

    Render(engine, {0.0f}, 1);
    engine.ReadPeaks(&in, &out);
    EXPECT_NEAR(in, 0.2, 1e-7);
    EXPECT_NEAR(out, 0.2, 1e-7);
    Render(engine, {0.0f}, 1);
    engine.ReadPeaks(&in, &out);
    EXPECT_LT(in, 1e-11);
}

// The gain's interpolation weight stays within its segment: a burst from silence at the
// shortest attack never turns the gain below the smallest table entry, let alone negative, and
// the output never takes the opposite sign of the delayed input.
TEST(DeEsser, BurstFromSilenceKeepsThePolarity)
{
    for (double angle : {0.0, 22.5}) {
        DS_DSPObject engine;
        engine.SetThreshold(-80.0);
        engine.SetSlopeAngle(angle);
        engine.SetHighPassFrequency(100.0);
        engine.SetAttack(3.0);
        engine.SetRelease(3.0);
        std::vector<float> input(4000, 0.0f);
        // Full-scale square bursts: the high-passed side chain jumps past many entries at once,
        // and overshoots full scale.
        for (int n = 1000; n < 4000; ++n)
            input[n] = (n / 3) % 2 == 0 ? 0.99f : -0.99f;
        const std::vector<float> output = Render(engine, input, 64);
        const double smallest = *std::min_element(engine.GetGainTables().gainTable,
                                                  engine.GetGainTables().gainTable + 90);
        for (int n = 1882; n < 4000; ++n) {
            const double d = input[n - 882];
            const double y = output[n];
            ASSERT_GE(y * d, 0.0) << "angle " << angle << ", sample " << n;
            ASSERT_GE(y / d, smallest * (1.0 - 1e-6)) << "angle " << angle << ", sample " << n;
            ASSERT_LE(y / d, 1.0 + 1e-6) << "angle " << angle << ", sample " << n;
        }
    }
}

// NaN and infinities read as 0: the output is bit for bit the output for 0 in their places, and
// nothing lodges in the side chain or the ring.
TEST(DeEsser, NonFiniteInputReadsAsZero)
{
    const lispa_test::SibilantSpeech speech = lispa_test::MakeSibilantSpeech(44100.0, 0.5);
    std::vector<float> clean = speech.samples;
    std::vector<float> bad = speech.samples;
    for (std::size_t n : {0u, 5u, 11000u, 11001u, 11777u, 20000u}) {
        clean[n] = 0.0f;
        bad[n] = n % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                            : (n % 3 == 1 ? std::numeric_limits<float>::infinity()
                                          : -std::numeric_limits<float>::infinity());
    }
    DS_DSPObject a;
    DS_DSPObject b;
    SetPlugInDefaults(a);
    SetPlugInDefaults(b);
    const std::vector<float> fromClean = Render(a, clean, 100);
    const std::vector<float> fromBad = Render(b, bad, 100);
    ASSERT_EQ(0, std::memcmp(fromClean.data(), fromBad.data(), fromClean.size() * sizeof(float)));
    double cleanIn = 0.0, cleanOut = 0.0, badIn = 0.0, badOut = 0.0;
    a.ReadPeaks(&cleanIn, &cleanOut);
    b.ReadPeaks(&badIn, &badOut);
    EXPECT_EQ(cleanIn, badIn);
    EXPECT_EQ(cleanOut, badOut);
}

// On sibilant speech the default setting turns the bursts down and leaves the vowel alone.
TEST(DeEsser, ReducesTheBurstsOnly)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const lispa_test::SibilantSpeech speech = lispa_test::MakeSibilantSpeech(rate);
        DS_DSPObject engine;
        engine.SetSampleRate(rate);
        SetPlugInDefaults(engine);
        const std::vector<float> output = Render(engine, speech.samples);
        const int delay = engine.GetDelaySamples();
        // Level in dB of the output against the input it delays, over a span of input samples.
        auto reduction = [&](int begin, int end) {
            double inEnergy = 0.0, outEnergy = 0.0;
            for (int n = begin; n < end; ++n) {
                inEnergy += std::pow(static_cast<double>(speech.samples[n]), 2.0);
                outEnergy += std::pow(static_cast<double>(output[n + delay]), 2.0);
            }
            return 10.0 * std::log10(outEnergy / inEnergy);
        };
        const int margin = static_cast<int>(0.01 * rate);
        for (std::size_t b = 0; b < speech.bursts.size(); ++b) {
            const lispa_test::Span& burst = speech.bursts[b];
            EXPECT_LT(reduction(burst.begin + margin, burst.end - margin), -10.0) << rate;
            // Between the bursts, past the release and before the next look-ahead, the vowel
            // passes.
            const int quiet = burst.end + static_cast<int>(0.15 * rate);
            const int next = b + 1 < speech.bursts.size() ? speech.bursts[b + 1].begin
                                                          : static_cast<int>(speech.samples.size()) - delay;
            EXPECT_GT(reduction(quiet, next - static_cast<int>(0.05 * rate)), -0.1) << rate;
        }
    }
}

bool SameSet(const DS_DSPObject::RateSet& x, const DS_DSPObject::RateSet& y)
{
    return x.attack == y.attack && x.release == y.release && x.sideChain.b0 == y.sideChain.b0 &&
           x.sideChain.b1 == y.sideChain.b1 && x.sideChain.b2 == y.sideChain.b2 &&
           x.sideChain.a1 == y.sideChain.a1 && x.sideChain.a2 == y.sideChain.a2 &&
           x.delaySamples == y.delaySamples;
}

DS_DSPObject::RateSet SetAt(double rate)
{
    DS_DSPObject engine;
    engine.SetSampleRate(rate);
    return {engine.GetAttackCoefficient(), engine.GetReleaseCoefficient(),
            engine.GetSideChainDesign().GetCoefficients(), engine.GetDelaySamples()};
}

// One thread switches the rate between 44.1 and 48 kHz as fast as it can while the other runs
// blocks: every block runs the weights, the side-chain design and the look-ahead of one rate
// (going out one by one, a block could run the new look-ahead with the old filter).
TEST(DeEsser, EveryBlockRunsTheSetOfOneRate)
{
    const DS_DSPObject::RateSet sets[2] = {SetAt(44100.0), SetAt(48000.0)};
    ASSERT_NE(sets[0].delaySamples, sets[1].delaySamples);
    constexpr int kBlocks = 50000;
    DS_DSPObject engine;
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (unsigned k = 0; !done.load(std::memory_order_relaxed); ++k) {
            engine.SetSampleRate(k % 2 == 0 ? 48000.0 : 44100.0);
            // Lets an audio thread that shares this core run now and then.
            if (k % 256 == 255)
                std::this_thread::yield();
        }
    });
    std::vector<float> input = Sine(9000.0, 0.5, 16, 44100.0);
    std::vector<float> output(input.size());
    int torn = 0;
    for (int b = 0; b < kBlocks; ++b) {
        float* in[1] = {input.data()};
        float* out[1] = {output.data()};
        engine.Process(in, out, static_cast<int>(input.size()), true);
        const DS_DSPObject::RateSet& ran = engine.GetBlockRateSet();
        torn += SameSet(ran, sets[0]) || SameSet(ran, sets[1]) ? 0 : 1;
        if (b % 256 == 255)
            std::this_thread::yield();
    }
    done.store(true);
    ui.join();
    EXPECT_EQ(torn, 0) << "blocks ran a mix of two rates' sets, of " << kBlocks;
}

TEST(DeEsser, AudioPathAllocatesNothing)
{
    const lispa_test::SibilantSpeech speech = lispa_test::MakeSibilantSpeech(48000.0, 0.5);
    auto engine = std::make_unique<DS_DSPObject>();
    engine->SetSampleRate(48000.0);
    SetPlugInDefaults(*engine);
    std::vector<float> output(speech.samples.size());
    const AllocationCounter counter;
    for (std::size_t start = 0; start + 480 <= speech.samples.size(); start += 480) {
        if (start == 4800)
            engine->SetThreshold(-30.0);
        if (start == 9600)
            engine->SetBypass(true);
        if (start == 12000)
            engine->SetBypass(false);
        float* in[1] = {const_cast<float*>(speech.samples.data()) + start};
        float* out[1] = {output.data() + start};
        engine->Process(in, out, 480, true);
    }
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
