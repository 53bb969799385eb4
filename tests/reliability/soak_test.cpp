// Every module, every real-time type: a long run of audio through the real-time form in blocks of
// random length, with the controls changing at random, idle calls and meter reads between blocks
// and now and then a burst of bad samples. The output stays finite and within the promise, no
// render after the first allocates, and the resident memory stays flat. A minute of audio in the
// test command; scripts/soak.sh sets ORMA_SOAK_SECONDS for an hour.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/reliability/reliability.h"

namespace {

using namespace reliability;

// The process's resident memory in kB.
long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Soak : public testing::TestWithParam<TypeCase> {};

TEST_P(Soak, RandomBlocksAndControlsForALongTime)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    const char* setting = std::getenv("ORMA_SOAK_SECONDS");
    const double seconds = setting != nullptr ? std::atof(setting) : 60.0;
    constexpr int kRate = 48000;
    const long total = static_cast<long>(seconds * kRate);

    // Four seconds of voice, looped; a copy with a burst of bad samples in it now and then.
    const Channels& voice = CachedVoices(type.inputChannels, kRate, 4 * kRate);
    Channels spoilt = voice;
    for (auto& channel : spoilt)
        for (std::size_t i = kRate; i < kRate + 300; ++i)
            channel[i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
    const long loop = static_cast<long>(voice[0].size());

    Stream stream(module, type, kRate);
    stream.countAllocations = true;
    Instance& instance = stream.Get();
    std::vector<std::int32_t> meterValues(instance.Meters().size());
    std::vector<char> meterClips(instance.Meters().size());
    Dice dice(GetParam().code);
    long settledKilobytes = 0;
    long controlChanges = 0;
    long nextControlChange = 0;
    long nextIdle = 0;
    long rendered = 0;
    int lap = 0;
    const auto start = std::chrono::steady_clock::now();
    while (rendered < total) {
        const long offset = rendered % loop;
        if (offset == 0)
            ++lap;
        const int n = static_cast<int>(std::min<long>({1 + dice.Below(2048), loop - offset, total - rendered}));
        const Channels& input = lap % 7 == 0 ? spoilt : voice;
        ASSERT_EQ(stream.Render(input, offset, n), 0) << "at " << rendered;
        ASSERT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
        rendered += n;
        if (rendered >= nextControlChange) {
            if (dice.Below(5) == 0)
                SetControlsToExtremes(instance, dice.Below(4));
            else
                RandomControls(instance, dice.Next());
            ++controlChanges;
            nextControlChange = rendered + kRate / 4 + dice.Below(kRate / 2);
        }
        if (rendered >= nextIdle) {
            module->AdvanceTicks(6);
            instance.Idle();
            instance.ReadMeters(meterValues, meterClips);
            nextIdle = rendered + kRate / 10;
        }
        // The memory to hold against is taken once everything has been touched at least once.
        if (settledKilobytes == 0 && rendered >= total / 10)
            settledKilobytes = ResidentKilobytes();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long growth = ResidentKilobytes() - settledKilobytes;
    std::printf("%s '%s': %.0f s of audio in %.1f s, %ld blocks, %ld control changes, peak %.5f, resident %ld kB, "
                "growth after the first tenth %ld kB\n",
                GetParam().plugin.c_str(), CodeText(type.code).c_str(), seconds, wall, stream.blocks, controlChanges,
                stream.watch.peak, settledKilobytes, growth);
    EXPECT_EQ(stream.allocationsAfterFirstBlock, 0);
    // Nothing in a render allocates; what a user-interface call allocates it frees again.
    EXPECT_LE(growth, 256) << "kB of resident memory gained";
    Tally(GetParam().plugin, "soak seconds", seconds, false);
    Tally(GetParam().plugin, "soak resident growth (kB)", static_cast<double>(growth));
}

INSTANTIATE_TEST_SUITE_P(Modules, Soak, testing::ValuesIn(RealTimeTypes()), TypeCaseName);

} // namespace
