// The whole BIV voice engine (doubling engine and timbre stage) through the rate adapter on a
// steady sung vowel, mono in and stereo out, per host sample: ns, biquad steps (the project's
// yardstick) and the real-time factor. Goal at 48000 Hz: at most 19 biquad steps per sample.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/yardstick.h"
#include "tests/biv/biv_rig.h"
#include "tests/support/test_signals.h"

namespace {

constexpr int kChunk = 1024;

// Argument: host rate in Hz. The vowel is sung at 220 Hz whatever the rate; the controls stand
// where the process starts them, with some pitch and vibrato variation.
void BM_BivEngine(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    biv_test::BivRig rig(rate, true);
    rig.engine.SetPitchVariation(50.0f);
    rig.engine.SetVibratoVariation(0.5f);
    std::vector<float> voice = laryne_test::Vowel(rate / 220.0, 64 * kChunk, rate);
    std::vector<float> left(kChunk);
    std::vector<float> right(kChunk);
    // Past the acquisition and the timbre stage's delay, so that the measured loop tracks,
    // analyses and doubles a voiced signal.
    rig.Run(voice);

    std::size_t start = 0;
    orma_bench::MeasureCostPerSample(state, kChunk, [&] {
        float* in[1] = {voice.data() + start};
        float* outputs[2] = {left.data(), right.data()};
        rig.engine.Process(in, outputs, kChunk);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        start = (start + kChunk) % voice.size();
    });
    state.counters["realtime_factor"] = 1e9 / (state.counters["ns_per_sample"] * rate);
    state.counters["locked"] = rig.engine.IsLocked() ? 1 : 0;
}
// On a shared or virtual machine the fastest of several repetitions is the steadiest figure:
// run with --benchmark_repetitions=10 and read ns_per_sample and biquad_steps_per_sample from the
// "_min" rows, realtime_factor from the "_max" rows.
BENCHMARK(BM_BivEngine)->ArgName("rate")->Arg(44100)->Arg(48000)->Arg(96000)
    ->Apply([](benchmark::internal::Benchmark* b) { orma_bench::WithMinimumAndMaximum(b); });

} // namespace
BENCHMARK_MAIN();
