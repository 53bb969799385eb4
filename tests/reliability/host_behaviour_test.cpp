// Every module, every effect type, driven as an unkind host drives it: blocks from 1 to several
// times the chunk size, a different length every block; the rate changed between blocks from
// 8000 to 192000 Hz (a rate the module refuses must come as its error, and the module goes on at
// its old rate); resets; controls thrown to their extremes and to random values; settings records
// restored mid-stream; idle calls and meter reads; and hostile audio throughout. The output stays
// finite and within the promise, every render answers 0, and no render after the first allocates
// or frees.

#include <algorithm>
#include <cstdio>
#include <set>

#include "tests/reliability/reliability.h"

namespace {

using namespace reliability;

constexpr int kRates[] = {8000,  11025, 16000, 22050,  32000,  44100,  48000,
                          50000, 50001, 88200, 96000, 100000, 100001, 176400, 192000};

// A minute-long medley at no particular rate: stretches of each hostile signal, made at 48000 Hz.
Channels Medley(int channels, int frames)
{
    Channels medley(static_cast<std::size_t>(channels));
    const auto& kinds = HostileSignals();
    const int stretch = 24000;
    for (std::size_t k = 0; static_cast<int>(medley[0].size()) < frames; ++k) {
        const Channels part = kinds[k % kinds.size()].make(channels, 48000, stretch);
        for (int c = 0; c < channels; ++c)
            medley[static_cast<std::size_t>(c)].insert(medley[static_cast<std::size_t>(c)].end(),
                                                       part[static_cast<std::size_t>(c)].begin(),
                                                       part[static_cast<std::size_t>(c)].end());
    }
    return medley;
}

class HostBehaviour : public testing::TestWithParam<TypeCase> {};

TEST_P(HostBehaviour, BlocksRatesResetsControlsAndSettingsChangeBetweenBlocks)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    constexpr int kFrames = 48000 * (kSanitized ? 4 : 8);
    const Channels input = Medley(type.inputChannels, kFrames);

    // Settings records from other instances of the type: random and extreme controls.
    std::vector<std::vector<unsigned char>> records;
    for (int k = 0; k < 4; ++k) {
        Instance donor(module, type);
        donor.SetSampleRate(48000);
        if (k < 2)
            SetControlsAtRandom(donor, 100u + static_cast<unsigned>(k));
        else
            SetControlsToExtremes(donor, k - 1);
        records.push_back(donor.Settings());
    }

    Stream stream(module, type, 44100);
    stream.countAllocations = true;
    Instance& instance = stream.Get();
    std::vector<std::int32_t> meterValues(instance.Meters().size());
    std::vector<char> meterClips(instance.Meters().size());
    Dice dice(GetParam().code ^ static_cast<std::uint32_t>(GetParam().plugin.size()));
    std::set<int> refused;
    int rateChanges = 0;
    int events = 0;
    long offset = 0;
    while (offset < kFrames) {
        // The block: mostly short and ragged, sometimes the edges around the chunk size.
        static constexpr int kEdges[] = {0, 1, 2, 1023, 1024, 1025, 2048, 4096, 4097};
        const int pick = dice.Below(10);
        int n = pick == 0 ? kEdges[dice.Below(static_cast<int>(std::size(kEdges)))]
                : pick < 7 ? 1 + dice.Below(600)
                           : 1 + dice.Below(4 * 1024 + 300);
        n = static_cast<int>(std::min<long>(n, kFrames - offset));
        ASSERT_EQ(stream.Render(input, offset, n), 0) << "block at " << offset;
        offset += n;

        // Between blocks, on the user-interface side.
        switch (dice.Below(24)) {
        case 0:
        case 1: {
            const int rate = kRates[dice.Below(static_cast<int>(std::size(kRates)))];
            if (stream.TrySampleRate(rate)) {
                ++rateChanges;
            } else {
                refused.insert(rate);
            }
            break;
        }
        case 2: instance.Reset(true); break;
        case 3: RandomControls(instance, dice.Next()); break;
        case 4: SetControlsToExtremes(instance, dice.Below(4)); break;
        case 5:
            // At a low rate a stored value can be one the rate rules out (answered as a failure).
            try {
                instance.RestoreSettings(records[static_cast<std::size_t>(dice.Below(4))]);
            } catch (const HostError&) {
            }
            break;
        case 6:
            module->AdvanceTicks(3);
            instance.Idle();
            instance.ReadMeters(meterValues, meterClips);
            break;
        case 7:
            if (HasMasterBypass(instance))
                SetMasterBypass(instance, dice.Below(2) == 0);
            break;
        default: continue;
        }
        ++events;
    }
    EXPECT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
    EXPECT_EQ(stream.allocationsAfterFirstBlock, 0);
    EXPECT_GT(rateChanges, 5);
    std::string refusedText;
    for (const int rate : refused)
        refusedText += std::to_string(rate) + " ";
    RecordProperty("refused_rates", refusedText);
    std::printf("%s '%s': %d rate changes, refused: %s\n", GetParam().plugin.c_str(), CodeText(type.code).c_str(),
                rateChanges, refusedText.empty() ? "none" : refusedText.c_str());
    Tally(GetParam().plugin, "host-behaviour blocks", static_cast<double>(stream.blocks), false);
    Tally(GetParam().plugin, "host-behaviour events", events, false);
    Tally(GetParam().plugin, "allocations after the first block", static_cast<double>(stream.allocationsAfterFirstBlock),
          false);
}

INSTANTIATE_TEST_SUITE_P(Modules, HostBehaviour, testing::ValuesIn(TypesWhere([](const TypeFacts&) { return true; })),
                         TypeCaseName);

// A full-scale sine and DC at one rate, then at another with no reset between: the rate adapter's
// cascades must not carry one rate's state into another's filters.
void ChangeRatesWithoutReset(const TypeCase& which)
{
    const auto module = LoadPlugin(which.plugin);
    const EffectType& type = TypeOf(*module, which.code);
    struct Change {
        int from, via, to;
    };
    for (const Change change : {Change{192000, 0, 96000}, Change{192000, 48000, 96000}, Change{96000, 0, 192000},
                                Change{96000, 44100, 192000}, Change{176400, 0, 88200}}) {
        SCOPED_TRACE(std::to_string(change.from) + " Hz, " + std::to_string(change.via) + " Hz, " +
                     std::to_string(change.to) + " Hz");
        for (const char* name : {"1 kHz sine at 0 dBFS", "DC +1"}) {
            if (kSanitized && std::string(name) == "DC +1")
                continue;
            SCOPED_TRACE(name);
            Stream stream(module, type, change.from);
            const auto signal = [&type, name](int rate, int frames) {
                return HostileSignal(name).make(type.inputChannels, rate, frames);
            };
            stream.RenderAll(signal(change.from, change.from / 3), [] { return 512; });
            if (change.via != 0) {
                ASSERT_TRUE(stream.TrySampleRate(change.via));
                stream.RenderAll(signal(change.via, change.via / 5), [] { return 512; });
            }
            ASSERT_TRUE(stream.TrySampleRate(change.to));
            stream.RenderAll(signal(change.to, change.to / 3), [] { return 512; });
            EXPECT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
        }
    }
}

class RateChange : public testing::TestWithParam<TypeCase> {};

TEST_P(RateChange, WithoutResetStaysWithinThePromise)
{
    ChangeRatesWithoutReset(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modules, RateChange, testing::ValuesIn(TypesWhere([](const TypeFacts&) { return true; })),
                         TypeCaseName);

} // namespace
