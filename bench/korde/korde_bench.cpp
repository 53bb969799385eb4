// The KORDE enhancer engine on a voiced vowel at its default setting and at full Impact, per
// host sample: ns, biquad steps (the project's yardstick) and the real-time factor. Mono.
// Goal at 48000 Hz: at most 8 biquad steps per sample.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/yardstick.h"
#include "plugins/korde/mx_dsp_object.h"
#include "tests/support/sibilance_signal.h"

namespace {

constexpr int kBlock = 1024;

// Arguments: host rate in Hz, Impact time in ms (5000 the default, 1 the most).
void BM_Enhancer(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const lispa_test::SibilantSpeech speech = lispa_test::MakeSibilantSpeech(rate, 1.0);
    korde::MX_DSPObject engine;
    engine.SetSampleRate(rate);
    engine.SetGain(0.0);
    engine.SetImpact(static_cast<double>(state.range(1)));
    engine.SetCeiling(-3.0);
    std::vector<float> out(kBlock);
    const std::size_t blocks = speech.samples.size() / kBlock;

    std::size_t block = 0;
    orma_bench::MeasureCostPerSample(state, kBlock, [&] {
        float* in[1] = {const_cast<float*>(speech.samples.data()) + block * kBlock};
        float* outputs[1] = {out.data()};
        engine.Process(in, outputs, kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        block = (block + 1) % blocks;
    });
    state.counters["realtime_factor"] = 1e9 / (state.counters["ns_per_sample"] * rate);
}
// Read ns_per_sample and biquad_steps_per_sample from the "_min" rows of
// --benchmark_repetitions=10, realtime_factor from the "_max" rows.
BENCHMARK(BM_Enhancer)->ArgNames({"rate", "impact_ms"})
    ->Args({44100, 5000})->Args({48000, 5000})->Args({96000, 5000})->Args({48000, 1})
    ->Apply([](benchmark::internal::Benchmark* b) { orma_bench::WithMinimumAndMaximum(b); });

} // namespace
BENCHMARK_MAIN();
