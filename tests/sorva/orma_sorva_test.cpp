// SORVA through the host program: a mono voice rendered into a stereo ensemble, and the editor
// of a mono and a stereo type.

#include "tests/e2e/orma_run.h"

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/stereo_types_note.h"
#include "tests/support/test_signals.h"

namespace {

double Rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * static_cast<double>(v);
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// A sung line: a vowel gliding between two pitches, then held.
std::vector<float> SungLine(int rate)
{
    std::vector<float> line = laryne_test::SawtoothGlide(rate / 180.0, rate / 240.0, rate, 0.3);
    const std::vector<float> held = laryne_test::Vowel(rate / 240.0, rate, rate, 0.4);
    line.insert(line.end(), held.begin(), held.end());
    return line;
}

// 32 voices, mono in, stereo out: the input's length in two channels, identical at spread 0 and
// decorrelated at spread 100, at about the input's level (the 1/sqrt(n) gain).
// People type the count of voices. A figure that is both a count and an item's number from 1 is
// the count ("4": 4 voices, not the fourth item); other item numbers still name their items.
TEST(OrmaSorva, VoicesAreSetByTheirCountOrTheirItemNumber)
{
    TemporaryFolder folder;
    for (const auto& [typed, shown] : std::vector<std::pair<std::string, std::string>>{
             {"8", "8 voices"}, {"4", "4 voices"}, {"16", "16 voices"}, {"32", "32 voices"}, {"32 Voices", "32 voices"},
             {"16voices", "16 voices"}, {"1", "4 voices"}, {"2", "8 voices"}, {"3", "16 voices"}}) {
        const auto info = RunOrma(folder.Path(), {"info", "sorva", "--set", "# of Voices=" + typed});
        ASSERT_EQ(info.exitCode, 0) << typed << ": " << info.err;
        EXPECT_NE(info.out.find("4 items: \"4 voices\", \"8 voices\", \"16 voices\", \"32 voices\", default \"8 voices\", "
                                "now \"" + shown + "\""),
                  std::string::npos)
            << typed << "\n" << info.out;
    }
    ExpectErrors(folder, {{{"info", "sorva", "--set", "#Voices=5"}, 2,
                           "sorva: # of Voices (vcnt) takes one of 4 voices, 8 voices, 16 voices or 32 voices (or its "
                           "number from 1 to 4), not \"5\""},
                          {{"info", "sorva", "--set", "#Voices=0"}, 2, "not \"0\""}},
                 Stdout::kEmpty);
}

TEST(OrmaSorva, MonoToStereoEnsembleOfTheInputsLength)
{
    TemporaryFolder folder;
    const int rate = 48000;
    const std::vector<float> voice = SungLine(rate);
    WriteAudio(folder / "voice.wav", Planar{voice}, rate);
    double correlation[2] = {};
    for (int spread : {0, 100}) {
        const auto render = RunOrma(folder.Path(), {"render", "sorva", "voice.wav", "-o", "out.wav", "-f", "--float",
                                                    "--type", "MSRT", "--set", "# of Voices=32 voices", "--set",
                                                    "Stereo Spread=" + std::to_string(spread)});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const Audio out = ReadAudio(folder / "out.wav");
        ASSERT_EQ(out.samples.size(), 2u);
        ASSERT_EQ(out.samples[0].size(), voice.size());
        correlation[spread / 100] = laryne_test::Correlation(out.samples[0], out.samples[1]);
        for (const auto& channel : out.samples) {
            const double level = 20.0 * std::log10(Rms(channel) / Rms(voice));
            EXPECT_GT(level, -9.0) << "spread " << spread;
            EXPECT_LT(level, 3.0) << "spread " << spread;
        }
    }
    EXPECT_GT(correlation[0], 0.999);
    EXPECT_LT(correlation[1], 0.9);
}

// The stereo types read the left input only: the right one, voice or silence, changes nothing.
TEST(OrmaSorva, StereoTypesReadTheLeftInputOnly)
{
    TemporaryFolder folder;
    const int rate = 48000;
    const std::vector<float> voice = SungLine(rate);
    WriteAudio(folder / "two.wav", Planar{voice, laryne_test::Vowel(rate / 200.0, static_cast<int>(voice.size()), rate)},
               rate);
    WriteAudio(folder / "left.wav", Planar{voice, std::vector<float>(voice.size())}, rate);
    for (const char* type : {"StAS", "StRT"}) {
        for (const char* input : {"two", "left"}) {
            const auto render = RunOrma(folder.Path(), {"render", "sorva", std::string(input) + ".wav", "-o",
                                                        std::string(input) + "-out.wav", "-f", "--float", "--type", type});
            ASSERT_EQ(render.exitCode, 0) << render.err;
        }
        EXPECT_EQ(ReadAudio(folder / "two-out.wav").samples, ReadAudio(folder / "left-out.wav").samples) << type;
    }
}

TEST(OrmaSorva, TheStereoTypesSayTheyReadTheLeftInputOnly)
{
    ExpectTheStereoTypesSayTheyReadTheLeftInputOnly("sorva", SungLine(48000), 48000);
}

// No latency is reported, yet the voices trail the input: a click comes out as delayed copies,
// the first about a millisecond late, the last about the Timing Variation in milliseconds.
TEST(OrmaSorva, TheVoicesTrailTheInputThoughNoLatencyIsReported)
{
    TemporaryFolder folder;
    const int rate = 44100;
    std::vector<float> click(static_cast<std::size_t>(rate));
    click[static_cast<std::size_t>(rate / 10)] = 0.9f;
    WriteAudio(folder / "click.wav", Planar{click}, rate);
    EXPECT_NE(RunOrma(folder.Path(), {"info", "sorva"}).out.find("latency: 0 samples"), std::string::npos);
    for (const auto& [timing, lastMs] : {std::pair{100, 97.0}, std::pair{200, 193.0}, std::pair{20, 20.0}}) {
        const auto render = RunOrma(folder.Path(), {"render", "sorva", "click.wav", "-o", "out.wav", "-f", "--float",
                                                    "--type", "tmAS", "--set", "Timing Variation=" + std::to_string(timing)});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const std::vector<float> out = ReadAudio(folder / "out.wav").samples.at(0);
        float peak = 0.0f;
        for (float x : out)
            peak = std::max(peak, std::fabs(x));
        std::vector<double> arrivals;  // ms after the click
        for (std::size_t n = 0; n < out.size(); ++n)
            if (std::fabs(out[n]) > 0.05f * peak)
                arrivals.push_back(1000.0 * (static_cast<double>(n) - rate / 10) / rate);
        ASSERT_FALSE(arrivals.empty());
        EXPECT_GT(arrivals.front(), 0.5) << timing;
        EXPECT_LT(arrivals.front(), 2.0) << timing;
        EXPECT_NEAR(arrivals.back(), lastMs, 0.05 * lastMs) << timing;
    }
}

// The spread's slider stands in a stereo type's editor and has left a mono type's.
TEST(OrmaSorva, EditorOfAMonoAndAStereoType)
{
    TemporaryFolder folder;
    int background[2] = {};
    for (const char* type : {"tmNR", "MSRT"}) {
        const auto drawn = RunOrma(folder.Path(), {"editor", "sorva", "editor.png", "--type", type, "-f"});
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        const auto image = ReadRgbaPng((folder / "editor.png").string());
        ASSERT_TRUE(image && image->width == 450 && image->height == 365) << type;
        // The window's background, right of the sliders.
        const std::uint8_t* ground = &image->pixels[(200u * 450u + 430u) * 4u];
        background[std::string(type) == "MSRT"] = CountColour(*image, 372, 153, 404, 306, ground[0], ground[1], ground[2]);
    }
    EXPECT_EQ(background[0], 32 * 153) << "no slider on mono output";
    EXPECT_LT(background[1], 32 * 153 / 4);
}

} // namespace
