// The LARYNE real-time process as a host drives it: host blocks through the library's render
// entry, the process's chunking and the engine, per host sample. Compare with laryne_bench (the
// engine alone) for what the process and the library add.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/yardstick.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "plugins/laryne/cvmorph_group.h"
#include "plugins/laryne/cvmorph_process.h"
#include "tests/support/test_signals.h"

namespace {

using namespace laryne;

// Arguments: host rate in Hz, host block in samples. The vowel is sung at 220 Hz.
void BM_LaryneProcess(benchmark::State& state)
{
    const auto rate = static_cast<std::int32_t>(state.range(0));
    const auto block = static_cast<std::int32_t>(state.range(1));
    static CVMorphGroup* group = [] {
        auto* made = new CVMorphGroup;
        made->Initialize();
        return made;
    }();
    CEffectType* type = group->FindEffectType(FourCharCode("DIra"), FourCharCode("tmNR"));
    std::unique_ptr<CEffectProcess> process(type->GetProcessFactory()());
    process->Initialize(type);
    process->SetSampleRate(rate);
    auto& realTime = dynamic_cast<CEffectProcessRTAS&>(*process);

    const std::vector<float> voice = laryne_test::Vowel(rate / 220.0, 64 * 1024, rate);
    std::vector<float> out(static_cast<std::size_t>(block));
    std::size_t start = 0;
    const auto render = [&] {
        const float* in[1] = {voice.data() + start};
        float* outputs[1] = {out.data()};
        realTime.RenderBlock(in, outputs, block);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        start = (start + static_cast<std::size_t>(block)) % (voice.size() - static_cast<std::size_t>(block));
    };
    // Past the acquisition, so that the measured blocks track and analyse a voiced signal.
    for (std::size_t i = 0; i < voice.size(); i += static_cast<std::size_t>(block))
        render();
    orma_bench::MeasureCostPerSample(state, block, render);
    state.counters["realtime_factor"] = 1e9 / (state.counters["ns_per_sample"] * rate);
}
// As for laryne_bench: run with --benchmark_repetitions=10 and read the "_min" and "_max" rows.
BENCHMARK(BM_LaryneProcess)
    ->ArgNames({"rate", "block"})
    ->Args({44100, 512})
    ->Args({48000, 512})
    ->Args({96000, 512})
    ->Args({48000, 64})
    ->Args({48000, 4096})
    ->Apply([](benchmark::internal::Benchmark* b) { orma_bench::WithMinimumAndMaximum(b); });

} // namespace
BENCHMARK_MAIN();
