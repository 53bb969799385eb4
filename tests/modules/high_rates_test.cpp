// The voice plug-ins above 50000 Hz, where the rate adapter runs their engines at half or a quarter
// of the host rate: the output limit holds at the host rate, the bypass passes unlimited where it
// does at the engine's rate, the reported latency lines a recorded voice up, and SORVA's bypass,
// with no latency to report, comes back in time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/audio_reader.h"
#include "platform/library/four_char_code.h"
#include "tests/modules/module_list.h"

namespace {

using namespace module_test;

constexpr float kOutputLimit = 0.99999f;

// One of alsa-utils' recorded voices (48000 Hz, mono).
std::vector<float> RecordedVoice(const std::string& name)
{
    AudioFileReader reader("/usr/share/sounds/alsa/" + name + ".wav");
    EXPECT_EQ(reader.Format().rate, 48000);
    std::vector<float> samples;
    float block[4096];
    float* channels[1] = {block};
    for (int n; (n = reader.Read(channels, 4096)) > 0;)
        samples.insert(samples.end(), block, block + n);
    return samples;
}

// Up-sampled by an integer factor with a Blackman-windowed sinc reaching 32 input samples to
// either side and cutting off at 0.45 of the input rate: linear phase, no delay.
std::vector<float> Upsampled(const std::vector<float>& in, int factor)
{
    constexpr int kReach = 32;
    constexpr double kCutoff = 0.45;
    const double pi = std::acos(-1.0);
    // kernel[p][j]: the weight of input sample centre - kReach + 1 + j for output phase p.
    std::vector<std::vector<double>> kernel(static_cast<std::size_t>(factor), std::vector<double>(2 * kReach));
    for (int p = 0; p < factor; ++p) {
        for (int j = 0; j < 2 * kReach; ++j) {
            const double u = static_cast<double>(p) / factor + kReach - 1 - j;
            const double sinc = u == 0.0 ? 1.0 : std::sin(2.0 * pi * kCutoff * u) / (2.0 * pi * kCutoff * u);
            const double w = 0.42 + 0.5 * std::cos(pi * u / kReach) + 0.08 * std::cos(2.0 * pi * u / kReach);
            kernel[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] = 2.0 * kCutoff * sinc * w;
        }
    }
    const auto length = static_cast<std::ptrdiff_t>(in.size());
    std::vector<float> out(in.size() * static_cast<std::size_t>(factor));
    for (std::size_t m = 0; m < out.size(); ++m) {
        const auto centre = static_cast<std::ptrdiff_t>(m) / factor;
        const auto& weights = kernel[m % static_cast<std::size_t>(factor)];
        double sum = 0.0;
        for (std::ptrdiff_t j = 0; j < 2 * kReach; ++j) {
            const std::ptrdiff_t k = centre - kReach + 1 + j;
            if (k >= 0 && k < length)
                sum += static_cast<double>(in[static_cast<std::size_t>(k)]) * weights[static_cast<std::size_t>(j)];
        }
        out[m] = static_cast<float>(sum);
    }
    return out;
}

// A full-scale square at 200 Hz, one second.
std::vector<float> Square(int rate)
{
    std::vector<float> x(static_cast<std::size_t>(rate));
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = (n / static_cast<std::size_t>(rate / 400)) % 2 == 0 ? 1.0f : -1.0f;
    return x;
}

// Renders `input` through a fresh instance of the plug-in's mono real-time type at `rate`, in
// blocks of 512, with the controls named in `settings` set from their texts; returns the output
// and the latency the instance reports.
std::pair<std::vector<float>, std::int64_t> Render(const std::string& plugin, int rate, const std::vector<float>& input,
                                                   const std::vector<std::pair<std::string, std::string>>& settings)
{
    const auto module = LoadPlugin(plugin);
    Instance instance(module, TypeOf(*module, FourCharCode("tmNR")));
    instance.SetSampleRate(rate);
    for (const auto& [name, text] : settings) {
        const auto control = std::find_if(instance.Controls().begin(), instance.Controls().end(),
                                          [&](const ControlInfo& c) { return c.LongName() == name; });
        EXPECT_NE(control, instance.Controls().end()) << plugin << " has no control " << name;
        if (control != instance.Controls().end())
            instance.SetValueFromText(control->index, text);
    }
    std::vector<float> out(input.size());
    for (std::size_t start = 0; start < input.size(); start += 512) {
        const int n = static_cast<int>(std::min<std::size_t>(512, input.size() - start));
        const float* inputs[1] = {input.data() + start};
        float* outputs[1] = {out.data() + start};
        EXPECT_EQ(instance.RenderRealTime(inputs, outputs, n), 0);
    }
    return {out, instance.Latency()};
}

// The plug-ins whose engines run behind the rate adapter.
std::vector<std::string> AdaptedPlugins()
{
    std::vector<std::string> names;
    for (const std::string& name : PluginNames())
        if (RunsBehindRateAdapter(name))
            names.push_back(name);
    return names;
}

// The setting that bypasses the plug-in: its master bypass, else a control named "Bypass".
std::pair<std::string, std::string> BypassOn(const std::string& plugin)
{
    const auto module = LoadPlugin(plugin);
    const Instance instance(module, TypeOf(*module, FourCharCode("tmNR")));
    const auto& controls = instance.Controls();
    auto bypass = std::ranges::find_if(controls, &ControlInfo::masterBypass);
    if (bypass == controls.end())
        bypass = std::ranges::find_if(controls, [](const ControlInfo& c) { return c.LongName() == "Bypass"; });
    EXPECT_NE(bypass, controls.end()) << plugin << " has no bypass";
    return {bypass != controls.end() ? bypass->LongName() : "Bypass", "on"};
}

float Peak(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// The adapter's interpolation overshoots the limit the engines keep at their own rate; the
// processed output stays within it at the host rate too, and so does a bypass the build lists as
// limited. Any other bypass passes a voice above full scale unlimited, as at 44100 and 48000 Hz.
TEST(HighRates, OutputStaysWithinTheLimitAndTheBypassPassesUnlimited)
{
    struct Case {
        std::string plugin;
        std::vector<std::pair<std::string, std::string>> settings;
        bool limited;
    };
    std::vector<Case> cases;
    for (const std::string& plugin : AdaptedPlugins()) {
        cases.push_back({plugin, {}, true});
        cases.push_back({plugin, {BypassOn(plugin)}, LimitsBypass(plugin)});
    }
    ASSERT_FALSE(cases.empty()) << "no plug-in runs behind the rate adapter";
    const std::vector<float> voice = RecordedVoice("Front_Center");
    const float loudest = Peak(voice);
    for (const int factor : {2, 4}) {
        const int rate = 48000 * factor;
        // The voice raised to 1.5 at its peak, above full scale as a float input may be.
        std::vector<float> loud = Upsampled(voice, factor);
        for (float& x : loud)
            x *= 1.5f / loudest;
        for (const Case& c : cases) {
            std::string what = c.plugin + " at " + std::to_string(rate);
            for (const auto& [name, text] : c.settings)
                what += ", " + name + " " + text;
            const std::vector<float> fromVoice = Render(c.plugin, rate, loud, c.settings).first;
            if (!c.limited) {
                EXPECT_GT(Peak(fromVoice), 1.4f) << what;
                continue;
            }
            EXPECT_LE(Peak(fromVoice), kOutputLimit) << what << ", voice";
            EXPECT_LE(Peak(Render(c.plugin, rate, Square(rate), c.settings).first), kOutputLimit) << what << ", square";
        }
    }
}

// A recorded voice, up-sampled without delay, comes back through every bypass behind the rate
// adapter lined up by the latency it reports: summed over alsa-utils' eight voices,
// the error is least at lag 0. The rate adapter's group delay rises with frequency, so the darker voices
// alone would line up as well half a sample earlier at 192000 Hz, the brighter ones at 96000 Hz
// only at lag 0; the sum weighs each voice by its own level.
TEST(HighRates, ReportedLatencyLinesUpRecordedVoices)
{
    const char* const voices[] = {"Front_Center", "Front_Left", "Front_Right", "Rear_Center",
                                  "Rear_Left",    "Rear_Right", "Side_Left",   "Side_Right"};
    constexpr std::size_t kLags = 2;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> cases;
    for (const std::string& plugin : AdaptedPlugins())
        cases.push_back({plugin, {BypassOn(plugin)}});
    ASSERT_FALSE(cases.empty()) << "no plug-in runs behind the rate adapter";
    for (const int factor : {2, 4}) {
        const int rate = 48000 * factor;
        // Per case, the error relative to the voice's energy, summed over the voices; entry k is
        // lag k - kLags.
        std::vector<std::vector<double>> error(cases.size(), std::vector<double>(2 * kLags + 1));
        for (const char* name : voices) {
            const std::vector<float> voice = Upsampled(RecordedVoice(name), factor);
            for (std::size_t c = 0; c < cases.size(); ++c) {
                const auto [out, latency] = Render(cases[c].first, rate, voice, cases[c].second);
                const auto delay = static_cast<std::size_t>(latency);
                const auto first = static_cast<std::size_t>(rate / 10);
                ASSERT_GT(voice.size(), delay + 2 * first) << name;
                double energy = 0.0;
                std::vector<double> sums(2 * kLags + 1);
                for (std::size_t i = first; i + delay + first < voice.size(); ++i) {
                    const auto x = static_cast<double>(voice[i]);
                    energy += x * x;
                    for (std::size_t k = 0; k <= 2 * kLags; ++k) {
                        const double e = static_cast<double>(out[i + delay + k - kLags]) - x;
                        sums[k] += e * e;
                    }
                }
                for (std::size_t k = 0; k <= 2 * kLags; ++k)
                    error[c][k] += sums[k] / energy;
            }
        }
        for (std::size_t c = 0; c < cases.size(); ++c) {
            for (std::size_t k = 0; k <= 2 * kLags; ++k) {
                if (k != kLags) {
                    EXPECT_LT(error[c][kLags], error[c][k])
                        << cases[c].first << " at " << rate << ": lag "
                        << static_cast<int>(k) - static_cast<int>(kLags) << " matches better";
                }
            }
        }
    }
}

// SORVA reports no latency, so its bypass must give the input back in time at every rate: above
// 50000 Hz it passes around the adapter's cascades, limited as at the engine's rate, bit for bit.
// Switched on mid-stream, the first bypassed sample is the input's; switched off, the ensemble
// starts again from the cleared engine (silence until its first voice reaches the new input),
// with nothing left in the cascades from before the bypass.
TEST(HighRates, SorvaBypassGivesTheInputBackInTime)
{
    constexpr int kBlock = 512;
    for (const int rate : {88200, 96000, 176400, 192000}) {
        const std::string what = "sorva at " + std::to_string(rate);
        // A vowel that meets the limit, with noise up to the top of the band.
        const int length = 120 * kBlock;
        std::vector<float> input = Voices(1, rate, length)[0];
        std::minstd_rand noise(static_cast<unsigned>(rate));
        std::uniform_real_distribution<float> spread(-0.05f, 0.05f);
        for (float& x : input)
            x = 3.0f * x + spread(noise);
        std::vector<float> limited(input);
        for (float& x : limited)
            x = std::clamp(x, -kOutputLimit, kOutputLimit);
        ASSERT_NE(input, limited) << what;

        EXPECT_EQ(Render("sorva", rate, input, {{"Master Bypass", "on"}}).first, limited) << what;

        // Mono in, stereo out: processed, bypassed from block 40, processed again from block 80.
        const auto module = LoadPlugin("sorva");
        Instance instance(module, TypeOf(*module, FourCharCode("MSRT")));
        instance.SetSampleRate(rate);
        const auto bypass = std::find_if(instance.Controls().begin(), instance.Controls().end(),
                                         [](const ControlInfo& c) { return c.masterBypass; });
        ASSERT_NE(bypass, instance.Controls().end());
        std::vector<float> left(input.size()), right(input.size());
        for (int block = 0; block < 120; ++block) {
            if (block == 40 || block == 80)
                instance.SetValueFromText(bypass->index, block == 40 ? "on" : "off");
            const std::size_t start = static_cast<std::size_t>(block) * kBlock;
            const float* inputs[1] = {input.data() + start};
            float* outputs[2] = {left.data() + start, right.data() + start};
            ASSERT_EQ(instance.RenderRealTime(inputs, outputs, kBlock), 0) << what;
        }
        const auto part = [](const std::vector<float>& x, int from, int to) {
            return std::vector<float>(x.begin() + from, x.begin() + to);
        };
        EXPECT_EQ(part(left, 40 * kBlock, 80 * kBlock), part(limited, 40 * kBlock, 80 * kBlock)) << what;
        EXPECT_EQ(part(right, 40 * kBlock, 80 * kBlock), part(limited, 40 * kBlock, 80 * kBlock)) << what;
        // The nearest voice reads 17 + 35 internal samples behind the newest after a reset.
        const int silent = 40 * (rate / 48000);
        for (const auto* channel : {&left, &right}) {
            EXPECT_EQ(Peak(part(*channel, 80 * kBlock, 80 * kBlock + silent)), 0.0f) << what;
            EXPECT_GT(Peak(part(*channel, 80 * kBlock, 120 * kBlock)), 0.1f) << what;
        }
    }
}

} // namespace
