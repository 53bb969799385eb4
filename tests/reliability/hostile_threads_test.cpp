// Every module, every real-time type: hostile audio (NaN, infinities, values far beyond full
// scale, subnormals) renders on one thread while the user-interface thread keeps the engine busy
// with resets, rate changes, settings and the master bypass, so that the blocks that find the
// engine held meet the bad samples too. Meant for the ThreadSanitizer build; every build checks
// that no output sample is non-finite or beyond the loosest bound the module promises at any of
// the rates used.

#include <atomic>
#include <thread>

#include "tests/reliability/reliability.h"

namespace {

using namespace reliability;

constexpr int kRates[] = {44100, 96000, 192000};

class HostileThreads : public testing::TestWithParam<TypeCase> {};

TEST_P(HostileThreads, BusyBlocksMeetBadSamples)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    Instance instance(module, type);
    instance.SetSampleRate(48000);
    const std::vector<unsigned char> record = [&] {
        Instance donor(module, type);
        SetControlsAtRandom(donor, 5);
        return donor.Settings();
    }();

    // The bad samples the adapter survives, in short stretches over a voice.
    constexpr int kLength = 48000;
    Channels input = HostileSignal("voice with every kind of bad sample").make(type.inputChannels, 48000, kLength);
    double largestInput = 0.0;
    for (const auto& channel : input)
        for (const float x : channel)
            if (std::isfinite(x))
                largestInput = std::max(largestInput, std::fabs(static_cast<double>(x)));
    const Promise promise = PromiseOf(GetParam().plugin);
    double bound = static_cast<double>(kLimit);
    for (const int rate : kRates) {
        const double limited = static_cast<double>(kLimit) * (promise.rateAdapter ? AdapterGain(rate, false) : 1.0);
        const double bypassed = largestInput * (promise.rateAdapter ? AdapterGain(rate, true) : 1.0);
        bound = std::max({bound, limited, promise.bypassLimited ? 0.0 : bypassed});
    }

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> failures{0};
    std::atomic<long> bad{0};
    std::thread audio([&] {
        Channels out(static_cast<std::size_t>(type.outputChannels), std::vector<float>(512));
        Dice dice(3);
        int position = 0;
        while (!stop.load()) {
            const int n = 1 + dice.Below(512);
            if (position + n > kLength)
                position = 0;
            const float* in[2] = {};
            float* outputs[2] = {};
            for (std::size_t c = 0; c < input.size(); ++c)
                in[c] = input[c].data() + position;
            for (std::size_t c = 0; c < out.size(); ++c)
                outputs[c] = out[c].data();
            if (instance.RenderRealTime(in, outputs, n) != 0)
                failures.fetch_add(1);
            for (const auto& channel : out)
                for (int i = 0; i < n; ++i)
                    if (!(std::fabs(static_cast<double>(channel[static_cast<std::size_t>(i)])) <= bound * (1 + 1e-6)))
                        bad.fetch_add(1);
            position += n;
            blocks.fetch_add(1);
        }
    });
    const auto waitForBlocks = [&blocks](long count) {
        const long target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    };

    waitForBlocks(4);
    for (int round = 0; round < 40; ++round) {
        switch (round % 5) {
        case 0: instance.Reset(true); break;
        case 1: instance.SetSampleRate(kRates[(round / 5) % 3]); break;
        case 2: instance.RestoreSettings(record); break;
        case 3: RandomControls(instance, static_cast<unsigned>(round)); break;
        case 4:
            if (HasMasterBypass(instance))
                SetMasterBypass(instance, round % 2 == 0);
            break;
        }
        waitForBlocks(1);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(bad.load(), 0) << "output samples non-finite or beyond " << bound;
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileThreads, testing::ValuesIn(RealTimeTypes()), TypeCaseName);

} // namespace
