// The host's overhead with the tests' identity module (test_module.dpm at 0 dB, no latency):
// what a plug-in's figure includes besides the plug-in's own work. "time_per_sample" is per frame of
// one channel.
//
//   LongRenderMemory  the resident-memory growth over an offline render of 10 minutes of audio
//                     (runs first, before the others raise the high-water mark; flat memory means
//                     the growth does not depend on the length)
//   RealTimeBlock/N   one real-time block of N frames: pulling it from the source, the module's
//                     dispatch and identity render, handing it to the sink (memory, no files)
//   OfflineBuffer     one offline buffer of a tick (800 frames at 48 kHz) the same way
//   RealTimeRender    a whole real-time render of 10 s of audio: the audio thread, the
//                     user-interface thread with idle and a meter read at every tick

#include "host/instance.h"
#include "host/module.h"
#include "host/render.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kRate = 48000;

bool Smoke() { return std::getenv("ORMA_BENCH_SMOKE") != nullptr; }

std::shared_ptr<Module> TestModule()
{
    static std::shared_ptr<Module> module = [] {
        const auto path = std::filesystem::path(ORMA_TEST_MODULE_DIR) / "test_module.dpm";
        return std::filesystem::exists(path) ? Module::Load(path) : nullptr;
    }();
    return module;
}

std::unique_ptr<Instance> MakeInstance(bool realTime)
{
    const auto module = TestModule();
    for (const auto& type : module->EffectTypes())
        if (type.inputChannels == 1 && type.outputChannels == 1 && type.IsRealTime() == realTime) {
            auto instance = std::make_unique<Instance>(module, type);
            instance->SetSampleRate(kRate);
            return instance;
        }
    return nullptr;
}

// An endless (or `frames` long) tone from a table, so that making the input costs next to nothing.
class ToneSource : public SampleSource {
public:
    explicit ToneSource(std::int64_t frames = -1) : remaining(frames), table(kTableSize)
    {
        for (std::size_t i = 0; i < kTableSize; ++i)
            table[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 5 * static_cast<double>(i) / kTableSize));
    }
    int Channels() const override { return 1; }
    int Read(float* const* channels, int frames) override
    {
        if (remaining >= 0)
            frames = static_cast<int>(std::min<std::int64_t>(frames, remaining));
        for (int i = 0; i < frames; ++i) {
            channels[0][i] = table[position];
            position = (position + 1) % kTableSize;
        }
        if (remaining >= 0)
            remaining -= frames;
        return frames;
    }

private:
    static constexpr std::size_t kTableSize = 4096;
    std::int64_t remaining;
    std::vector<float> table;
    std::size_t position = 0;
};

class DiscardingSink : public SampleSink {
public:
    int Channels() const override { return 1; }
    void Write(const float* const* channels, int frames) override
    {
        benchmark::DoNotOptimize(channels[0][frames - 1]);
    }
};

void PerSample(benchmark::State& state, std::int64_t samples)
{
    state.SetItemsProcessed(samples);
    state.counters["time_per_sample"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool NeedModule(benchmark::State& state)
{
    if (TestModule())
        return true;
    state.SkipWithError("test_module.dpm is not built");
    return false;
}

long MaxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void LongRenderMemory(benchmark::State& state)
{
    if (!NeedModule(state))
        return;
    const std::int64_t frames = Smoke() ? kRate : 600 * kRate;
    auto instance = MakeInstance(false);
    long growth = 0;
    for (auto _ : state) {
        const long before = MaxResidentKilobytes();
        ToneSource source(frames);
        DiscardingSink sink;
        OfflineRender(*instance, RenderOptions()).Run(source, sink);
        growth = MaxResidentKilobytes() - before;
    }
    state.counters["max_rss_growth_kB"] = static_cast<double>(growth);
    PerSample(state, static_cast<std::int64_t>(state.iterations()) * frames);
}
BENCHMARK(LongRenderMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void RealTimeBlock(benchmark::State& state)
{
    if (!NeedModule(state))
        return;
    const auto frames = static_cast<int>(state.range(0));
    auto instance = MakeInstance(true);
    ToneSource source;
    DiscardingSink sink;
    BlockStream stream(source, sink, 1, 1, frames, 0, true);
    for (auto _ : state) {
        stream.Pull(frames);
        benchmark::DoNotOptimize(instance->RenderRealTime(stream.Inputs(), stream.Outputs(), frames));
        stream.Push(frames);
    }
    PerSample(state, static_cast<std::int64_t>(state.iterations()) * frames);
}
BENCHMARK(RealTimeBlock)->Arg(32)->Arg(64)->Arg(512)->Arg(4096);

void OfflineBuffer(benchmark::State& state)
{
    if (!NeedModule(state))
        return;
    constexpr int kFrames = kRate / 60;
    auto instance = MakeInstance(false);
    ToneSource source;
    DiscardingSink sink;
    BlockStream stream(source, sink, 1, 1, kFrames, 0, true);
    std::int32_t processed = 0;
    for (auto _ : state) {
        stream.Pull(kFrames);
        benchmark::DoNotOptimize(instance->RenderAudioSuite(stream.Inputs(), stream.Outputs(), kFrames, &processed));
        stream.Push(kFrames);
    }
    PerSample(state, static_cast<std::int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(OfflineBuffer);

void RealTimeRenderWhole(benchmark::State& state)
{
    if (!NeedModule(state))
        return;
    const std::int64_t frames = Smoke() ? kRate / 10 : 10 * kRate;
    auto instance = MakeInstance(true);
    std::vector<std::int32_t> values(instance->Meters().size());
    std::vector<char> clips(values.size());
    RenderOptions options;
    options.blockFrames = static_cast<int>(state.range(0));
    options.onTick = [&](std::int64_t) { instance->ReadMeters(values, clips); };
    for (auto _ : state) {
        ToneSource source(frames);
        DiscardingSink sink;
        RealtimeRender(*instance, options).Run(source, sink);
    }
    PerSample(state, static_cast<std::int64_t>(state.iterations()) * frames);
}
BENCHMARK(RealTimeRenderWhole)->Name("RealTimeRender")->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
