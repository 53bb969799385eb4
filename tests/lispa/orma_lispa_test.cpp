// LISPA through the host program: value texts and text entry, latency, the master bypass, the
// de-essing of sibilant speech with its meter, and the editor's meter after playing.

#include "tests/e2e/orma_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/toolbox/resources.h"
#include "tests/support/sibilance_signal.h"

namespace {

// The quoted text after `key` on every line that has it.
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

struct MeterTick {
    double seconds;
    double value;
};

std::vector<MeterTick> ReadMeterCsv(const std::filesystem::path& path)
{
    std::vector<MeterTick> ticks;
    std::ifstream file(path);
    std::string line;
    std::getline(file, line); // the header
    while (std::getline(file, line)) {
        MeterTick tick{};
        int clip = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf,%d", &tick.seconds, &tick.value, &clip) == 3)
            ticks.push_back(tick);
    }
    return ticks;
}

double EnergyRatioDB(const std::vector<float>& out, const std::vector<float>& in, int begin, int end)
{
    double o = 0.0;
    double i = 0.0;
    for (int n = begin; n < end; ++n) {
        o += std::pow(static_cast<double>(out[static_cast<std::size_t>(n)]), 2.0);
        i += std::pow(static_cast<double>(in[static_cast<std::size_t>(n)]), 2.0);
    }
    return 10.0 * std::log10(o / i);
}

TEST(OrmaLispa, InfoShowsDefaultsAndLatency)
{
    TemporaryFolder folder;
    for (const auto& [rate, latency] : {std::pair{"44100", "882"}, std::pair{"48000", "960"},
                                        std::pair{"192000", "1999"}}) {
        const auto info = RunOrma(folder.Path(), {"info", "lispa", "--type", "tmNR", "--rate", rate});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("latency: " + std::string(latency) + " samples"), std::string::npos) << info.out;
        EXPECT_EQ(Quoted(info.out, "default"),
                  (std::vector<std::string>{"-48", "8000", "2.4:1", "10", "20", "Off"}));
    }
    // The high-pass must lie below half the host rate.
    EXPECT_NE(RunOrma(folder.Path(), {"info", "lispa"}).out.find("\nrates: 16001..192000 Hz\n"), std::string::npos);
    EXPECT_NE(RunOrma(folder.Path(), {"info", "lispa", "--set", "HPF=3900"}).out.find("\nrates: 8000..192000 Hz\n"),
              std::string::npos);
    // Ranges smallest first in the units the texts show, whichever end of the control values shows
    // the largest.
    const auto text = RunOrma(folder.Path(), {"info", "lispa"});
    EXPECT_NE(text.out.find("HighPass Freq | HiPas | HPF\n      continuous, unit Hz, in steps of 1, \"100\" .. \"15000\", "
                            "default \"8000\", now \"8000\""),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("continuous, unit :1, in steps of 0.1 to 1, \"1.0:1\" .. \"99:1\""), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("continuous, unit ms, in steps of 1, \"3\" .. \"200\""), std::string::npos) << text.out;
    const auto json = RunOrma(folder.Path(), {"info", "lispa", "--json"});
    EXPECT_NE(json.out.find("\"unit\": \"Hz\", \"minimum\": 100, \"maximum\": 15000, \"range\": [\"100\", \"15000\"], "
                            "\"default\": \"8000\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"unit\": \"dB\", \"minimum\": -80, \"maximum\": 0, \"range\": [\"-80\", \"0\"]"),
              std::string::npos)
        << json.out;
}

// Through the host, a value is a number, with or without the control's unit (dB, Hz or kHz, ms,
// :1), within its range unless --clamp takes the nearest end (the plug-in's own entry of "-12.7"
// and the like: plugin_test).
TEST(OrmaLispa, TextEntry)
{
    TemporaryFolder folder;
    struct Case {
        const char* set;
        bool clamp;
        std::size_t index;
        const char* shown;
    };
    for (const Case& c : {Case{"Threshold=-12", false, 0, "-12"}, Case{"Threshold=12", true, 0, "0"},
                          Case{"Threshold=-20 dB", false, 0, "-20"}, Case{"Compression=4", false, 2, "4.0:1"},
                          Case{"Compression=4 : 1", false, 2, "4.0:1"}, Case{"Compression=0.5", true, 2, "1.0:1"},
                          Case{"HighPass Freq=20000", true, 1, "15000"}, Case{"HighPass Freq=6500Hz", false, 1, "6500"},
                          Case{"HighPass Freq=6.5 kHz", false, 1, "6500"}, Case{"HPF=6.5k", false, 1, "6500"},
                          Case{"Attack=5 ms", false, 3, "5"}, Case{"Release=40MS", false, 4, "40"}}) {
        std::vector<std::string> arguments = {"info", "lispa", "--set", c.set};
        if (c.clamp)
            arguments.push_back("--clamp");
        const auto info = RunOrma(folder.Path(), arguments);
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(Quoted(info.out, "now").at(c.index), c.shown) << c.set;
    }
    // Between two steps: the nearest, with a note.
    const auto fraction = RunOrma(folder.Path(), {"info", "lispa", "--set", "Threshold=-12.7"});
    EXPECT_EQ(fraction.exitCode, 0);
    EXPECT_EQ(Quoted(fraction.out, "now").at(0), "-13");
    EXPECT_EQ(fraction.err, "note: lispa: Threshold (sld1): -12.7 set to -13 dB, the nearest value it holds\n");
}

// In real time the master bypass delays the input by the latency, unlimited: raw, the input comes
// out 882 samples later; lined up, it comes out as it went in.
TEST(OrmaLispa, MasterBypassDelaysByTheLatency)
{
    TemporaryFolder folder;
    std::vector<float> input = Tones(20000, 1, 0.5)[0];
    input[5000] = 1.5f;
    input[5001] = -1.25f;
    WriteAudio(folder / "in.wav", Planar{input}, 44100);
    for (const bool aligned : {false, true}) {
        std::vector<std::string> arguments{"render", "lispa", "in.wav", "-o", "out.wav", "--force", "--realtime",
                                           "--set", "Master Bypass=on"};
        if (!aligned)
            arguments.push_back("--no-align");
        const auto render = RunOrma(folder.Path(), arguments);
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const Audio out = ReadAudio(folder / "out.wav");
        const int delay = aligned ? 0 : 882;
        double largest = 0.0;
        for (int n = delay; n < 20000; ++n)
            largest = std::max(largest, std::fabs(static_cast<double>(out.samples[0][static_cast<std::size_t>(n)]) -
                                                  static_cast<double>(input[static_cast<std::size_t>(n - delay)])));
        EXPECT_LT(largest, 1e-9) << (aligned ? "aligned" : "raw");
        EXPECT_EQ(out.samples[0][static_cast<std::size_t>(5000 + delay)], 1.5f);
    }
}

// Sibilant speech through the default setting: the bursts come down, the vowel between them
// passes unchanged (within the dither), and the meter shows the reduction while the bursts play.
TEST(OrmaLispa, DeEssesSibilantSpeech)
{
    TemporaryFolder folder;
    constexpr int kRate = 44100;
    constexpr int kDelay = 882;
    const lispa_test::SibilantSpeech speech = lispa_test::MakeSibilantSpeech(kRate);
    WriteAudio(folder / "speech.wav", Planar{speech.samples}, kRate);
    const auto render =
        RunOrma(folder.Path(), {"render", "lispa", "speech.wav", "-o", "out.wav", "--meters", "meters.csv"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const std::vector<float> out = ReadAudio(folder / "out.wav").samples.at(0);
    ASSERT_EQ(out.size(), speech.samples.size());
    const std::vector<MeterTick> ticks = ReadMeterCsv(folder / "meters.csv");
    ASSERT_FALSE(ticks.empty());

    double weakestBurst = -1000.0;
    double strongestQuiet = 0.0;
    double largestQuietDifference = 0.0;
    for (std::size_t b = 0; b < speech.bursts.size(); ++b) {
        const lispa_test::Span burst = speech.bursts[b];
        const int margin = kRate / 100;
        weakestBurst = std::max(weakestBurst, EnergyRatioDB(out, speech.samples, burst.begin + margin, burst.end - margin));
        const int quiet = burst.end + kRate * 15 / 100;
        const int next = b + 1 < speech.bursts.size() ? speech.bursts[b + 1].begin : static_cast<int>(out.size()) - kDelay;
        const int quietEnd = next - kRate / 20;
        strongestQuiet = std::min(strongestQuiet, EnergyRatioDB(out, speech.samples, quiet, quietEnd));
        for (int n = quiet; n < quietEnd; ++n)
            largestQuietDifference =
                std::max(largestQuietDifference, std::fabs(static_cast<double>(out[static_cast<std::size_t>(n)]) -
                                                           static_cast<double>(speech.samples[static_cast<std::size_t>(n)])));

        // The meter's ticks count the render from its start: the output plays a burst from
        // `delay` samples after its input, and the reduction holds until the release has passed.
        double lowest = 1.0;
        double quietLowest = 1.0;
        for (const MeterTick& tick : ticks) {
            const double sample = tick.seconds * kRate;
            if (sample >= burst.begin + kDelay + margin && sample <= burst.end)
                lowest = std::min(lowest, tick.value);
            if (sample >= quiet + kDelay && sample <= quietEnd)
                quietLowest = std::min(quietLowest, tick.value);
        }
        EXPECT_LT(lowest, 0.67) << "burst " << b << ": 10 dB or more on the meter";
        EXPECT_EQ(quietLowest, 1.0) << "after burst " << b << ": no reduction on the meter";
    }
    std::printf("gain reduction over the bursts: %.1f dB at the least; between them: %.3f dB at the most; "
                "largest difference from the input between them: %.2g\n",
                weakestBurst, strongestQuiet, largestQuietDifference);
    EXPECT_LT(weakestBurst, -10.0);
    EXPECT_GT(strongestQuiet, -0.01);
    EXPECT_LT(largestQuietDifference, 1e-9);
}

// The editor after playing: the meter stands at the reduction the burst left. A newly built editor
// shows level 0 until a refresh.
TEST(OrmaLispa, EditorShowsTheMeterWhereTheAudioLeftIt)
{
    TemporaryFolder folder;
    constexpr int kRate = 44100;
    lispa_test::SibilantSpeech speech = lispa_test::MakeSibilantSpeech(kRate, 1.0);
    // End in the middle of the burst, its reduction on the meter.
    ASSERT_FALSE(speech.bursts.empty());
    speech.samples.resize(static_cast<std::size_t>(speech.bursts[0].begin + kRate / 10));
    WriteAudio(folder / "speech.wav", Planar{speech.samples}, kRate);
    ASSERT_EQ(RunOrma(folder.Path(), {"editor", "lispa", "quiet.png"}).exitCode, 0);
    const auto played = RunOrma(folder.Path(), {"editor", "lispa", "played.png", "--input", "speech.wav"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto lit = [&](const char* name) {
        const auto image = ReadRgbaPng((folder / name).string());
        const std::uint8_t grey = static_cast<std::uint8_t>(TbPlaceholderFill(10012).red >> 8);
        return image ? CountColour(*image, 62, 100, 91, 312, grey, grey, grey) : -1;
    };
    const int reduced = lit("played.png");
    std::printf("lit meter pixels after the burst: %d of 29 x 212\n", reduced);
    EXPECT_EQ(lit("quiet.png"), 0);
    EXPECT_LT(reduced, 29 * 212 * 3 / 4);
    EXPECT_GT(reduced, 29 * 212 / 4);
}

} // namespace
