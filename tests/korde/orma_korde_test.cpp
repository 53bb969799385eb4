// KORDE through the host program: value texts and text entry, no latency, the master bypass, a
// sine through the default setting and at full Impact, the output meter, and the editor's meters
// after playing.

#include "tests/e2e/orma_run.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "platform/toolbox/resources.h"

namespace {

constexpr int kRate = 44100;

std::vector<std::string> Quoted(const std::string& text, const std::string& key)
{
    std::vector<std::string> found;
    for (const auto& line : Lines(text)) {
        const auto at = line.find(key + " \"");
        if (at == std::string::npos)
            continue;
        const auto start = at + key.size() + 2;
        found.push_back(line.substr(start, line.find('"', start) - start));
    }
    return found;
}

// A sine of 441 Hz (100 samples a period) at `dBFS`.
std::vector<float> Sine(double dBFS, int length)
{
    std::vector<float> s(static_cast<std::size_t>(length));
    const double amplitude = std::pow(10.0, dBFS / 20.0);
    for (int n = 0; n < length; ++n)
        s[static_cast<std::size_t>(n)] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * n / 100.0));
    return s;
}

// The amplitude of harmonic k of 441 Hz over whole periods of x[begin, end).
double Harmonic(const std::vector<float>& x, int begin, int end, int k)
{
    std::complex<double> sum = 0.0;
    for (int n = begin; n < end; ++n)
        sum += static_cast<double>(x[static_cast<std::size_t>(n)]) *
               std::polar(1.0, -2.0 * std::numbers::pi * k * n / 100.0);
    return 2.0 * std::abs(sum) / (end - begin);
}

double DB(double x)
{
    return 20.0 * std::log10(x);
}

TEST(OrmaKorde, InfoShowsDefaultsAndNoLatency)
{
    TemporaryFolder folder;
    for (const char* rate : {"44100", "48000", "96000", "192000"}) {
        const auto info = RunOrma(folder.Path(), {"info", "korde", "--type", "tmNR", "--rate", rate});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("latency: 0 samples"), std::string::npos) << info.out;
        EXPECT_EQ(Quoted(info.out, "default"), (std::vector<std::string>{"0.0", "0", "-3.0", "Off"}));
    }
}

// Through the host, a value is a number, with or without the control's unit (dB, %), within its
// range unless --clamp takes the nearest end (the plug-in's own entry: plugin_test).
TEST(OrmaKorde, TextEntry)
{
    TemporaryFolder folder;
    struct Case {
        const char* set;
        bool clamp;
        std::size_t index;
        const char* shown;
    };
    for (const Case& c : {Case{"Impact=50", false, 1, "50"}, Case{"Impact=100", false, 1, "100"},
                          Case{"Impact=40 %", false, 1, "40"}, Case{"Gain=12.5", false, 0, "12.5"},
                          Case{"Gain=6dB", false, 0, "6.0"}, Case{"Ceiling=-6 dB", false, 2, "-6.0"},
                          Case{"Ceiling=-40", true, 2, "-30.0"}}) {
        std::vector<std::string> arguments = {"info", "korde", "--set", c.set};
        if (c.clamp)
            arguments.push_back("--clamp");
        const auto info = RunOrma(folder.Path(), arguments);
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(Quoted(info.out, "now").at(c.index), c.shown) << c.set;
    }
}

TEST(OrmaKorde, MasterBypassPassesTheInputUnlimited)
{
    TemporaryFolder folder;
    std::vector<float> input = Tones(10000, 1, 0.5)[0];
    input[3000] = 1.5f;
    WriteAudio(folder / "in.wav", Planar{input}, kRate);
    const auto render = RunOrma(folder.Path(), {"render", "korde", "in.wav", "-o", "out.wav", "--realtime", "--no-align",
                                                "--set", "Master Bypass=on"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples.at(0), input);
}

// A sine at -6 dBFS, then at -26 dBFS: the output stays finite and limited, and the output meter
// follows the output's peaks tick by tick. At Impact 0 the drive is the gain throughout and the
// saturator adds odd harmonics only; at Impact 100 the drive swells between the peaks.
TEST(OrmaKorde, SineThroughTheDefaultAndFullImpact)
{
    TemporaryFolder folder;
    std::vector<float> input = Sine(-6.0, kRate);
    const std::vector<float> soft = Sine(-26.0, kRate);
    input.insert(input.end(), soft.begin(), soft.end());
    WriteAudio(folder / "sine.wav", Planar{input}, kRate);

    for (const char* impact : {"0", "100"}) {
        SCOPED_TRACE(std::string("Impact ") + impact);
        const auto render = RunOrma(folder.Path(), {"render", "korde", "sine.wav", "-o", "out.wav", "--force",
                                                    "--set", std::string("Impact=") + impact, "--meters", "meters.csv"});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const std::vector<float> out = ReadAudio(folder / "out.wav").samples.at(0);
        ASSERT_EQ(out.size(), input.size());
        double peak = 0.0;
        for (const float y : out) {
            ASSERT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
        }
        EXPECT_LE(peak, 0.99999);

        // 220 periods of the steady second half-second of the loud part.
        const double fundamental = Harmonic(out, kRate / 2, kRate / 2 + 22000, 1);
        double distortion = 0.0;
        std::printf("Impact %3s: -6 dBFS in, peak %.2f dBFS, fundamental %.2f dBFS; harmonics 2..7 (dB below the "
                    "fundamental):",
                    impact, DB(peak), DB(fundamental));
        for (int k = 2; k <= 7; ++k) {
            const double h = Harmonic(out, kRate / 2, kRate / 2 + 22000, k);
            distortion += h * h;
            std::printf(" %.1f", DB(h / fundamental));
        }
        std::printf("; THD %.2f %%\n", 100.0 * std::sqrt(distortion) / fundamental);
        if (std::string(impact) == "0") {
            // The plain saturator: 0.708 atan(0.501 sin), no even harmonics.
            EXPECT_NEAR(peak, std::pow(10.0, -3.0 / 20.0) * std::atan(std::pow(10.0, -6.0 / 20.0)), 1e-4);
            EXPECT_LT(Harmonic(out, kRate / 2, kRate / 2 + 22000, 2) / fundamental, 1e-4);
        }

        // The output meter against the output's own peak over each refresh interval.
        std::ifstream csv(folder / "meters.csv");
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "seconds,\"Input\",\"Input clip\",\"Output\",\"Output clip\"");
        int compared = 0;
        while (std::getline(csv, line)) {
            double seconds = 0.0, inputValue = 0.0, outputValue = 0.0;
            int inputClip = 0, outputClip = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%d,%lf,%d", &seconds, &inputValue, &inputClip, &outputValue,
                                  &outputClip),
                      5);
            const int end = static_cast<int>(std::lround(seconds * kRate));
            const int begin = end - kRate / 30;
            if (begin < kRate / 10 || std::abs(end - kRate) < kRate / 10 || end > static_cast<int>(out.size()))
                continue;
            double windowPeak = 0.0;
            for (int n = begin; n < end; ++n)
                windowPeak = std::max(windowPeak, std::fabs(static_cast<double>(out[static_cast<std::size_t>(n)])));
            EXPECT_NEAR(outputValue, 1.0 + DB(windowPeak) / 60.0, 0.01) << "at " << seconds << " s";
            ++compared;
        }
        EXPECT_GT(compared, 80);
    }
}

// Below the saturator's bend the output is the input scaled by the Ceiling: 3 dB lower at the
// default, as loud at 0 dB.
TEST(OrmaKorde, TheCeilingScalesTheOutputAtEveryLevel)
{
    TemporaryFolder folder;
    WriteAudio(folder / "quiet.wav", Planar{Sine(-40.0, kRate)}, kRate);
    for (const auto& [ceiling, expected] : {std::pair{"-3", -3.0}, std::pair{"0", 0.0}, std::pair{"-12", -12.0}}) {
        const auto render = RunOrma(folder.Path(), {"render", "korde", "quiet.wav", "-o", "out.wav", "-f", "--float",
                                                    "--set", std::string("Ceiling=") + ceiling});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const std::vector<float> out = ReadAudio(folder / "out.wav").samples.at(0);
        EXPECT_NEAR(DB(Harmonic(out, kRate / 10, kRate / 10 + 22000, 1)), -40.0 + expected, 0.02) << ceiling;
    }
}

// The editor after a -6 dBFS sine: the input meter at 0.9 of its scale, the output meter at the
// output's lower level.
TEST(OrmaKorde, EditorShowsTheMetersWhereTheAudioLeftThem)
{
    TemporaryFolder folder;
    WriteAudio(folder / "sine.wav", Planar{Sine(-6.0, kRate / 2)}, kRate);
    const auto played = RunOrma(folder.Path(), {"editor", "korde", "played.png", "--input", "sine.wav"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto image = ReadRgbaPng((folder / "played.png").string());
    ASSERT_TRUE(image);
    const auto lit = [&](int left, int picture) {
        const std::uint8_t grey = static_cast<std::uint8_t>(TbPlaceholderFill(picture).red >> 8);
        return CountColour(*image, left, 100, left + 29, 312, grey, grey, grey);
    };
    const int input = lit(63, 10012);
    const int output = lit(386, 10014);
    std::printf("lit meter pixels of 29 x 212: input %d, output %d\n", input, output);
    // Level 95 of 106 is 190 of 212 rows; the placeholder's outline takes a column either side.
    EXPECT_NEAR(input, 190 * 27, 2 * 29);
    EXPECT_LT(output, input);
    EXPECT_GT(output, 150 * 27);
}

} // namespace
