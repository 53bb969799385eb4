// Every module, every real-time type: one thread renders in small blocks of changing length while
// this one, the user-interface thread, changes every control, restores settings, resets, changes
// the rate, idles, reads the meters and draws the editor. Meant for the ThreadSanitizer build,
// which reports any access the two threads make to the same state without a hand-over; every
// build checks that the output stays finite and bounded throughout.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "host/editor_window.h"
#include "tests/modules/module_list.h"

namespace {

using namespace module_test;

class EveryRealTimeType : public testing::TestWithParam<TypeCase> {};

// The audio side: renders the test voices block after block until told to stop.
class AudioThread {
public:
    AudioThread(Instance& instance_, int channelsIn, int channelsOut)
        : instance(instance_), inputs(Voices(channelsIn, 48000, kLength)),
          outputs(static_cast<std::size_t>(channelsOut), std::vector<float>(kLargestBlock))
    {
        thread = std::thread([this] { Run(); });
    }
    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }

    // Waits (yielding) until the audio thread has rendered `count` more blocks.
    void WaitForBlocks(long count) const
    {
        const long target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::atomic<long> blocks{0};
    std::atomic<long> failures{0};
    std::atomic<double> largest{0.0};

private:
    static constexpr int kLength = 48000;
    static constexpr int kLargestBlock = 300;

    void Run()
    {
        unsigned state = 12345u;
        int position = 0;
        while (!stop.load()) {
            state = state * 1664525u + 1013904223u;
            const int n = 1 + static_cast<int>((state >> 8) % kLargestBlock);
            if (position + n > kLength)
                position = 0;
            const float* in[2] = {};
            float* out[2] = {};
            for (std::size_t c = 0; c < inputs.size(); ++c)
                in[c] = inputs[c].data() + position;
            for (std::size_t c = 0; c < outputs.size(); ++c)
                out[c] = outputs[c].data();
            if (instance.RenderRealTime(in, out, n) != 0)
                failures.fetch_add(1);
            for (const auto& channel : outputs) {
                for (int i = 0; i < n; ++i) {
                    const double magnitude = std::abs(static_cast<double>(channel[static_cast<std::size_t>(i)]));
                    // A NaN fails every comparison: it counts as infinitely large.
                    if (!(magnitude <= largest.load()))
                        largest.store(std::isnan(magnitude) ? HUGE_VAL : magnitude);
                }
            }
            position += n;
            blocks.fetch_add(1);
        }
    }

    Instance& instance;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST_P(EveryRealTimeType, UserInterfaceCallsWhileAudioRenders)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    if (!type.IsRealTime())
        GTEST_SKIP() << "an offline type";
    Instance instance(module, type);
    instance.SetSampleRate(48000);
    Instance donor(module, type);
    SetControlsAtRandom(donor, 99);
    const std::vector<unsigned char> record = donor.Settings();
    std::vector<std::int32_t> meterValues(instance.Meters().size());
    std::vector<char> meterClips(instance.Meters().size());
    const auto [width, height] = instance.EditorSize();

    AudioThread audio(instance, type.inputChannels, type.outputChannels);
    EditorWindow editor(instance);
    audio.WaitForBlocks(4);
    for (int round = 0; round < 24; ++round) {
        switch (round % 6) {
        case 0: SetControlsAtRandom(instance, static_cast<unsigned>(round)); break;
        case 1: instance.RestoreSettings(record); break;
        case 2: instance.Reset(true); break;
        case 3: instance.SetSampleRate(round % 4 == 3 ? 96000 : 44100); break;
        case 4:
            module->AdvanceTicks(3);
            instance.Idle();
            instance.ReadMeters(meterValues, meterClips);
            break;
        case 5: editor.Draw(); break;
        }
        audio.WaitForBlocks(2);
    }
    EXPECT_GT(width, 0);
    EXPECT_EQ(audio.failures.load(), 0);
    // Limited output may ring a little above full scale through the rate adapter's filters.
    EXPECT_LE(audio.largest.load(), 4.0) << "finite and bounded";
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryRealTimeType, testing::ValuesIn(AllTypes()), TypeCaseName);

} // namespace
