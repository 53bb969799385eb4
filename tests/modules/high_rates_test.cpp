// The voice plug-ins above 50000 Hz, where the rate adapter runs their engines at half or a quarter
// of the host rate: the output limit holds at the host rate, and the bypass passes unlimited where
// it does at the engine's rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host/audio_file.h"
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
    const auto length = static_cast<std::ptrdiff_t>(in.size());
    std::vector<float> out(in.size() * static_cast<std::size_t>(factor));
    for (std::size_t m = 0; m < out.size(); ++m) {
        const double t = static_cast<double>(m) / factor;
        const auto centre = static_cast<std::ptrdiff_t>(m) / factor;
        double sum = 0.0;
        for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(centre - kReach + 1, 0);
             k <= std::min(centre + kReach, length - 1); ++k) {
            const double u = t - static_cast<double>(k);
            const double sinc = u == 0.0 ? 1.0 : std::sin(2.0 * pi * kCutoff * u) / (2.0 * pi * kCutoff * u);
            const double w = 0.42 + 0.5 * std::cos(pi * u / kReach) + 0.08 * std::cos(2.0 * pi * u / kReach);
            sum += static_cast<double>(in[static_cast<std::size_t>(k)]) * 2.0 * kCutoff * sinc * w;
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

float Peak(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// The adapter's interpolation overshoots the limit the engines keep at their own rate; the
// processed output stays within it at the host rate too, and so does SORVA's bypass. LARYNE's and
// BIV's bypass passes a voice above full scale unlimited, as at 44100 and 48000 Hz.
TEST(HighRates, OutputStaysWithinTheLimitAndTheBypassPassesUnlimited)
{
    struct Case {
        std::string plugin;
        std::vector<std::pair<std::string, std::string>> settings;
        bool limited;
    };
    const std::vector<Case> cases = {
        {"laryne", {{"Gain", "24"}}, true},
        {"biv", {}, true},
        {"sorva", {}, true},
        {"sorva", {{"Master Bypass", "on"}}, true},
        {"laryne", {{"Bypass", "on"}}, false},
        {"biv", {{"Master Bypass", "on"}}, false},
    };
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

} // namespace
