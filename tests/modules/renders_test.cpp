// Every module, every effect type: the offline form renders what the real-time form renders, and
// the settings record restores every stored control in a fresh instance.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/modules/module_list.h"

namespace {

using namespace module_test;

class EveryType : public testing::TestWithParam<TypeCase> {};

// Renders `frames` of the test voices through `instance` of `type`, in blocks of the sizes `blocks`
// lists (cycled); returns every output channel.
std::vector<std::vector<float>> RenderBlocks(Instance& instance, const EffectType& type, int rate, int frames,
                                             const std::vector<int>& blocks)
{
    const auto voices = Voices(type.inputChannels, rate, frames);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(type.outputChannels),
                                        std::vector<float>(static_cast<std::size_t>(frames)));
    std::size_t k = 0;
    for (int start = 0, n = 0; start < frames; start += n) {
        n = std::min(blocks[k++ % blocks.size()], frames - start);
        const float* inputs[2] = {};
        float* outputs[2] = {};
        for (int c = 0; c < type.inputChannels; ++c)
            inputs[c] = voices[static_cast<std::size_t>(c)].data() + start;
        for (int c = 0; c < type.outputChannels; ++c)
            outputs[c] = out[static_cast<std::size_t>(c)].data() + start;
        std::int32_t processed = 0;
        const std::int32_t status = type.IsRealTime() ? instance.RenderRealTime(inputs, outputs, n)
                                                      : instance.RenderAudioSuite(inputs, outputs, n, &processed);
        EXPECT_EQ(status, 0);
    }
    return out;
}

// The same through a fresh instance with its controls drawn from `seed`.
std::vector<std::vector<float>> Render(const std::shared_ptr<Module>& module, const EffectType& type, int rate,
                                       int frames, const std::vector<int>& blocks, unsigned seed)
{
    Instance instance(module, type);
    instance.SetSampleRate(rate);
    SetControlsAtRandom(instance, seed);
    instance.Reset(true);
    return RenderBlocks(instance, type, rate, frames, blocks);
}

TEST_P(EveryType, OfflineRendersWhatRealTimeRenders)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& offline = TypeOf(*module, GetParam().code);
    if (!offline.IsAudioSuite())
        GTEST_SKIP() << "a real-time type";
    for (const EffectType& realTime : module->EffectTypes()) {
        if (!realTime.IsRealTime() || realTime.inputChannels != offline.inputChannels ||
            realTime.outputChannels != offline.outputChannels)
            continue;
        // The host's real-time blocks vary; above 50000 Hz they cut the rate adapter's work
        // differently from the offline chunks.
        std::mt19937 random(11);
        std::vector<int> varying(97);
        for (int& n : varying)
            n = static_cast<int>(1 + random() % 1024);
        for (const int rate : {44100, 96000, 192000}) {
            SCOPED_TRACE(CodeText(realTime.code) + " at " + std::to_string(rate));
            const auto a = Render(module, offline, rate, rate / 2, {700}, 7);
            const auto b = Render(module, realTime, rate, rate / 2, varying, 7);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t c = 0; c < a.size(); ++c)
                EXPECT_EQ(std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(float)), 0) << "channel " << c;
        }
    }
}

TEST_P(EveryType, SettingsRecordRestoresEveryStoredControl)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Instance source(module, type);
        source.SetSampleRate(48000);
        SetControlsAtRandom(source, seed);
        const std::vector<unsigned char> record = source.Settings();

        Instance copy(module, type);
        copy.SetSampleRate(48000);
        copy.RestoreSettings(record);
        EXPECT_TRUE(copy.SettingsEqual(record));
        for (const ControlInfo& control : source.Controls()) {
            if (control.stored) {
                EXPECT_EQ(copy.Value(control.index), source.Value(control.index)) << control.LongName();
                EXPECT_EQ(copy.ValueText(control.index), source.ValueText(control.index)) << control.LongName();
            } else {
                EXPECT_EQ(copy.Value(control.index), control.defaultValue) << control.LongName() << " is not stored";
            }
        }
        // What is saved again reads back the same.
        EXPECT_EQ(copy.Settings(), record);
    }
}

// A preset renders what the controls it was saved from render: the record of a new instance
// restored into another changes nothing, and the record of a setting gives what setting its
// controls one by one gives.
TEST_P(EveryType, APresetRendersWhatItsControlsRender)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    constexpr int kRate = 48000;
    const auto render = [&](Instance& instance) { return RenderBlocks(instance, type, kRate, kRate / 2, {512}); };
    const auto fresh = [&] {
        auto instance = std::make_unique<Instance>(module, type);
        instance->SetSampleRate(kRate);
        return instance;
    };
    const auto defaults = fresh();
    const std::vector<unsigned char> defaultRecord = defaults->Settings();
    const auto defaultRender = render(*defaults);

    const auto restored = fresh();
    restored->RestoreSettings(defaultRecord);
    EXPECT_EQ(render(*restored), defaultRender) << "the preset of the defaults";

    for (const unsigned seed : {4u, 5u}) {
        const auto set = fresh();
        SetControlsAtRandom(*set, seed);
        const auto fromPreset = fresh();
        fromPreset->RestoreSettings(set->Settings());
        EXPECT_EQ(render(*fromPreset), render(*set)) << "the preset of setting " << seed;
    }
}

// With its master bypass on, an offline type copies its input undelayed and so reports no
// latency: a host that lines the output up by the reported latency gets the input back.
TEST_P(EveryType, OfflineMasterBypassGivesTheInputWithoutLatency)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    Instance instance(module, type);
    const ControlInfo* bypass = nullptr;
    for (const ControlInfo& control : instance.Controls())
        if (control.masterBypass)
            bypass = &control;
    if (!type.IsAudioSuite() || bypass == nullptr)
        GTEST_SKIP() << "no offline master bypass";
    instance.SetSampleRate(48000);
    instance.SetValue(bypass->index, instance.ToControlValue(bypass->index, 1));
    EXPECT_EQ(instance.Latency(), 0);
    const auto voices = Voices(type.inputChannels, 48000, 4096);
    std::vector<std::vector<float>> out(2, std::vector<float>(4096));
    const float* inputs[2] = {voices[0].data(), type.inputChannels > 1 ? voices[1].data() : nullptr};
    float* outputs[2] = {out[0].data(), out[1].data()};
    std::int32_t processed = 0;
    ASSERT_EQ(instance.RenderAudioSuite(inputs, outputs, 4096, &processed), 0);
    for (int c = 0; c < type.outputChannels; ++c)
        EXPECT_EQ(out[static_cast<std::size_t>(c)], voices[static_cast<std::size_t>(std::min(c, type.inputChannels - 1))]);
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryType, testing::ValuesIn(AllTypes()), TypeCaseName);

} // namespace
