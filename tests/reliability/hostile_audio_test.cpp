// Every module, every effect type, at a plain, a 2x and a 4x rate: silence, full-scale squares,
// DC, noise, values far beyond full scale, subnormals, NaN and infinities inside normal audio,
// under defaults, random settings, every control at its extremes and the master bypass. The
// output never holds NaN or an infinity and stays within what the plug-in promises.

#include <cstdlib>
#include <numbers>

#include "tests/reliability/reliability.h"

namespace {

using namespace reliability;

class HostileAudio : public testing::TestWithParam<RateCase> {};

TEST_P(HostileAudio, OutputStaysFiniteAndWithinThePromise)
{
    const auto module = LoadPlugin(GetParam().type.plugin);
    const EffectType& type = TypeOf(*module, GetParam().type.code);
    const int rate = GetParam().rate;
    const int frames = rate * (kSanitized ? 3 : 6) / 10;
    const auto& signals = HostileSignals();
    const std::vector<Setting> settings = SettingsFor(Instance(module, type));
    int cases = 0;
    for (std::size_t s = 0; s < signals.size(); ++s) {
        const Channels input = signals[s].make(type.inputChannels, rate, frames);
        // Three settings per signal (one in sanitizer builds), turning through the list so that
        // every pairing of a setting with a signal class comes up across the signals.
        for (std::size_t k = 0; k < (kSanitized ? 1u : 3u); ++k) {
            const Setting& setting = settings[(s + k * 3) % settings.size()];
            SCOPED_TRACE(std::string(signals[s].name) + ", " + setting.name);
            Stream stream(module, type, rate);
            setting.apply(stream.Get());
            stream.RenderAll(input, [] { return 700; });
            EXPECT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
            Tally(GetParam().type.plugin, "largest share of the bound", stream.watch.worstRatio);
            if (stream.LargestInput() <= 1.0 && Filtered(stream.Promised(), rate))
                Tally(GetParam().type.plugin, "peak at 2x and 4x, input within full scale", stream.watch.peak);
            ++cases;
        }
    }
    Tally(GetParam().type.plugin, "hostile-audio cases", cases, false);
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileAudio, testing::ValuesIn(TypesAtRates(TableRates())), RateCaseName);

// The rate adapter's cascades keep each section's output in a float, unscaled (the gain, 0.0031 at
// 2x and 0.00021 at 4x, comes after the last section): finite samples near the largest float
// once overflowed there and left every later output sample NaN.
class LargestFloats : public testing::TestWithParam<RateCase> {};

TEST_P(LargestFloats, AtTwiceAndFourTimesTheRateLeaveTheOutputFinite)
{
    const auto module = LoadPlugin(GetParam().type.plugin);
    const EffectType& type = TypeOf(*module, GetParam().type.code);
    const int rate = GetParam().rate;
    Stream stream(module, type, rate);
    stream.RenderAll(HostileSignal("voice with spikes of the largest float").make(type.inputChannels, rate, rate / 2),
                     [] { return 1024; });
    EXPECT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
}

std::vector<RateCase> BehindTheAdapter()
{
    std::vector<RateCase> cases = TypesAtRates({96000, 192000});
    std::erase_if(cases, [](const RateCase& c) { return !PromiseOf(c.type.plugin).rateAdapter; });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modules, LargestFloats, testing::ValuesIn(BehindTheAdapter()), RateCaseName);

// Minutes of a 1 kHz sine at 0 dBFS in the soak script (ORMA_SINE_SECONDS); seconds here.
class FullScaleSine : public testing::TestWithParam<TypeCase> {};

TEST_P(FullScaleSine, StaysFiniteAndWithinThePromise)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    const char* seconds = std::getenv("ORMA_SINE_SECONDS");
    const double duration = seconds != nullptr ? std::atof(seconds) : kSanitized ? 1.0 : 4.0;
    constexpr int kRate = 48000;
    constexpr int kBlock = 1000;
    // Whole periods of 1 kHz at 48000 Hz: one block repeats.
    Channels block(static_cast<std::size_t>(type.inputChannels), std::vector<float>(kBlock));
    for (auto& channel : block)
        for (int i = 0; i < kBlock; ++i)
            channel[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 48.0));
    for (const int pattern : {-1, 1}) {
        SCOPED_TRACE(pattern < 0 ? "defaults" : "every control at its maximum");
        Stream stream(module, type, kRate);
        if (pattern >= 0)
            SetControlsToExtremes(stream.Get(), pattern);
        const long blocks = static_cast<long>(duration * kRate / kBlock);
        for (long b = 0; b < blocks && stream.watch.Clean(); ++b)
            ASSERT_EQ(stream.Render(block, 0, kBlock), 0);
        EXPECT_TRUE(stream.watch.Clean()) << stream.watch.Summary();
        EXPECT_EQ(stream.watch.subnormal, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, FullScaleSine, testing::ValuesIn(TypesWhere([](const TypeFacts&) { return true; })),
                         TypeCaseName);

} // namespace
