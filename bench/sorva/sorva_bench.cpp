// The SORVA ensemble engine through the rate adapter on a steady sung vowel, 48000 Hz, mono in and
// stereo out, per host sample: ns, biquad steps (the project's yardstick) and the real-time factor.
// Goals: 8 voices at most 30 biquad steps per sample, 32 voices at most 100, and the cost growing
// no faster than linearly with the voice count.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/yardstick.h"
#include "tests/sorva/sorva_rig.h"
#include "tests/support/test_signals.h"

namespace {

constexpr int kChunk = 1024;
constexpr double kRate = 48000.0;

// Argument: the voice count. The vowel is sung at 220 Hz; the defaults of the process otherwise.
// Unvoiced input (noise: no period) is the dearer case: every voice then cross-fades all the time.
void RunEngine(benchmark::State& state, bool voiced)
{
    const int voices = static_cast<int>(state.range(0));
    sorva_test::SorvaRig rig(kRate, true, voices);
    std::vector<float> voice = voiced ? laryne_test::Vowel(kRate / 220.0, 64 * kChunk, kRate)
                                      : laryne_test::WhiteNoise(64 * kChunk, 0.1);
    // Past the acquisition and the longest delay, so that every voice follows a period.
    rig.Run(voice);
    std::vector<float> left(kChunk), right(kChunk);

    std::size_t start = 0;
    orma_bench::MeasureCostPerSample(state, kChunk, [&] {
        float* in[1] = {voice.data() + start};
        float* out[2] = {left.data(), right.data()};
        rig.Process(in, out, kChunk);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        start = (start + kChunk) % voice.size();
    });
    state.counters["realtime_factor"] = 1e9 / (state.counters["ns_per_sample"] * kRate);
    state.counters["locked"] = rig.IsLocked() ? 1 : 0;
}

void BM_SorvaEngine(benchmark::State& state)
{
    RunEngine(state, true);
}

void BM_SorvaEngineUnvoiced(benchmark::State& state)
{
    RunEngine(state, false);
}
// On a shared or virtual machine the fastest of several repetitions is the steadiest figure:
// run with --benchmark_repetitions=10 and read ns_per_sample and biquad_steps_per_sample from the
// "_min" rows.
BENCHMARK(BM_SorvaEngine)->ArgName("voices")->Arg(4)->Arg(8)->Arg(16)->Arg(32)
    ->Apply([](benchmark::internal::Benchmark* b) { orma_bench::WithMinimumAndMaximum(b); });
BENCHMARK(BM_SorvaEngineUnvoiced)->ArgName("voices")->Arg(8)->Arg(32)
    ->Apply([](benchmark::internal::Benchmark* b) { orma_bench::WithMinimumAndMaximum(b); });

} // namespace
BENCHMARK_MAIN();
