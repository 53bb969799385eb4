// The inspecting commands and presets.

#include "tests/e2e/orma_run.h"

#include <fstream>
#include <regex>
#include <sstream>

// Each listed command's --help exits 0 with stdout starting "usage: orma COMMAND". Bare orma exits
// 2 with its usage on stderr. --version prints the name and a two- or three-part number, then a
// newline.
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
    // Across these tests 2 goes with usage mistakes and 1 with failures such as a module that will
    // not load.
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
    // The module's block: its name and path, an indented description, then one line per type with
    // its four-character id, mode and channel counts.
    EXPECT_NE(run.out.find("test_module  " + TestModulePath().string() + "\n  ORMA Test Module (Veltran Audio "
                           "Technologies), version 1\n  'tsAS'  offline    1 in, 1 out  Test Gain\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("'tsMS'  real time  1 in, 2 out"), std::string::npos) << run.out;

    // Modules built for tests stay out of the folder users load from.
    const auto asUser = RunOrma(folder.Path(), {"list"}, false);
    EXPECT_EQ(asUser.exitCode, 0) << asUser.err;
    EXPECT_EQ(asUser.out.find("test_module"), std::string::npos) << asUser.out;
    EXPECT_EQ(RunOrma(folder.Path(), {"info", "test_module"}, false).exitCode, 2);
}

// A module file that is not whole is skipped by list, with a warning naming it, and refused by
// info; the whole one beside the cuts is listed.
TEST(Commands, AModuleFileCutShortIsSkippedAndNamed)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "mods");
    // The whole built module, read into memory so that cut copies can be written from it.
    std::string module(std::filesystem::file_size(TestModulePath()), '\0');
    std::ifstream(TestModulePath(), std::ios::binary).read(module.data(), static_cast<std::streamsize>(module.size()));
    // Above 10000 bytes, both the 5000-byte cut and the cut 100 bytes short are partial, and they
    // differ.
    ASSERT_GT(module.size(), 10000u);
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;
    } cuts[] = {
        {"a_empty.dpm", "", "empty file"},
        {"b_header.dpm", module.substr(0, 40), "cut short at 40 bytes: its ELF header takes 64"},
        {"c_cut.dpm", module.substr(0, 5000), "cut short at 5000 bytes: segment "},
        {"d_tail.dpm", module.substr(0, module.size() - 100), "bytes: its section headers reach byte "},
        {"e_text.dpm", "not a module\n", "not a shared object (no ELF header)"},
    };
    // The checks below expect one warning per file in the order of this table, which is also the
    // order of the names.
    for (const auto& cut : cuts)
        folder.WriteText(std::string("mods/") + cut.name, cut.bytes);
    folder.WriteText("mods/whole.dpm", module);

    const auto list = RunOrmaWithModulePath(folder.Path(), {"list"}, (folder / "mods").string());
    // Exit 1 even though the whole module is listed: any skipped file makes list fail while it
    // still prints the modules it could load.
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_NE(list.out.find("whole  " + (folder / "mods/whole.dpm").string() + "\n  ORMA Test Module"),
              std::string::npos)
        << list.out;
    // Each warning begins with the cut file's full path, holds the problem from the table and ends
    // "; skipped".
    const auto warnings = Lines(list.err);
    ASSERT_EQ(warnings.size(), std::size(cuts)) << list.err;
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        const std::string start = "warning: cannot load module " + (folder / "mods" / cuts[i].name).string() + ": ";
        EXPECT_EQ(warnings[i].rfind(start, 0), 0u) << warnings[i];
        EXPECT_NE(warnings[i].find(cuts[i].problem), std::string::npos) << warnings[i];
        EXPECT_EQ(warnings[i].substr(warnings[i].size() - 9), "; skipped") << warnings[i];
    }

    // info and render refuse a cut file outright with 1, and quote its path as given.
    ExpectErrors(folder, {{{"info", "mods/c_cut.dpm"}, 1, "cannot load module mods/c_cut.dpm: cut short at 5000 bytes: "},
                          {{"render", "mods/e_text.dpm", "in.wav", "-o", "out.wav"}, 1,
                           "cannot load module mods/e_text.dpm: not a shared object (no ELF header)"}},
                 Stdout::kEmpty);
}

TEST(Commands, InfoDescribesControlsLatencyAndMeters)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // At 8000 Hz, with Ltcy=250 the reported latency follows the control, and the Latency maximum,
    // refused by the module at this rate, prints as ?.
    const auto text = RunOrma(folder.Path(), {"info", "test_module", "--type", "tsRT", "--rate", "8000", "--set",
                                              "gain=-3", "--set", "Ltcy=250"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* expected :
         {"type 'tsRT' (real time, 1 in, 1 out) at 8000 Hz\n", "latency: 250 samples\n",
          "   1  'gain'  Output Gain | Gain | Gn\n      continuous, unit dB, in steps of 0.1, \"-24.0 dB\" .. \"24.0 dB\", "
          "default \"0.0 dB\", now \"-3.0 dB\", stored\n",
          "   2  'pola'  Polarity | Polar | Pol | Po\n",
          "3 items: \"normal\", \"inverted\", \"silent\", default \"normal\", now \"normal\", stored\n",
          // The module refuses a latency above 800 samples at 8000 Hz.
          "continuous, no unit, in steps of 0.01, \"0.00\" .. ?, default \"0.00\", now \"250.00\", stored\n",
          "not stored, master bypass\nnote: ? marks a value the plug-in refuses at 8000 Hz; its text is unknown\n",
          "meters:\n   0  Output (kind 1)\n"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\nin\n" << text.out;

    // The JSON form at the default rate: latency 0, and the gain range given both as numbers and
    // as texts.
    const auto json = RunOrma(folder.Path(), {"info", "test_module", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (const char* expected : {"\"plugin\": \"test_module\"", "\"latency\": 0,", "\"id\": \"pola\"",
                                 "\"unit\": \"dB\", \"minimum\": -24, \"maximum\": 24, \"range\": [\"-24.0 dB\", \"24.0 dB\"]",
                                 "\"items\": [\"normal\", \"inverted\", \"silent\"]", "\"masterBypass\": true",
                                 "{\"index\": 0, \"name\": \"Output\", \"kind\": 1}"})
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\nin\n" << json.out;

    // At 8000 Hz the refused maximum is null in JSON where the text form shows ?.
    const auto refused = RunOrma(folder.Path(), {"info", "test_module", "--json", "--rate", "8000"});
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_NE(refused.out.find("\"names\": [\"Latency\", \"Ltcy\", \"Lat\"], \"kind\": \"continuous\", "
                               "\"steps\": 1000, \"unit\": null, \"minimum\": 0, \"maximum\": null, \"range\": [\"0.00\", null], "
                               "\"default\": \"0.00\""),
              std::string::npos)
        << refused.out;
    // The note that explains ? in the text form is not carried into JSON.
    EXPECT_EQ(refused.out.find("note:"), std::string::npos) << "JSON holds no note line";
}

TEST(Commands, ASavedPresetReproducesTheControls)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // The last pair, bypa=on, is the master bypass, which a preset does not store. Save warns
    // about it and exits 1, yet the file is written and is read below.
    const std::vector<std::string> settings{"--set", "gain=-6", "--set", "pola=inverted", "--set", "ltcy=12",
                                            "--set", "bypa=on"};
    std::vector<std::string> save{"preset", "save", "test_module", "p.pst"};
    save.insert(save.end(), settings.begin(), settings.end());
    const auto saved = RunOrma(folder.Path(), save);
    ASSERT_EQ(saved.exitCode, 1) << saved.err;
    EXPECT_NE(saved.err.find("warning: preset save: Master Bypass (bypa) is not stored in a preset; p.pst leaves it "
                             "out\n"),
              std::string::npos)
        << saved.err;

    const auto shown = RunOrma(folder.Path(), {"preset", "show", "p.pst", "test_module"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    for (const char* expected : {"p.pst: settings record of ", "4 entries, made for ORMA Test Module ('Vltr' 'OTst')",
                                 "Output Gain = \"-6.0 dB\"", "  l  'pola'", "Polarity = \"inverted\"",
                                 "Latency = \"12.00\"", "Mute = \"Off\""})
        EXPECT_NE(shown.out.find(expected), std::string::npos) << expected << "\nin\n" << shown.out;
    // The bypass control's id is absent from the shown preset.
    EXPECT_EQ(shown.out.find("bypa"), std::string::npos) << "the master bypass is not stored";

    const auto info = RunOrma(folder.Path(), {"info", "test_module", "--preset", "p.pst"});
    EXPECT_NE(info.out.find("now \"-6.0 dB\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("latency: 12 samples"), std::string::npos) << info.out;

    WriteAudio(folder / "in.wav", Tones(3000, 1), 44100);
    std::vector<std::string> bySettings{"render", "test_module", "in.wav", "-o", "set.wav"};
    // end() - 2 drops the bypa pair, so this render uses exactly what the preset holds.
    bySettings.insert(bySettings.end(), settings.begin(), settings.end() - 2);
    ASSERT_EQ(RunOrma(folder.Path(), bySettings).exitCode, 0);
    ASSERT_EQ(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "preset.wav", "--preset", "p.pst"})
                  .exitCode,
              0);
    // Rendering with the preset equals rendering with the same settings, and it differs from the
    // input, so the settings took effect.
    EXPECT_EQ(ReadAudio(folder / "preset.wav").samples, ReadAudio(folder / "set.wav").samples);
    EXPECT_NE(ReadAudio(folder / "preset.wav").samples, ReadAudio(folder / "in.wav").samples);

    // Editing: a preset's settings changed by --set into a new file, or into the preset itself with -f.
    const auto edited = RunOrma(folder.Path(), {"preset", "save", "test_module", "q.pst", "--preset", "p.pst", "--set",
                                                "gain=-12"});
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    const auto editedShown = RunOrma(folder.Path(), {"preset", "show", "q.pst", "test_module"});
    for (const char* expected : {"Output Gain = \"-12.0 dB\"", "Polarity = \"inverted\"", "Latency = \"12.00\""})
        EXPECT_NE(editedShown.out.find(expected), std::string::npos) << expected << "\nin\n" << editedShown.out;
    // The file's text before the forced overwrite, to prove below that the overwrite changed it.
    const auto before = folder.ReadText("p.pst");
    // Saving over an existing file without -f is a usage mistake. show takes no --preset at all.
    ExpectErrors(folder, {{{"preset", "save", "test_module", "p.pst", "--preset", "p.pst", "--set", "ltcy=20"}, 2,
                           "p.pst exists; use --force"},
                          {{"preset", "show", "p.pst", "--preset", "q.pst"}, 2, "preset show: takes no --preset"}});
    // With -f, the preset read and the file written are the same path. The result keeps the old
    // gain and polarity and takes latency 20.
    ASSERT_EQ(RunOrma(folder.Path(), {"preset", "save", "test_module", "p.pst", "--preset", "p.pst", "--set", "ltcy=20",
                                      "-f"})
                  .exitCode,
              0);
    EXPECT_NE(folder.ReadText("p.pst"), before);
    const auto inPlace = RunOrma(folder.Path(), {"preset", "show", "p.pst", "test_module"});
    for (const char* expected : {"Output Gain = \"-6.0 dB\"", "Polarity = \"inverted\"", "Latency = \"20.00\""})
        EXPECT_NE(inPlace.out.find(expected), std::string::npos) << expected << "\nin\n" << inPlace.out;
}

TEST(Commands, PageTablePrintsTheModulesResource)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const auto run = RunOrma(folder.Path(), {"pagetable", "test_module"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // pagetable prints an XML Plugin element carrying the module's manufacturer, product and type
    // ids.
    EXPECT_NE(run.out.find("<Plugin manID='Vltr' prodID='OTst' plugID='tsRT'>"), std::string::npos) << run.out;
}
