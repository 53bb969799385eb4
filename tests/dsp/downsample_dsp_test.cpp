/*
 * Exercises the rate adapter through TestEngine: the host rate picks a factor of 1, 2 or 4, and
 * the engine runs at the host rate divided by it on the decimated block. Most tests feed the same
 * samples to two engines and compare the outputs with exact float equality. The second engine
 * differs in block cutting, stereo layout, a reset, or zeros in place of non-finite samples, so
 * equality shows that phase, filter and dither state carry across calls. Other tests cover cases
 * that never call the engine, the DC gain and dither level, and requests that wait while the
 * engine is held.
 */
#include "toolkit/dsp/downsample_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/test_engines.h"

namespace {

// A signal that never comes near zero, so the 1e-16 dither vanishes when rounded to float and
// runs can be compared exactly.
std::vector<float> Tone(int n, double cyclesPerSample, double phase = 0.0)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    // The 0.5 offset with 0.25 amplitude keeps every sample within 0.25..0.75, far enough from
    // zero for the dither to round away.
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 + 0.25 * std::sin(6.283185307179586 * cyclesPerSample * i + phase));
    return x;
}

// Runs a mono signal through the engine in chunks of the given sizes (cycled).
std::vector<float> RunMono(TestEngine& engine, const std::vector<float>& input, const std::vector<int>& chunks)
{
    // Prefilled with -9 so any sample the adapter leaves unwritten shows up in a comparison.
    std::vector<float> output(input.size(), -9.0f);
    std::size_t done = 0;
    for (std::size_t k = 0; done < input.size(); ++k) {
        // The last chunk is cut to what remains: 4000 samples in chunks of 1024 end with one of
        // 928.
        const int n = std::min(chunks[k % chunks.size()], static_cast<int>(input.size() - done));
        // Each call gets pointers advanced by the samples already done, as a host passes
        // successive buffers.
        float* in[1] = {const_cast<float*>(input.data()) + done};
        float* out[1] = {output.data() + done};
        engine.Process(in, out, n);
        done += static_cast<std::size_t>(n);
    }
    return output;
}

} // namespace

TEST(RateAdapter, FactorAndInternalRateFollowTheHostRate)
{
    // The internal block size is 1024 divided by the factor: 192000 Hz gives factor 4, internal
    // rate 48000 and 256.
    struct Case {
        double hostRate;
        int factor;
        double internalRate;
        int internalBlockSize; // for SetBlockSize(1024) after the rate
    } cases[] = {
        {44100, 1, 44100, 1024}, {48000, 1, 48000, 1024}, {50000, 1, 50000, 1024},
        {96000, 2, 48000, 512},  {100000, 2, 50000, 512}, {176400, 4, 44100, 256},
        {192000, 4, 48000, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostRate);
        TestEngine engine;
        engine.SetSampleRate(c.hostRate);
        engine.SetBlockSize(1024);
        EXPECT_EQ(engine.GetFactor(), c.factor);
        EXPECT_EQ(engine.internalRate, c.internalRate);
        EXPECT_EQ(engine.internalBlockSize, c.internalBlockSize);

        const auto input = Tone(1024, 0.01);
        RunMono(engine, input, {1024});
        // From phase 0 a full 1024-sample block reaches the engine as 1024 / factor samples, e.g.
        // 256 at factor 4.
        EXPECT_EQ(engine.lastCount, 1024 / c.factor);
    }
}

TEST(RateAdapter, FactorOneHandsTheCallersArraysToTheEngineUntouched)
{
    // 48000 Hz gives factor 1, so the engine is expected to see the very pointer arrays the caller
    // passed.
    TestEngine engine(48000);
    std::vector<float> input = {0.0f, 0.0f, 0.25f, -1.5f}; // zeros would show any dither
    std::vector<float> output(4, 9.0f);
    float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    engine.Process(in, out, 4);
    EXPECT_EQ(engine.lastIn, in);
    EXPECT_EQ(engine.lastOut, out);
    EXPECT_EQ(engine.lastCount, 4);
    EXPECT_EQ(output, input);
}

TEST(RateAdapter, PassesThroughWithoutCallingTheEngine)
{
    struct Case {
        const char* what;
        double rate; // 0: never set
        int n;
        bool stereoIn, stereoOut;
    } cases[] = {
        {"before a rate is set", 0, 64, false, false},
        {"before a rate is set, stereo", 0, 64, true, true},
        {"block over the capacity", 192000, 1025, false, false},
        {"block over the capacity, stereo", 96000, 1025, true, true},
        {"mono input to stereo output", 0, 64, false, true},
        {"mono input to stereo output over the capacity", 192000, 1025, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine engine;
        engine.Configure(c.rate, c.stereoIn, c.stereoOut);

        auto left = Tone(c.n, 0.01);
        auto right = Tone(c.n, 0.02);
        // The second output buffer is prefilled with -9 so a mono output can be shown to leave it
        // untouched.
        std::vector<float> outLeft(static_cast<std::size_t>(c.n)), outRight(static_cast<std::size_t>(c.n), -9.0f);
        // A mono caller declares exactly one input pointer: reading a second would overrun here.
        float* stereoIn[2] = {left.data(), right.data()};
        float* monoIn[1] = {left.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        engine.Process(c.stereoIn ? stereoIn : monoIn, out, c.n);

        EXPECT_EQ(engine.calls, 0);
        EXPECT_EQ(engine.GetPhase(), 0);
        EXPECT_EQ(outLeft, left);
        // Mono into stereo output must copy the left input to both channels; mono output must not
        // touch the second buffer.
        if (c.stereoOut)
            EXPECT_EQ(outRight, c.stereoIn ? right : left);
        else
            EXPECT_EQ(outRight[0], -9.0f);
    }
}

TEST(RateAdapter, EmptyBlockWritesNothingAndCallsNothing)
{
    // These rates cover an unset rate, factor 1 and factor 4.
    for (double rate : {0.0, 48000.0, 192000.0}) {
        TestEngine engine;
        engine.SetBlockSize(1024);
        if (rate > 0)
            engine.SetSampleRate(rate);
        float input = 0.5f, output = -9.0f;
        float* in[1] = {&input};
        float* out[1] = {&output};
        engine.Process(in, out, 0);
        EXPECT_EQ(engine.calls, 0);
        EXPECT_EQ(output, -9.0f);
    }
}

TEST(RateAdapter, InternalCountsFollowThePhaseAcrossBlocks)
{
    // Internal samples sit where (phase + i) mod factor = 0. Factor 4 from phase 0 with 10 samples
    // takes i = 0, 4, 8 (count 3) and leaves phase 2. The next 10 samples take i = 2, 6 (count 2),
    // and the phase returns to 0.
    struct Case {
        const char* what;
        double rate;
        std::vector<int> blocks;
        std::vector<int> counts;
        std::vector<int> phases; // after each block
    } cases[] = {
        {"factor 4, blocks of 10", 192000, {10, 10, 10, 10, 10}, {3, 2, 3, 2, 3}, {2, 0, 2, 0, 2}},
        {"factor 4, phase 1 then 2 samples", 192000, {1, 2, 4}, {1, 0, 1}, {1, 3, 3}},
        {"factor 2, odd blocks", 96000, {3, 3, 1, 1024}, {2, 1, 1, 512}, {1, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine engine(c.rate);
        const auto input = Tone(1024, 0.01);
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            std::vector<float> output(1024);
            float* in[1] = {const_cast<float*>(input.data())};
            float* out[1] = {output.data()};
            engine.Process(in, out, c.blocks[b]);
            // Every block counts as a call, even one with no internal sample, as in the second
            // case where 2 samples at phase 1 give count 0.
            EXPECT_EQ(engine.calls, static_cast<int>(b + 1));
            EXPECT_EQ(engine.lastCount, c.counts[b]);
            EXPECT_EQ(engine.GetPhase(), c.phases[b]);
        }
    }
}

TEST(RateAdapter, BlockWithoutInternalSampleStillRingsOut)
{
    // Factor 4 at phase 1: two host samples hold no decimation position, the engine is called
    // with no samples, and the output is the interpolation cascade ringing on.
    TestEngine split(192000);
    TestEngine whole(192000);
    const auto input = Tone(3, 0.01);
    // Splitting 3 samples into 1 then 2 must match a single block of 3 exactly.
    const auto splitOut = RunMono(split, input, {1, 2});
    const auto wholeOut = RunMono(whole, input, {3});
    EXPECT_EQ(split.lastCount, 0);
    EXPECT_EQ(split.GetPhase(), 3);
    EXPECT_EQ(splitOut, wholeOut);
    // A nonzero sample rules out both runs matching only because they wrote zeros.
    EXPECT_NE(splitOut[2], 0.0f);
}

TEST(RateAdapter, OutputDoesNotDependOnHowTheHostCutsItsBlocks)
{
    // 4000 is a multiple of none of the chunk lists, so every run ends on a partial chunk.
    const auto input = Tone(4000, 0.013);
    for (double rate : {96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        TestEngine reference(rate);
        const auto expected = RunMono(reference, input, {1024});
        // Chunks of 1, of 2 and 3 alternating, and mixed tiny and full blocks make the phase at
        // block starts vary.
        for (const std::vector<int>& chunks : {std::vector<int>{1}, {2, 3}, {10}, {7, 1024, 5, 333}}) {
            TestEngine engine(rate);
            EXPECT_EQ(RunMono(engine, input, chunks), expected);
        }
    }
}

// The adapter's dither and an engine's own random draws come from two streams: neither the
// engine's noise nor the dither, which silence through the identity engine shows in both
// channels, depends on where the blocks end.
TEST(RateAdapter, RandomnessDoesNotDependOnHowTheHostCutsItsBlocks)
{
    const std::vector<float> silence(3000, 0.0f);
    for (double rate : {96000.0, 192000.0}) {
        for (TestEngine::Mode mode : {TestEngine::Mode::kNoisy, TestEngine::Mode::kIdentity}) {
            SCOPED_TRACE(testing::Message() << rate << (mode == TestEngine::Mode::kNoisy ? ", noisy" : ", identity"));
            const auto render = [&](const std::vector<int>& chunks) {
                TestEngine engine(rate, mode);
                engine.SetStereoInput(true);
                engine.SetStereoOutput(true);
                std::vector<float> left(silence.size()), right(silence.size());
                std::size_t done = 0;
                for (std::size_t k = 0; done < silence.size(); ++k) {
                    const int n = std::min(chunks[k % chunks.size()], static_cast<int>(silence.size() - done));
                    // Both channels read the same silence, so any difference between them comes
                    // from the adapter or the engine.
                    float* in[2] = {const_cast<float*>(silence.data()) + done,
                                    const_cast<float*>(silence.data()) + done};
                    float* out[2] = {left.data() + done, right.data() + done};
                    engine.Process(in, out, n);
                    done += static_cast<std::size_t>(n);
                }
                return std::vector<std::vector<float>>{left, right};
            };
            const auto expected = render({1024});
            // Each channel must differ from silence, so there is randomness to compare across
            // block cuttings.
            EXPECT_NE(expected[0], silence);
            EXPECT_NE(expected[1], silence);
            for (const std::vector<int>& chunks : {std::vector<int>{1}, {2, 3}, {7, 1024, 5, 333}})
                EXPECT_EQ(render(chunks), expected);
        }
    }
}

TEST(RateAdapter, StereoChannelsKeepTheirOwnState)
{
    for (double rate : {96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        const auto left = Tone(2048, 0.01);
        const auto right = Tone(2048, 0.031, 1.0);
        TestEngine monoLeft(rate);
        TestEngine monoRight(rate);
        const auto expectedLeft = RunMono(monoLeft, left, {1024});
        const auto expectedRight = RunMono(monoRight, right, {1024});

        TestEngine stereo(rate);
        stereo.SetStereoInput(true);
        stereo.SetStereoOutput(true);
        TestEngine mono2stereo(rate);
        mono2stereo.SetStereoOutput(true);
        std::vector<float> outL(2048), outR(2048), spreadL(2048), spreadR(2048);
        // Two blocks of 1024, so state must carry from the first block into the second.
        for (int start = 0; start < 2048; start += 1024) {
            float* in[2] = {const_cast<float*>(left.data()) + start, const_cast<float*>(right.data()) + start};
            float* out[2] = {outL.data() + start, outR.data() + start};
            stereo.Process(in, out, 1024);
            float* monoIn[1] = {const_cast<float*>(left.data()) + start};
            float* spread[2] = {spreadL.data() + start, spreadR.data() + start};
            mono2stereo.Process(monoIn, spread, 1024);
        }
        // Exact equality with two separate mono engines shows the left and right channels share no
        // filter or dither state.
        EXPECT_EQ(outL, expectedLeft);
        EXPECT_EQ(outR, expectedRight);
        // Mono input, stereo output: the engine fills the second channel itself and sees no
        // second input.
        EXPECT_TRUE(mono2stereo.undeclaredInputWasNull);
        EXPECT_EQ(spreadL, expectedLeft);
        // The second channel equals the mono left run bit for bit, so it carries no dither or
        // state of its own.
        EXPECT_EQ(spreadR, expectedLeft);
    }
}

TEST(RateAdapter, ResetRestartsPhaseAndFilters)
{
    // 777 samples at factor 4 leave phase 777 mod 4 = 1, which is nonzero as the assert below
    // requires.
    const auto warmUp = Tone(777, 0.02);
    const auto input = Tone(1024, 0.01);
    TestEngine used(192000);
    RunMono(used, warmUp, {777});
    ASSERT_NE(used.GetPhase(), 0);
    // The reset must take effect before the next block, so the used engine then matches a fresh
    // one exactly.
    used.RequestReset();
    TestEngine fresh(192000);
    EXPECT_EQ(RunMono(used, input, {1024}), RunMono(fresh, input, {1024}));
}

TEST(RateAdapter, SmallerBlockSizeKeepsTheBuffers)
{
    TestEngine engine(192000);
    // At factor 4 a block size of 256 gives an internal size of 64.
    engine.SetBlockSize(256);
    EXPECT_EQ(engine.internalBlockSize, 64);
    const auto input = Tone(1024, 0.01);
    RunMono(engine, input, {1024});
    // A 1024 block still passes in one call of 256 internal samples, so buffers sized for the
    // earlier 1024 are kept.
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(engine.lastCount, 256);
}

TEST(RateAdapter, RateChangeWithoutResetKeepsCountingFromThePhase)
{
    // An engine that does not reset on a rate change keeps the phase of the old factor; the
    // positions are still those with (phase + i) mod factor = 0.
    TestEngine engine(192000);
    // 3 samples at factor 4 take only i = 0 and leave phase 3.
    RunMono(engine, Tone(3, 0.01), {3});
    ASSERT_EQ(engine.GetPhase(), 3);
    engine.SetSampleRate(96000);
    // At factor 2 from phase 3, positions i = 1 and 3 satisfy (3 + i) mod 2 = 0, giving count 2
    // and phase 7 mod 2 = 1.
    RunMono(engine, Tone(4, 0.01), {4});
    EXPECT_EQ(engine.lastCount, 2);
    EXPECT_EQ(engine.GetPhase(), 1);
}

TEST(RateAdapter, ConstantInputSettlesAtTheCascadesDcGain)
{
    struct Case {
        double rate;
        double dcGain;
    } cases[] = {{96000, 0.99732}, {192000, 0.97809}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TestEngine engine(c.rate);
        // Twenty blocks give the cascades time to settle before the measurement.
        const std::vector<float> input(20 * 1024, 0.5f);
        const auto output = RunMono(engine, input, {1024});
        // Averaged over whole periods of the factor: the images of the zero-stuffing, 90 dB
        // down, still ripple around the mean by a few 1e-5.
        double sum = 0.0;
        // The last 64 samples span whole periods of both factor 2 and factor 4.
        for (std::size_t i = output.size() - 64; i < output.size(); ++i)
            sum += static_cast<double>(output[i]);
        // Dividing the mean by the 0.5 input level gives the gain.
        EXPECT_NEAR(sum / 64 / 0.5, c.dcGain, 5e-6);
    }
}

TEST(RateAdapter, SilenceCarriesOnlyTheTinyDither)
{
    // The dither keeps the recursions out of denormals; it must stay far below audibility.
    for (double rate : {96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        TestEngine engine(rate);
        const auto output = RunMono(engine, std::vector<float>(4096, 0.0f), {1024});
        float largest = 0.0f;
        for (float y : output)
            largest = std::max(largest, std::fabs(y));
        // A nonzero maximum shows the dither is present; the upper bound keeps it negligible.
        EXPECT_GT(largest, 0.0f);
        EXPECT_LT(largest, 1e-14f);
    }
}

TEST(RateAdapter, NonFiniteInputReachesTheEngineAsZero)
{
    for (const double rate : {48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        std::vector<float> spoilt = Tone(3000, 0.01);
        std::vector<float> zeroed = spoilt;
        // Index 10 is early, 700 and 701 are adjacent, and 2999 is the last sample. Even indices
        // get NaN and odd ones -infinity.
        for (const std::size_t i : {std::size_t{10}, std::size_t{700}, std::size_t{701}, std::size_t{2999}}) {
            spoilt[i] = i % 2 == 0 ? NAN : -INFINITY;
            zeroed[i] = 0.0f;
        }
        TestEngine a(rate);
        TestEngine b(rate);
        const std::vector<float> fromSpoilt = RunMono(a, spoilt, {1024});
        const std::vector<float> fromZeroed = RunMono(b, zeroed, {1024});
        // Compared sample by sample, with the index printed on the first mismatch.
        for (std::size_t i = 0; i < fromSpoilt.size(); ++i)
            ASSERT_EQ(fromSpoilt[i], fromZeroed[i]) << i;
    }
}

// A stand-in for the user-interface thread in the middle of carrying out a request.
class HeldEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    // TryHold returns true when this side now holds the engine's requests.
    bool Hold() { return Requests().TryHold(); }
    void Release() { Requests().Release(); }
};

TEST(RateAdapter, RequestsWaitWhileTheEngineIsHeldAndBlocksThenPassTheirInput)
{
    HeldEngine engine(192000);
    const auto input = Tone(64, 0.01);
    // 63 samples in chunks of 7 at factor 4 leave phase 63 mod 4 = 3, so a reset is visible.
    RunMono(engine, Tone(63, 0.01), {7});
    ASSERT_TRUE(engine.Hold());
    const int calls = engine.calls;
    engine.SetSampleRate(44100);
    engine.RequestReset();
    // The factor follows the newest rate at once, while the internal rate and phase stay those of
    // 192000 Hz until the requests are carried out.
    EXPECT_EQ(engine.GetFactor(), 1) << "the factor of the newest rate, at once";
    EXPECT_EQ(engine.internalRate, 48000.0) << "192000 Hz still: not yet carried out";
    EXPECT_NE(engine.GetPhase(), 0);
    EXPECT_EQ(RunMono(engine, input, {64}), input) << "a held engine passes its input";
    // While held, the engine is never called, and the block is copied through.
    EXPECT_EQ(engine.calls, calls);

    engine.Release();
    // After release, the next block applies the rate and then the reset, so it starts at phase 0
    // with factor 1 and a count of 64.
    RunMono(engine, input, {64});
    EXPECT_EQ(engine.internalRate, 44100.0) << "the next block carries both out first";
    EXPECT_EQ(engine.GetPhase(), 0);
    EXPECT_EQ(engine.lastCount, 64);
}
