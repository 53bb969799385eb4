// Costs of the toolkit's building blocks per host sample, in ns and in biquad steps.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/common/yardstick.h"
#include "bench/dsp/identity_engine.h"
#include "toolkit/dsp/biquad_filter.h"

namespace {

constexpr int kBlock = 1024;

std::vector<float> TestTone(double cyclesPerSample)
{
    std::vector<float> tone(kBlock);
    for (int i = 0; i < kBlock; ++i)
        tone[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(6.283185307179586 * cyclesPerSample * i));
    return tone;
}

// The yardstick itself as a benchmark: its biquad_steps_per_sample should read close to 1.
void BM_BiquadStep(benchmark::State& state)
{
    biQuad_Filter filter;
    filter.SetSampleRate(48000.0);
    filter.DesignHighPass(30.0, 0.707);
    const auto in = TestTone(0.01);
    std::vector<float> out(kBlock);
    orma_bench::MeasureCostPerSample(state, kBlock, [&] {
        orma_bench::RunBiquadSteps(filter, in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_BiquadStep);

// Arguments: host rate in Hz, number of channels (1 or 2, in and out).
void BM_RateAdapterIdentity(benchmark::State& state)
{
    IdentityEngine engine(static_cast<double>(state.range(0)));
    const bool stereo = state.range(1) == 2;
    engine.SetStereoInput(stereo);
    engine.SetStereoOutput(stereo);
    const auto left = TestTone(0.01);
    const auto right = TestTone(0.013);
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* in[2] = {const_cast<float*>(left.data()), const_cast<float*>(right.data())};
    float* out[2] = {outLeft.data(), outRight.data()};
    orma_bench::MeasureCostPerSample(state, kBlock, [&] {
        engine.Process(in, out, kBlock);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_RateAdapterIdentity)->ArgNames({"rate", "channels"})->ArgsProduct({{96000, 192000}, {1, 2}});

} // namespace

BENCHMARK_MAIN();
