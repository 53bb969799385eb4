// Every module, every effect type: a non-finite sample is read as 0 (the output of a voice with
// bursts of NaN and infinities is, bit for bit, the output of the same voice with zeros there, so
// nothing lodges and the time to finite output after a burst is none); and after a burst followed
// by a long silence no output sample is subnormal.

#include <cstring>

#include "tests/reliability/reliability.h"

namespace {

using namespace reliability;

struct Burst {
    long from;
    long length;
};

// Bursts at fixed fractions of a second: a lone NaN, a run of NaN, each infinity alone, and a
// long run of all three in turn; the second channel a little later.
std::vector<Burst> Bursts(int rate)
{
    return {{rate / 10, 1},      {rate / 5, 100},          {rate * 3 / 10, 1},
            {rate * 31 / 100, 1}, {rate * 2 / 5, rate / 20}, {rate * 7 / 10, 3}};
}

float BadSample(long i)
{
    constexpr float kBad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    return kBad[i % 3];
}

// The bursts in some channel of `channels`, for one output channel's samples.
Channels WithBursts(Channels voice, bool bad, int rate)
{
    for (std::size_t c = 0; c < voice.size(); ++c)
        for (const Burst& burst : Bursts(rate)) {
            const long from = burst.from + static_cast<long>(c) * rate / 100;
            for (long i = from; i < from + burst.length; ++i)
                voice[c][static_cast<std::size_t>(i)] = bad ? BadSample(i) : 0.0f;
        }
    return voice;
}

// How long after the end of a burst (in any input channel) the output stays non-finite: the
// largest distance from a burst's end to a non-finite output sample outside every burst.
long LongestToFinite(const std::vector<float>& output, int channels, int rate)
{
    long longest = 0;
    long lastEnd = 0;
    for (long i = 0; i < static_cast<long>(output.size()); ++i) {
        bool inside = false;
        for (int c = 0; c < channels; ++c) {
            for (const Burst& burst : Bursts(rate)) {
                const long from = burst.from + c * rate / 100;
                inside = inside || (i >= from && i < from + burst.length);
                if (i >= from + burst.length)
                    lastEnd = std::max(lastEnd, from + burst.length);
            }
        }
        if (!inside && !std::isfinite(output[static_cast<std::size_t>(i)]))
            longest = std::max(longest, i - lastEnd + 1);
    }
    return longest;
}

class NonFiniteInput : public testing::TestWithParam<RateCase> {};

TEST_P(NonFiniteInput, ReadsAsZeroSoTheOutputIsFiniteAtOnce)
{
    const auto module = LoadPlugin(GetParam().type.plugin);
    const EffectType& type = TypeOf(*module, GetParam().type.code);
    const int rate = GetParam().rate;
    const int frames = rate;
    const Channels zeros = WithBursts(CachedVoices(type.inputChannels, rate, frames), false, rate);
    const Channels bad = WithBursts(CachedVoices(type.inputChannels, rate, frames), true, rate);
    long longestToFinite = 0;
    const std::vector<Setting> settings = KeySettingsFor(Instance(module, type));
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        std::vector<Channels> outputs;
        for (const Channels* input : {&zeros, &bad}) {
            Stream stream(module, type, rate);
            setting.apply(stream.Get());
            stream.KeepOutput(true);
            stream.RenderAll(*input, [] { return 512; });
            outputs.push_back(stream.Kept());
        }
        for (std::size_t c = 0; c < outputs[0].size(); ++c) {
            const auto& clean = outputs[0][c];
            const auto& dirty = outputs[1][c];
            ASSERT_EQ(clean.size(), dirty.size());
            EXPECT_EQ(std::memcmp(clean.data(), dirty.data(), clean.size() * sizeof(float)), 0)
                << "channel " << c << ": the bad samples are not read as zeros";
            longestToFinite = std::max(longestToFinite, LongestToFinite(dirty, type.inputChannels, rate));
        }
    }
    EXPECT_EQ(longestToFinite, 0) << "samples after a burst until the output is finite";
    Tally(GetParam().type.plugin, "longest time to finite output after a burst (samples)",
          static_cast<double>(longestToFinite));
    Tally(GetParam().type.plugin, "non-finite cases", static_cast<double>(settings.size()), false);
}

INSTANTIATE_TEST_SUITE_P(Modules, NonFiniteInput, testing::ValuesIn(TypesAtRates(TableRates())),
                         RateCaseName);

// With the master bypass on, the offline form copies its input without the engine; a bad sample
// must come out as 0 there too.
class OfflineMasterBypass : public testing::TestWithParam<TypeCase> {};

TEST_P(OfflineMasterBypass, ReadsNonFiniteInputAsZero)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    constexpr int kRate = 48000;
    Stream stream(module, type, kRate);
    SetMasterBypass(stream.Get(), true);
    stream.KeepOutput(true);
    const Channels bad = WithBursts(CachedVoices(type.inputChannels, kRate, kRate), true, kRate);
    const Channels zeros = WithBursts(CachedVoices(type.inputChannels, kRate, kRate), false, kRate);
    stream.RenderAll(bad, [] { return 1000; });
    EXPECT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
    // The bypassed output is the input itself, with zeros for the bad samples (and silence on an
    // output without an input).
    for (std::size_t c = 0; c < stream.Kept().size(); ++c) {
        const std::vector<float> silence(zeros[0].size(), 0.0f);
        EXPECT_EQ(stream.Kept()[c], c < zeros.size() ? zeros[c] : silence) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, OfflineMasterBypass, testing::ValuesIn(TypesWhere([](const TypeFacts& f) { return f.offlineMasterBypass; })), TypeCaseName);

class SilenceAfterABurst : public testing::TestWithParam<RateCase> {};

TEST_P(SilenceAfterABurst, HoldsNoSubnormalOutput)
{
    const auto module = LoadPlugin(GetParam().type.plugin);
    const EffectType& type = TypeOf(*module, GetParam().type.code);
    const int rate = GetParam().rate;
    // A third of a second of full-scale noise, a tenth of every kind of bad sample, then silence.
    const Channels noise = HostileSignal("full-scale noise").make(type.inputChannels, rate, rate / 3);
    const Channels bad = HostileSignal("voice with every kind of bad sample").make(type.inputChannels, rate, rate / 10);
    constexpr int kSilentSeconds = kSanitized ? 2 : 6;
    Channels head(static_cast<std::size_t>(type.inputChannels));
    for (std::size_t c = 0; c < head.size(); ++c) {
        head[c] = noise[c];
        head[c].insert(head[c].end(), bad[c].begin(), bad[c].end());
    }
    const Channels firstSecond(head.size(), std::vector<float>(static_cast<std::size_t>(rate), 0.0f));
    const Channels silence(head.size(), std::vector<float>(static_cast<std::size_t>(kSilentSeconds * rate), 0.0f));
    std::vector<Setting> settings = KeySettingsFor(Instance(module, type));
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        Stream stream(module, type, rate);
        setting.apply(stream.Get());
        stream.RenderAll(head, [] { return 1024; });
        // A second for what a bypass delays to leave (it may pass subnormal input on as it is).
        stream.RenderAll(firstSecond, [] { return 1024; });
        const long before = stream.watch.subnormal;
        stream.RenderAll(silence, [] { return 1024; });
        EXPECT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
        EXPECT_EQ(stream.watch.subnormal - before, 0) << "subnormal output samples in the silence";
    }
    Tally(GetParam().type.plugin, "subnormal-silence cases", static_cast<double>(settings.size()), false);
}

INSTANTIATE_TEST_SUITE_P(Modules, SilenceAfterABurst, testing::ValuesIn(TypesAtRates({44100, 192000})), RateCaseName);

} // namespace
