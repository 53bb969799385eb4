// `orma editor` with the tests' editor module (120 x 90: a reversed slider of Level at 10,10..26,80,
// a pop-up of Choice at 40,30..110,45, a button of Switch at 40,60..70,75) and with laryne.dpm
// when it is built.

#include "tests/e2e/orma_run.h"

#include "platform/toolbox/png/png_file.h"

#include <numbers>

namespace {

const std::string kEditorModule = "editor_test_module";

bool ModuleBuilt(const std::string& name)
{
    return std::filesystem::exists(std::filesystem::path(ORMA_BUILD_MODULE_DIR) / (name + ".dpm")) ||
           std::filesystem::exists(std::filesystem::path(ORMA_TEST_MODULE_DIR) / (name + ".dpm"));
}

#define REQUIRE_MODULE(name)                                                                         \
    if (!ModuleBuilt(name))                                                                          \
    GTEST_SKIP() << "no " << (name) << ".dpm"

// A sung vowel: a sawtooth at 140 Hz with a slight vibrato through three formant resonators
// (700, 1220 and 2600 Hz), faded in and out.
Planar Vowel(int frames, int rate)
{
    std::vector<float> voice(static_cast<std::size_t>(frames));
    const double formants[3][2] = {{700, 110}, {1220, 120}, {2600, 160}};
    double state[3][2] = {};
    double phase = 0;
    double peak = 0;
    std::vector<double> wide(voice.size());
    for (std::size_t n = 0; n < wide.size(); ++n) {
        phase += 140.0 * (1 + 0.01 * std::sin(2 * std::numbers::pi * 5 * static_cast<double>(n) / rate)) / rate;
        phase -= std::floor(phase);
        double x = 2 * phase - 1;
        for (int f = 0; f < 3; ++f) {
            const double r = std::exp(-std::numbers::pi * formants[f][1] / rate);
            const double theta = 2 * std::numbers::pi * formants[f][0] / rate;
            const double y = (1 - r) * x + 2 * r * std::cos(theta) * state[f][0] - r * r * state[f][1];
            state[f][1] = state[f][0];
            state[f][0] = y;
            x = y;
        }
        wide[n] = x;
        peak = std::max(peak, std::abs(x));
    }
    for (std::size_t n = 0; n < wide.size(); ++n) {
        const double fade = std::min({1.0, static_cast<double>(n) / 2000, static_cast<double>(wide.size() - n) / 2000});
        voice[n] = static_cast<float>(0.5 * fade * wide[n] / peak);
    }
    return {voice};
}

}  // namespace

TEST(Editor, GesturesChangeTheirControlsInTheOrderGiven)
{
    REQUIRE_MODULE(kEditorModule);
    TemporaryFolder folder;
    const auto run = RunOrma(folder.Path(), {"editor", kEditorModule, "e.png", "--click", "50,35", "--drag",
                                             "18,70:18,10", "--click", "50,65", "--click", "5,85", "--click=50,35"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                  "click 50,35: Choice: Alpha -> Beta",
                                  "drag 18,70:18,10: Level: 0.50 -> 0.00",
                                  "click 50,65: Switch: Off -> On",
                                  "click 5,85: no change",  // the background takes no clicks
                                  "click 50,35: Choice: Beta -> Gamma",
                              }));
    EXPECT_EQ(run.err, "note: e.png: the 120 x 90 editor window of editor_test_module\n");

    // The window's size, and nothing else left in the folder (no temporary file).
    const auto image = ReadRgbaPng((folder / "e.png").string());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(image->height, 90);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"e.png"});

    // Clicks and drags interleave as written: the slider's last gesture wins.
    const auto reversed = RunOrma(folder.Path(), {"editor", kEditorModule, "f.png", "--click", "18,78", "--drag",
                                                  "18,70:18,10", "--click", "18,78"});
    ASSERT_EQ(reversed.exitCode, 0) << reversed.err;
    const auto lines = Lines(reversed.out);
    ASSERT_EQ(lines.size(), 3u) << reversed.out;
    EXPECT_EQ(lines[0].rfind("click 18,78: Level: 0.50 -> ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("drag 18,70:18,10: Level: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" -> 0.00"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "click 18,78: Level: 0.00 -> " + lines[0].substr(lines[0].rfind(' ') + 1));
}

TEST(Editor, ForceReplacesTheOutputWholeAndQuietPrintsNothing)
{
    REQUIRE_MODULE(kEditorModule);
    TemporaryFolder folder;
    folder.WriteText("e.png", "an older picture");
    WriteAudio(folder / "in.wav", Tones(30000, 1), 48000);
    const auto run = RunOrma(folder.Path(), {"editor", kEditorModule, "e.png", "--input", "in.wav", "--click",
                                             "50,65", "-f", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const auto image = ReadRgbaPng((folder / "e.png").string());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"e.png", "in.wav"}));
}

// A file of more channels than the type takes plays through its mono type once per channel, as
// orma render runs it; the window is the first channel's instance.
TEST(Editor, AFileOfSeveralChannelsPlaysThroughAnInstancePerChannel)
{
    REQUIRE_MODULE(kEditorModule);
    TemporaryFolder folder;
    WriteAudio(folder / "four.wav", Tones(30000, 4), 48000);
    const auto run = RunOrma(folder.Path(), {"editor", kEditorModule, "e.png", "--input", "four.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("note: four.wav: editor_test_module 'edRT' takes 1 channel; each of the 4 channels runs "
                           "through its own instance, with the same settings\nnote: e.png: the window shows channel "
                           "1's instance\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(ReadRgbaPng((folder / "e.png").string()).has_value());
}

TEST(Editor, EveryBadInputNamesItsCauseAndTouchesNothing)
{
    REQUIRE_MODULE(kEditorModule);
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    folder.WriteText("old.png", "an earlier picture");
    folder.WriteText("text.wav", "no audio here");
    WriteAudio(folder / "in.wav", Tones(1000, 1), 44100);
    WriteAudio(folder / "three.wav", Tones(1000, 3), 44100);
    const std::vector<std::string> editor{"editor", kEditorModule, "e.png"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = editor;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    const std::vector<ErrorCase> cases{
        // Coordinates: the press must land in the window.
        {with({"--click", "120,5"}), 2, "editor: click 120,5 starts outside the 120 x 90 window"},
        {with({"--click", "5,90"}), 2, "editor: click 5,90 starts outside the 120 x 90 window"},
        {with({"--drag", "-1,5:10,10"}), 2, "editor: drag -1,5:10,10 starts outside the 120 x 90 window"},
        {with({"--click", "5,5", "--drag", "18,70:18,10", "--click", "999,0"}), 2, "click 999,0 starts outside"},
        {with({"--drag", "5,5"}), 2, "--drag needs X1,Y1:X2,Y2, not \"5,5\""},
        {with({"--drag", "5,5:6"}), 2, "--drag needs X,Y, not \"6\""},
        {with({"--click", "5,y"}), 2, "--click y must be a whole number"},
        {with({"--click", "40000,5"}), 2, "--click x must be a whole number from -32768 to 32767"},
        // The module, its type and its controls.
        {{"editor", "test_module", "e.png"}, 1, "test_module: the module offers no editor"},
        {{"editor", "test_module", "e.png", "--type", "tsAS"}, 2, "type 'tsAS' is for offline rendering"},
        {with({"--set", "nope=1"}), 2, "editor_test_module has no control 'nope'"},
        // Files.
        {{"editor", kEditorModule, "old.png", "--click", "50,35"}, 2, "old.png exists; use --force to replace it"},
        {{"editor", kEditorModule, "in.wav", "--input", "in.wav", "-f"}, 2, "the output is the input file"},
        {{"editor", kEditorModule, "missing/e.png"}, 1, "cannot write missing/e.png"},
        {with({"--input", "text.wav"}), 1, "cannot read audio file text.wav"},
    };
    ExpectErrors(folder, cases, Stdout::kEmpty);
}

// LARYNE's window: pop-ups at y 307..322, sliders at 360..513, the Bypass button at 548,470..594,491,
// Shaping Reset at 204,187..250,208 and the graph at 186,25..668,180 (482 x 155 pixels). At the
// defaults its five points stand at height 1 (y 102) and x 186, 246, 305, 365 and 425.
TEST(Editor, LaryneControlsFollowClicksAndGraphDrags)
{
    REQUIRE_MODULE("laryne");
    TemporaryFolder folder;
    const auto run = RunOrma(folder.Path(), {"editor", "laryne", "l.png",
                                             "--click", "60,314",              // Vocal Range pop-up
                                             "--drag", "635,436:635,300",      // Gain slider past its top
                                             "--click", "570,480",             // Bypass
                                             "--drag", "305,102:305,0",        // point 3 past the graph's top
                                             "--drag", "305,25:200,25",        // point 3 towards point 2
                                             "--drag", "425,102:690,102",      // point 5 past the right end
                                             "--drag", "186,102:186,200",      // point 1 below the bottom
                                             "--click", "500,40",              // far from every point
                                             "--click", "226,197"});           // Shaping Reset
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    for (const char* expected : {
             "click 60,314: Vocal Range: alto/tenor -> baritone/bass",
             "drag 635,436:635,300: Gain:   0 ->  24",
             "click 570,480: Bypass: Off -> On",
             // Scaled height 2 at the top: Vert = 2 / 4.
             "drag 305,102:305,0: graph point 3 Vert: 0.25 -> 0.50",
             // Stops 20 pixels (4.1 sections) right of point 2 at 12.25 sections: Horz = 16.36 / 200.
             "drag 305,25:200,25: graph point 3 Horz: 0.12 -> 0.08",
             // Stops at 99 sections: Horz = 99 / 200.
             "drag 425,102:690,102: graph point 5 Horz: 0.25 -> 0.50",
             // Held at a scaled height of 0.1: Vert = 0.1 / 4.
             "drag 186,102:186,200: graph point 1 Vert: 0.25 -> 0.03",
             "click 500,40: no change",
             "click 226,197: Shaping Reset: Off -> On",
             "click 226,197: graph point 3 Vert: 0.50 -> 0.25",
             "click 226,197: graph point 5 Horz: 0.50 -> 0.25",
             // Momentary: the idle after the click switches it off again.
             "click 226,197, then idle: Shaping Reset: On -> Off",
         })
        EXPECT_TRUE(has(expected)) << expected << "\n" << run.out;
    // Point 1 moves only up and down: no Horz control exists for it, and no other point moved.
    // Point 3 moved straight up: the graph writes its Horz back from the pixel, a value a little
    // off the one it had but the same to the eye, which is no change.
    for (const char* drag : {"drag 186,102:186,200", "drag 305,102:305,0"}) {
        const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(drag, 0) == 0;
        });
        EXPECT_EQ(count, 1) << drag << "\n" << run.out;
    }
}

TEST(Editor, LaryneGraphShowsTheProfilesMeasuredInAVoice)
{
    REQUIRE_MODULE("laryne");
    TemporaryFolder folder;
    WriteAudio(folder / "voice.wav", Vowel(44100, 44100), 44100);
    // A shape apart from the defaults, so that the model profile does not cover the measured one.
    const std::vector<std::string> shape{"--set", "pnt2=0.4", "--set", "pnt4=0.15", "--set", "pnt8=0.45"};
    const auto draw = [&](const std::string& output, std::vector<std::string> extra) {
        std::vector<std::string> arguments{"editor", "laryne", output};
        arguments.insert(arguments.end(), shape.begin(), shape.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto run = RunOrma(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto image = ReadRgbaPng((folder / output).string());
        EXPECT_TRUE(image.has_value()) << output;
        return image.value_or(RgbaImage{});
    };
    const RgbaImage silent = draw("silent.png", {});
    const RgbaImage sung = draw("sung.png", {"--input", "voice.wav"});
    ASSERT_EQ(sung.width, 693);
    ASSERT_EQ(sung.height, 572);
    ASSERT_EQ(silent.width, 693);
    // Measured profile dark blue, model profile red, drawn over the graph only after the voice played.
    const int silentBlue = CountColour(silent, 186, 25, 668, 180, 0, 0, 0xaa);
    const int silentRed = CountColour(silent, 186, 25, 668, 180, 0xff, 0, 0);
    EXPECT_GT(CountColour(sung, 186, 25, 668, 180, 0, 0, 0xaa), silentBlue + 100);
    EXPECT_GT(CountColour(sung, 186, 25, 668, 180, 0xff, 0, 0), silentRed + 100);
    // Below the graph and its button nothing differs: the other views show the same settings.
    const std::size_t firstRow = 210 * 693 * 4;
    EXPECT_TRUE(std::equal(sung.pixels.begin() + firstRow, sung.pixels.end(), silent.pixels.begin() + firstRow));
}
