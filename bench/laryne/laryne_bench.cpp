// The whole LARYNE voice engine through the rate adapter on a steady sung vowel, per host
// sample: ns, biquad steps (the project's yardstick) and the real-time factor.
// Goal at 48000 Hz: at most 19 biquad steps per sample.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/yardstick.h"
#include "tests/laryne/laryne_rig.h"
#include "tests/support/test_signals.h"

namespace {

constexpr int kChunk = 1024;

// Argument: host rate in Hz. The vowel is sung at 220 Hz whatever the rate.
void BM_LaryneEngine(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    laryne_test::LaryneRig rig(rate);
    std::vector<float> voice = laryne_test::Vowel(rate / 220.0, 64 * kChunk, rate);
    std::vector<float> out(kChunk);
    // Past the acquisition, so that the measured loop tracks and analyses a voiced signal.
    rig.Run(voice);

    std::size_t start = 0;
    orma_bench::MeasureCostPerSample(state, kChunk, [&] {
        float* in[1] = {voice.data() + start};
        float* outputs[1] = {out.data()};
        rig.engine.Process(in, outputs, kChunk);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        start = (start + kChunk) % voice.size();
    });
    state.counters["realtime_factor"] = 1e9 / (state.counters["ns_per_sample"] * rate);
    state.counters["locked"] = rig.engine.IsLocked() ? 1 : 0;
}
// On a shared or virtual machine the fastest of several repetitions is the steadiest figure:
// run with --benchmark_repetitions=10 and read ns_per_sample and biquad_steps_per_sample from the
// "_min" rows, realtime_factor from the "_max" rows. bench/laryne/count_instructions.sh gives
// the instruction counts, which no other program on the machine disturbs.
BENCHMARK(BM_LaryneEngine)->ArgName("rate")->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)
    ->Apply([](benchmark::internal::Benchmark* b) { orma_bench::WithMinimumAndMaximum(b); });

} // namespace
BENCHMARK_MAIN();
