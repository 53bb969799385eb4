// Both renders driven in-process with the tests' own module (identity at 0 dB).

#include "host/render.h"

#include "host/host_error.h"
#include "tests/host/memory_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

std::shared_ptr<Module> TestModule()
{
    const auto path = std::filesystem::path(ORMA_TEST_MODULE_DIR) / "test_module.dpm";
    return std::filesystem::exists(path) ? Module::Load(path) : nullptr;
}

const EffectType& MonoType(const Module& module, bool realTime)
{
    for (const auto& type : module.EffectTypes())
        if (type.inputChannels == 1 && type.outputChannels == 1 && type.IsRealTime() == realTime)
            return type;
    throw std::logic_error("no mono type");
}

std::vector<float> Signal(int frames)
{
    std::vector<float> signal(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        signal[static_cast<std::size_t>(i)] = static_cast<float>(0.25 * std::sin(0.05 * i));
    return signal;
}

RenderReport RenderWith(Instance& instance, const RenderOptions& options, SampleSource& source, SampleSink& sink)
{
    if (instance.Type().IsRealTime())
        return RealtimeRender(instance, options).Run(source, sink);
    return OfflineRender(instance, options).Run(source, sink);
}

class ThrowingSink : public MemorySink {
public:
    ThrowingSink() : MemorySink(1) {}
    void Write(const float* const* channels, int frames) override
    {
        // The third call throws before storing, so exactly two blocks reach the samples, while
        // writes counts the throwing call too.
        if (++writes == 3)
            throw Failure("disk full");
        MemorySink::Write(channels, frames);
    }
    int writes = 0;
};

}  // namespace

class Renders : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        module = TestModule();
        if (!module)
            GTEST_SKIP() << "test_module.dpm is not built";
        // The test parameter picks the real-time mono type when true and the offline one when
        // false; the sample rate is set before any render.
        instance = std::make_unique<Instance>(module, MonoType(*module, GetParam()));
        instance->SetSampleRate(8000);
    }

    std::shared_ptr<Module> module;
    std::unique_ptr<Instance> instance;
};

INSTANTIATE_TEST_SUITE_P(OfflineAndRealTime, Renders, ::testing::Bool());

TEST_P(Renders, IdleRunsOncePerTickOfAudio)
{
    // 8000 Hz: a tick is 133 1/3 frames, so 4000 frames complete exactly 30 ticks.
    const std::uint32_t clockBefore = module->Ticks();
    std::vector<std::int64_t> ticks;
    RenderOptions options;
    // 100-frame blocks do not line up with ticks, so tick boundaries fall inside blocks.
    options.blockFrames = 100;
    options.onTick = [&](std::int64_t tick) { ticks.push_back(tick); };
    MemorySource source({Signal(4000)});
    MemorySink sink(1);
    const RenderReport report = RenderWith(*instance, options, source, sink);
    EXPECT_EQ(report.outputFrames, 4000);
    EXPECT_EQ(sink.samples[0], Signal(4000));
    ASSERT_EQ(ticks.size(), 30u);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(module->Ticks() - clockBefore, 30u);
}

TEST_P(Renders, CancellingStopsTheRenderAsInterrupted)
{
    std::atomic<bool> cancel{false};
    RenderOptions options;
    options.cancel = &cancel;
    // Once set, the request stays: a later tick may come before the render looks at it.
    options.onTick = [&](std::int64_t tick) {
        if (tick == 3)
            cancel.store(true);
    };
    MemorySource source({Signal(80000)});
    MemorySink sink(1);
    try {
        RenderWith(*instance, options, source, sink);
        // Reaching here means the render ran to the end of the 80000 frames without seeing the
        // cancel request.
        ADD_FAILURE() << "not interrupted";
    } catch (const HostError& error) {
        EXPECT_STREQ(error.what(), "interrupted");
    }
    // Fewer than all frames were written, so the render stopped partway instead of finishing and
    // then reporting.
    EXPECT_LT(sink.samples[0].size(), 80000u);
}

TEST_P(Renders, AFailingSinkFailsTheRenderWithItsError)
{
    MemorySource source({Signal(80000)});
    ThrowingSink sink;
    try {
        RenderWith(*instance, RenderOptions(), source, sink);
        ADD_FAILURE() << "no failure";
    } catch (const HostError& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
    // Exactly three writes: the render stops at the failing write and makes no further calls to
    // the sink.
    EXPECT_EQ(sink.writes, 3);
}

TEST(RealTimeRender, ABlockThePluginFailsIsDroppedAsSilence)
{
    const auto module = TestModule();
    if (!module)
        GTEST_SKIP() << "test_module.dpm is not built";
    Instance instance(module, MonoType(*module, true));
    instance.SetSampleRate(44100);
    std::vector<float> input = Signal(3000);
    input[1000] = std::nanf("");  // the module refuses NaN samples
    RenderOptions options;
    options.blockFrames = 512;
    MemorySource source({input});
    MemorySink sink(1);
    const RenderReport report = RealtimeRender(instance, options).Run(source, sink);
    EXPECT_EQ(report.droppedBlocks, 1);
    EXPECT_EQ(report.dropStatus, ORMA_STATUS_EXCEPTION);
    ASSERT_EQ(sink.samples[0].size(), 3000u);
    for (std::size_t i = 0; i < 3000; ++i)
        ASSERT_EQ(sink.samples[0][i], i >= 512 && i < 1024 ? 0.0f : input[i]) << i;
}
