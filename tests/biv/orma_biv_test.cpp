// BIV through the host program: the renders of all five effect types, the channels of the
// mono-in, stereo-out type as its pans say, the note `info` gives on the dry voice, the double as
// another take of the voice, and the editor of a mono and a stereo type.

#include "tests/e2e/orma_run.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/toolbox/png/png_file.h"
#include "tests/support/stereo_types_note.h"
#include "tests/support/test_signals.h"

namespace {

constexpr int kRate = 48000;

// A sung phrase: a vowel whose pitch glides from 180 to 240 Hz and back, one and a half seconds.
std::vector<float> Phrase()
{
    std::vector<float> up = laryne_test::SawtoothGlide(kRate / 180.0, kRate / 240.0, kRate * 3 / 4, 0.4);
    const std::vector<float> down = laryne_test::SawtoothGlide(kRate / 240.0, kRate / 180.0, kRate * 3 / 4, 0.4);
    up.insert(up.end(), down.begin(), down.end());
    // The formants of a vowel.
    biQuad_Filter formants[2] = {laryne_test::Formant(700.0, 110.0, kRate), laryne_test::Formant(1220.0, 120.0, kRate)};
    for (float& x : up) {
        double y = static_cast<double>(x);
        for (auto& formant : formants)
            y = formant.Process(y);
        x = static_cast<float>(0.5 * y);
    }
    return up;
}

Audio Render(const TemporaryFolder& folder, const std::vector<std::string>& options, const char* input = "voice.wav")
{
    std::vector<std::string> arguments{"render", "biv", input, "-o", "out.wav", "-f", "--float"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto run = RunOrma(folder.Path(), arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadAudio(folder / "out.wav");
}

double Energy(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * static_cast<double>(v);
    return sum;
}

// The stereo types read the left input only: the right one, voice or silence, changes nothing.
TEST(OrmaBiv, StereoTypesReadTheLeftInputOnly)
{
    TemporaryFolder folder;
    const std::vector<float> voice = Phrase();
    WriteAudio(folder / "two.wav", Planar{voice, laryne_test::Vowel(kRate / 200.0, static_cast<int>(voice.size()), kRate)},
               kRate);
    WriteAudio(folder / "left.wav", Planar{voice, std::vector<float>(voice.size())}, kRate);
    for (const char* type : {"StAS", "StRT"}) {
        const Audio both = Render(folder, {"--type", type}, "two.wav");
        EXPECT_EQ(both.samples, Render(folder, {"--type", type}, "left.wav").samples) << type;
    }
}

TEST(OrmaBiv, TheStereoTypesSayTheyReadTheLeftInputOnly)
{
    ExpectTheStereoTypesSayTheyReadTheLeftInputOnly("biv", Phrase(), kRate);
}

// Every type renders a file of the input's length with its own channel count.
TEST(OrmaBiv, EveryTypeRendersTheInputsLength)
{
    TemporaryFolder folder;
    const std::vector<float> voice = Phrase();
    WriteAudio(folder / "voice.wav", Planar{voice}, kRate);
    WriteAudio(folder / "stereo.wav", Planar{voice, laryne_test::WhiteNoise(static_cast<int>(voice.size()), 0.2)}, kRate);
    struct Case {
        const char* type;
        const char* input;
        std::size_t channels;
    };
    for (const Case c : {Case{"tmAS", "voice.wav", 1}, Case{"StAS", "stereo.wav", 2}, Case{"tmNR", "voice.wav", 1},
                         Case{"StRT", "stereo.wav", 2}, Case{"MSRT", "voice.wav", 2}}) {
        SCOPED_TRACE(c.type);
        const Audio out = Render(folder, {"--type", c.type}, c.input);
        ASSERT_EQ(out.samples.size(), c.channels);
        for (const auto& channel : out.samples) {
            ASSERT_EQ(channel.size(), voice.size());
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(),
                                    [](float x) { return std::isfinite(x) && std::fabs(x) < 1.0f; }));
            EXPECT_GT(Energy(channel), 0.05 * Energy(voice));
        }
    }
}

// 'MSRT' at its default pans: the dry voice on the left only, the double on the right only. Each
// level moves its own channel; swapped pans swap the channels.
TEST(OrmaBiv, MonoInStereoOutChannelsFollowThePans)
{
    TemporaryFolder folder;
    const std::vector<float> voice = Phrase();
    WriteAudio(folder / "voice.wav", Planar{voice}, kRate);
    const Audio plain = Render(folder, {"--type", "MSRT"});
    ASSERT_EQ(plain.samples.size(), 2u);
    ASSERT_EQ(plain.samples[0].size(), voice.size());
    const std::vector<float>& dry = plain.samples[0];
    const std::vector<float>& twin = plain.samples[1];

    const Audio quietDry = Render(folder, {"--type", "MSRT", "--set", "Original level=-50"});
    EXPECT_EQ(quietDry.samples[1], twin) << "the dry voice's level leaves the right channel alone";
    EXPECT_NEAR(Energy(quietDry.samples[0]) / Energy(dry), 1e-5, 1e-7);

    const Audio quietTwin = Render(folder, {"--type", "MSRT", "--set", "Double level=-50"});
    EXPECT_EQ(quietTwin.samples[0], dry) << "the double's level leaves the left channel alone";
    EXPECT_NEAR(Energy(quietTwin.samples[1]) / Energy(twin), 1e-5, 1e-7);

    const Audio swapped = Render(folder, {"--type", "MSRT", "--set", "Input pan=100", "--set", "Output pan=-100"});
    EXPECT_EQ(swapped.samples[0], twin);
    EXPECT_EQ(swapped.samples[1], dry);

    // The dry voice is the input, moved by whole periods towards half the timing depth (5 ms):
    // window by window it matches the input at one lag of 0 to 10 ms.
    const std::size_t window = kRate / 20;
    int matched = 0;
    int windows = 0;
    for (std::size_t start = kRate / 20; start + window < voice.size(); start += window) {
        double best = 0.0;
        for (std::size_t lag = 0; lag <= kRate / 100; ++lag) {
            double signal = 0.0;
            double error = 0.0;
            for (std::size_t i = start; i < start + window; ++i) {
                const auto reference = static_cast<double>(voice[i - lag]);
                signal += reference * reference;
                error += std::pow(static_cast<double>(dry[i]) - reference, 2.0);
            }
            best = std::max(best, 10.0 * std::log10(signal / error));
        }
        ++windows;
        matched += best > 60.0;
    }
    // A window in which the offset moves matches at neither lag.
    EXPECT_GE(matched, windows - 4) << "the left channel is the dry voice";
}

// The offset above is not in the latency BIV reports, so `info` tells it beside the latency;
// a plug-in whose output keeps to its latency gets no such note.
TEST(OrmaBiv, InfoTellsThatTheDryVoiceTrailsTheLatency)
{
    TemporaryFolder folder;
    const auto biv = Lines(RunOrma(folder.Path(), {"info", "biv"}).out);
    const auto latency = std::ranges::find_if(biv, [](const std::string& line) { return line.starts_with("latency:"); });
    ASSERT_NE(latency, biv.end());
    ASSERT_NE(latency + 1, biv.end());
    EXPECT_TRUE(latency[1].starts_with("note: the dry voice trails the latency by whole pitch periods")) << latency[1];
    const std::string laryne = RunOrma(folder.Path(), {"info", "laryne"}).out;
    EXPECT_EQ(laryne.find("note:"), std::string::npos) << laryne;
}

// The double sings the same phrase, later by an amount that moves and a little out of tune with
// the dry voice: window by window it matches the dry voice closely at some lag, the lag wanders,
// and at no single lag is the double a copy.
TEST(OrmaBiv, TheDoubleIsAnotherTake)
{
    TemporaryFolder folder;
    const std::vector<float> voice = Phrase();
    WriteAudio(folder / "voice.wav", Planar{voice}, kRate);
    const Audio out = Render(folder, {"--type", "MSRT", "--set", "Pitch variation=100", "--set", "Timing variation=40"});
    const std::vector<float>& dry = out.samples[0];
    const std::vector<float>& twin = out.samples[1];
    // The best normalised correlation of twin[i + lag] with dry[i] over [start, end), and its lag.
    auto match = [&](std::size_t start, std::size_t end, std::size_t step, double& correlation, double& ratio) {
        std::size_t bestLag = 0;
        correlation = -1.0;
        ratio = -100.0;
        for (std::size_t lag = 0; lag <= kRate / 12; lag += step) {
            double xy = 0.0, xx = 0.0, yy = 0.0, error = 0.0;
            for (std::size_t i = start; i < end && i + lag < twin.size(); ++i) {
                const auto x = static_cast<double>(dry[i]);
                const auto y = static_cast<double>(twin[i + lag]);
                xy += x * y;
                xx += x * x;
                yy += y * y;
                error += (y - x) * (y - x);
            }
            if (xy / std::sqrt(xx * yy) > correlation) {
                correlation = xy / std::sqrt(xx * yy);
                bestLag = lag;
            }
            ratio = std::max(ratio, 10.0 * std::log10(xx / error));
        }
        return bestLag;
    };
    std::vector<double> correlations;
    std::vector<std::size_t> lags;
    for (std::size_t start = kRate / 4; start + kRate / 4 < voice.size(); start += kRate / 20) {
        double correlation = 0.0;
        double ratio = 0.0;
        lags.push_back(match(start, start + kRate / 25, 1, correlation, ratio));
        correlations.push_back(correlation);
    }
    std::sort(correlations.begin(), correlations.end());
    EXPECT_GT(correlations[correlations.size() / 2], 0.9) << "the same voice";
    const auto [fewest, most] = std::minmax_element(lags.begin(), lags.end());
    EXPECT_GT(*most - *fewest, static_cast<std::size_t>(kRate / 200)) << "a delay that moves by more than 5 ms";
    double correlation = 0.0;
    double ratio = 0.0;
    match(kRate / 4, voice.size(), 4, correlation, ratio);
    EXPECT_LT(ratio, 10.0) << "no delayed copy";
}

// The editor of a mono-output type has no pan sliders in its window and "n/a" in their boxes;
// everything else looks as on a stereo-output type.
TEST(OrmaBiv, EditorHidesThePansOnMonoOutput)
{
    TemporaryFolder folder;
    ASSERT_EQ(RunOrma(folder.Path(), {"editor", "biv", "stereo.png", "--type", "MSRT"}).exitCode, 0);
    ASSERT_EQ(RunOrma(folder.Path(), {"editor", "biv", "mono.png", "--type", "tmNR"}).exitCode, 0);
    const auto stereo = ReadRgbaPng((folder / "stereo.png").string());
    const auto mono = ReadRgbaPng((folder / "mono.png").string());
    ASSERT_TRUE(stereo && mono);
    ASSERT_EQ(stereo->width, 557);
    ASSERT_EQ(stereo->height, 439);
    ASSERT_EQ(mono->width, 557);
    // Pixels that differ, inside and outside the strip of the pan sliders and their boxes.
    int inStrip = 0;
    int elsewhere = 0;
    std::vector<std::uint8_t> sliderRow;
    for (int y = 0; y < 439; ++y)
        for (int x = 0; x < 557; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 557 + static_cast<std::size_t>(x)) * 4;
            const bool differs = !std::equal(&stereo->pixels[at], &stereo->pixels[at] + 4, &mono->pixels[at]);
            const bool strip = y >= 359 && y < 392 && x >= 339 && x < 522;
            (strip ? inStrip : elsewhere) += differs;
        }
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(inStrip, 500);
    // Where the stereo editor draws the pan sliders, the mono editor shows the background.
    const std::size_t track = (static_cast<std::size_t>(366) * 557 + 380) * 4;
    const std::size_t background = (static_cast<std::size_t>(340) * 557 + 300) * 4;
    EXPECT_TRUE(std::equal(&mono->pixels[track], &mono->pixels[track] + 4, &mono->pixels[background]));
    EXPECT_FALSE(std::equal(&stereo->pixels[track], &stereo->pixels[track] + 4, &stereo->pixels[background]));
}

} // namespace
