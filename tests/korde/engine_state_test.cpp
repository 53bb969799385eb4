// KORDE's engine after a burst and a long silence: its running state, the two envelopes and the
// meters' peaks, holds no subnormal or non-finite value. The engine's public getters reach all of
// it; the state is read, not the clock.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/korde/mx_dsp_object.h"
#include "tests/reliability/reliability.h"

namespace {

using reliability::Channels;
using reliability::HostileSignal;
using reliability::IsSound;

// One engine setting: gain in dB, Impact in ms and ceiling in dB, with a name shown in the trace.
struct Configuration {
    const char* name;
    double gain, impact, ceiling;
};

// Gain -24..24 dB, Impact 10..5000 ms, ceiling -24..0 dB, besides the defaults.
constexpr Configuration kConfigurations[] = {
    {"defaults", 0.0, 5000.0, -3.0},
    {"most drive, shortest impact", 24.0, 10.0, 0.0},
    {"least drive", -24.0, 100.0, -24.0},
};

// The test parameter is the sample rate.
class KordeState : public testing::TestWithParam<int> {};

TEST_P(KordeState, HoldsNoSubnormalOrNonFiniteValueAfterABurstAndALongSilence)
{
    const int rate = GetParam();
    for (const bool stereo : {false, true}) {
        for (const Configuration& configuration : kConfigurations) {
            SCOPED_TRACE(std::string(configuration.name) + (stereo ? ", stereo" : ", mono"));
            korde::MX_DSPObject engine;
            engine.SetGain(configuration.gain);
            engine.SetImpact(configuration.impact);
            engine.SetCeiling(configuration.ceiling);
            engine.SetStereoInput(stereo);
            engine.SetStereoOutput(stereo);
            engine.SetSampleRate(rate);
            const int channels = stereo ? 2 : 1;
            // Each burst, rate/5 samples long (8820 at 44100 Hz), is then appended to every
            // channel of this signal.
            Channels input = reliability::CachedVoices(channels, rate, rate);
            for (const char* burst : {"full-scale noise", "voice with every kind of bad sample"}) {
                const Channels part = HostileSignal(burst).make(channels, rate, rate / 5);
                for (int c = 0; c < channels; ++c)
                    input[static_cast<std::size_t>(c)].insert(input[static_cast<std::size_t>(c)].end(),
                                                              part[static_cast<std::size_t>(c)].begin(),
                                                              part[static_cast<std::size_t>(c)].end());
            }
            // Each block writes to the start of `output`, and only that block is checked, so
            // earlier blocks are overwritten.
            Channels output(2, std::vector<float>(input[0].size()));
            const auto run = [&](const Channels& in, std::size_t length) {
                for (std::size_t start = 0; start < length; start += 512) {
                    const int n = static_cast<int>(std::min<std::size_t>(512, length - start));
                    // In mono both input pointers name channel 0. The `const_cast` exists only
                    // because `Process` takes non-const pointers.
                    float* inputs[2] = {const_cast<float*>(in[0].data()) + start,
                                        const_cast<float*>(in[static_cast<std::size_t>(channels - 1)].data()) + start};
                    float* outputs[2] = {output[0].data(), output[1].data()};
                    engine.Process(inputs, outputs, n);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            ASSERT_TRUE(IsSound(outputs[c][i]) || outputs[c][i] == 0.0f) << outputs[c][i];
                }
            };
            run(input, input[0].size());
            // A quarter-second of silence, rate/4 samples, for example 11025 at 44100 Hz.
            const Channels quarter(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(rate / 4)));
            // Checking after every quarter catches a value that turns subnormal or non-finite
            // partway through the long decay, not only at its end.
            for (int q = 0; q < reliability::kSilentQuarters; ++q) {
                run(quarter, quarter[0].size());
                double in = 0.0;
                double out = 0.0;
                // Each read restarts the peaks, so each check covers only the last quarter-second.
                engine.ReadPeaks(&in, &out);
                ASSERT_TRUE(IsSound(engine.GetFastEnvelope()) && IsSound(engine.GetSlowEnvelope()))
                    << "envelopes " << engine.GetFastEnvelope() << ", " << engine.GetSlowEnvelope() << " after "
                    << (q + 1) * 0.25 << " s of silence";
                ASSERT_TRUE((IsSound(in) || in == 0.0) && (IsSound(out) || out == 0.0)) << "peaks " << in << ", " << out;
            }
        }
    }
}

// Both rates run through mono and stereo with every configuration.
INSTANTIATE_TEST_SUITE_P(Rates, KordeState, testing::Values(44100, 192000));

} // namespace
