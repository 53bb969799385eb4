// The LISPA de-essing engine on sibilant speech at its default setting, per host sample: ns,
// biquad steps (the project's yardstick) and the real-time factor. Mono.
// Goal at 48000 Hz: at most 3 biquad steps per sample.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/yardstick.h"
#include "plugins/lispa/ds_dsp_object.h"
#include "tests/support/sibilance_signal.h"

namespace {

constexpr int kBlock = 1024;

// Argument: host rate in Hz.
void BM_DeEsser(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const lispa_test::SibilantSpeech speech = lispa_test::MakeSibilantSpeech(rate, 1.0);
    lispa::DS_DSPObject engine;
    engine.SetSampleRate(rate);
    engine.SetThreshold(-48.0);
    engine.SetHighPassFrequency(8000.0);
    engine.SetSlopeAngle(22.5);
    engine.SetAttack(10.0);
    engine.SetRelease(20.0);
    std::vector<float> out(kBlock);
    const std::size_t blocks = speech.samples.size() / kBlock;

    std::size_t block = 0;
    orma_bench::MeasureCostPerSample(state, kBlock, [&] {
        float* in[1] = {const_cast<float*>(speech.samples.data()) + block * kBlock};
        float* outputs[1] = {out.data()};
        engine.Process(in, outputs, kBlock, true);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        block = (block + 1) % blocks;
    });
    state.counters["realtime_factor"] = 1e9 / (state.counters["ns_per_sample"] * rate);
}
// Read ns_per_sample and biquad_steps_per_sample from the "_min" rows of
// --benchmark_repetitions=10, realtime_factor from the "_max" rows.
BENCHMARK(BM_DeEsser)->ArgName("rate")->Arg(44100)->Arg(48000)->Arg(96000)
    ->Apply([](benchmark::internal::Benchmark* b) { orma_bench::WithMinimumAndMaximum(b); });

} // namespace
BENCHMARK_MAIN();
