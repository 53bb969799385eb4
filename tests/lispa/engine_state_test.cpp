// LISPA's engine after a burst and a long silence: the running state its getters reach, the
// side-chain envelope, and the meters' peaks, hold no subnormal or non-finite value. The side-chain
// filter's state and the look-ahead ring are private to the engine and not checked here.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/lispa/ds_dsp_object.h"
#include "tests/reliability/reliability.h"

namespace {

using reliability::Channels;
using reliability::HostileSignal;
using reliability::IsSound;
using reliability::IsSubnormal;

struct Configuration {
    const char* name;
    double threshold, frequency, angle, attack, release;
};

// Threshold -80..0 dB, high-pass 100..15000 Hz, angle 0..45 degrees, attack 3..100 ms, release
// 3..200 ms.
constexpr Configuration kConfigurations[] = {
    {"defaults", -48.0, 8000.0, 22.5, 10.0, 20.0},
    {"lowest threshold, hardest, fastest", -80.0, 100.0, 0.0, 3.0, 3.0},
    {"slowest", -20.0, 15000.0, 40.0, 100.0, 200.0},
};

class LispaState : public testing::TestWithParam<int> {};

TEST_P(LispaState, HoldsNoSubnormalOrNonFiniteValueAfterABurstAndALongSilence)
{
    const int rate = GetParam();
    for (const Configuration& configuration : kConfigurations) {
        SCOPED_TRACE(configuration.name);
        lispa::DS_DSPObject engine;
        engine.SetSampleRate(rate);
        engine.SetThreshold(configuration.threshold);
        engine.SetHighPassFrequency(configuration.frequency);
        engine.SetSlopeAngle(configuration.angle);
        engine.SetAttack(configuration.attack);
        engine.SetRelease(configuration.release);
        std::vector<float> input = reliability::CachedVoices(1, rate, rate)[0];
        for (const char* burst : {"full-scale noise", "voice with every kind of bad sample"}) {
            const Channels part = HostileSignal(burst).make(1, rate, rate / 5);
            input.insert(input.end(), part[0].begin(), part[0].end());
        }
        std::vector<float> output(512);
        const auto run = [&](const std::vector<float>& in) {
            for (std::size_t start = 0; start < in.size(); start += 512) {
                const int n = static_cast<int>(std::min<std::size_t>(512, in.size() - start));
                float* inputs[1] = {const_cast<float*>(in.data()) + start};
                float* outputs[1] = {output.data()};
                engine.Process(inputs, outputs, n, true);
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(output[static_cast<std::size_t>(i)])) << output[static_cast<std::size_t>(i)];
            }
        };
        run(input);
        const std::vector<float> quarter(static_cast<std::size_t>(rate / 4));
        for (int q = 0; q < reliability::kSilentQuarters; ++q) {
            run(quarter);
            double in = 0.0;
            double out = 0.0;
            engine.ReadPeaks(&in, &out);
            ASSERT_TRUE(IsSound(engine.GetEnvelope())) << "envelope " << engine.GetEnvelope() << " after " << (q + 1) * 0.25
                                                     << " s of silence";
            ASSERT_TRUE((IsSound(in) || in == 0.0) && (IsSound(out) || out == 0.0)) << "peaks " << in << ", " << out;
            // After the look-ahead has passed, the output is dithered silence, never subnormal.
            if (q > 0) {
                for (const float y : output)
                    ASSERT_FALSE(IsSubnormal(y)) << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, LispaState, testing::Values(44100, 192000));

} // namespace
