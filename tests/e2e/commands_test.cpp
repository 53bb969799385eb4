// The inspecting commands and presets.

#include "tests/e2e/orma_run.h"

#include <fstream>
#include <regex>
#include <sstream>

TEST(Commands, EveryCommandHasHelp)
{
    TemporaryFolder folder;
    for (const char* command : {"list", "info", "render", "preset", "editor", "pagetable"}) {
        const auto run = RunOrma(folder.Path(), {command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_EQ(run.out.rfind(std::string("usage: orma ") + command, 0), 0u) << run.out;
    }
    EXPECT_EQ(RunOrma(folder.Path(), {"--help"}).exitCode, 0);
    const auto bare = RunOrma(folder.Path(), {});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_NE(bare.err.find("usage: orma [-q] COMMAND"), std::string::npos);
    const auto version = RunOrma(folder.Path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("orma [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << version.out;
}

TEST(Commands, ListShowsTheModuleAndItsTypes)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const auto run = RunOrma(folder.Path(), {"list"});
    EXPECT_NE(run.out.find("test_module  " + TestModulePath().string() + "\n  ORMA Test Module (Veltran Audio "
                           "Technologies), version 1\n  'tsAS'  offline    1 in, 1 out  Test Gain\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("'tsMS'  real time  1 in, 2 out"), std::string::npos) << run.out;
}

TEST(Commands, InfoDescribesControlsLatencyAndMeters)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const auto text = RunOrma(folder.Path(), {"info", "test_module", "--type", "tsRT", "--rate", "8000", "--set",
                                              "gain=-3", "--set", "Ltcy=250"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* expected :
         {"type 'tsRT' (real time, 1 in, 1 out) at 8000 Hz\n", "latency: 250 samples\n",
          "   1  'gain'  Output Gain | Gain | Gn\n      continuous, 63 steps, \"-24.0 dB\" .. \"24.0 dB\", "
          "default \"0.0 dB\", now \"-3.0 dB\", stored\n",
          "   2  'pola'  Polarity | Polar | Pol | Po\n",
          "3 items: \"normal\", \"inverted\", \"silent\", default \"normal\", now \"normal\", stored\n",
          // The module refuses a latency above 800 samples at 8000 Hz.
          "continuous, 1000 steps, \"0.00\" .. ?, default \"0.00\", now \"250.00\", stored\n",
          "not stored, master bypass\nnote: ? marks a value the plug-in refuses at 8000 Hz; its text is unknown\n",
          "meters:\n   0  Output (kind 1)\n"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\nin\n" << text.out;

    const auto json = RunOrma(folder.Path(), {"info", "test_module", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (const char* expected : {"\"plugin\": \"test_module\"", "\"latency\": 0,", "\"id\": \"pola\"",
                                 "\"items\": [\"normal\", \"inverted\", \"silent\"]", "\"masterBypass\": true",
                                 "{\"index\": 0, \"name\": \"Output\", \"kind\": 1}"})
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\nin\n" << json.out;

    const auto refused = RunOrma(folder.Path(), {"info", "test_module", "--json", "--rate", "8000"});
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_NE(refused.out.find("\"names\": [\"Latency\", \"Ltcy\", \"Lat\"], \"kind\": \"continuous\", "
                               "\"steps\": 1000, \"minimum\": 0, \"maximum\": 1000, \"range\": [\"0.00\", null], "
                               "\"default\": \"0.00\""),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("note:"), std::string::npos) << "JSON holds no note line";
}

TEST(Commands, ASavedPresetReproducesTheControls)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const std::vector<std::string> settings{"--set", "gain=-6", "--set", "pola=inverted", "--set", "ltcy=12",
                                            "--set", "bypa=on"};
    std::vector<std::string> save{"preset", "save", "test_module", "p.pst"};
    save.insert(save.end(), settings.begin(), settings.end());
    const auto saved = RunOrma(folder.Path(), save);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    const auto shown = RunOrma(folder.Path(), {"preset", "show", "p.pst", "test_module"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    for (const char* expected : {"p.pst: settings record of ", "4 entries, made for ORMA Test Module ('Vltr' 'OTst')",
                                 "Output Gain = \"-6.0 dB\"", "  l  'pola'", "Polarity = \"inverted\"",
                                 "Latency = \"12.00\"", "Mute = \"Off\""})
        EXPECT_NE(shown.out.find(expected), std::string::npos) << expected << "\nin\n" << shown.out;
    EXPECT_EQ(shown.out.find("bypa"), std::string::npos) << "the master bypass is not stored";

    const auto info = RunOrma(folder.Path(), {"info", "test_module", "--preset", "p.pst"});
    EXPECT_NE(info.out.find("now \"-6.0 dB\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("latency: 12 samples"), std::string::npos) << info.out;

    WriteAudio(folder / "in.wav", Tones(3000, 1), 44100);
    std::vector<std::string> bySettings{"render", "test_module", "in.wav", "-o", "set.wav"};
    bySettings.insert(bySettings.end(), settings.begin(), settings.end() - 2);
    ASSERT_EQ(RunOrma(folder.Path(), bySettings).exitCode, 0);
    ASSERT_EQ(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "preset.wav", "--preset", "p.pst"})
                  .exitCode,
              0);
    EXPECT_EQ(ReadAudio(folder / "preset.wav").samples, ReadAudio(folder / "set.wav").samples);
    EXPECT_NE(ReadAudio(folder / "preset.wav").samples, ReadAudio(folder / "in.wav").samples);
}

TEST(Commands, PageTablePrintsTheModulesResource)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const auto run = RunOrma(folder.Path(), {"pagetable", "test_module"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("<Plugin manID='Vltr' prodID='OTst' plugID='tsRT'>"), std::string::npos) << run.out;
}
