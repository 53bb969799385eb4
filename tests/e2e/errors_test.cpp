// Every bad input gives one "error:" line naming the file or control, its exit code, and leaves the
// folder as it was.

#include "tests/e2e/orma_run.h"

namespace {

// A preset of the tests' module whose header names another product.
void WriteForeignPresets(const TemporaryFolder& folder)
{
    // The real preset is saved in a separate scratch folder, so own.pst never joins the folder
    // whose snapshot the error cases compare.
    TemporaryFolder scratch;
    // An ASSERT failing here returns only from this helper, and the test goes on with whatever
    // files were already written.
    ASSERT_EQ(RunOrma(scratch.Path(), {"preset", "save", "test_module", "own.pst"}).exitCode, 0);
    std::string bytes = scratch.ReadText("own.pst");
    // The check covers the offsets edited below: the replace at 16 spans 9 bytes, up to byte 25.
    ASSERT_GT(bytes.size(), 60u);
    // Only the header's id and name change, so the mismatch message names another product's id
    // ('ROva') against test_module's ('OTst').
    bytes.replace(12, 4, "ROva");
    bytes.replace(16, 9, "\x08ORMA BIV");
    folder.WriteText("other.pst", bytes);

    // Without this host's header: only the entry names can tell.
    std::string foreign(56, '\0');
    // 56 zero bytes of header, then an entry whose name matches none of test_module's controls,
    // giving the "sets no control" error.
    foreign += std::string("\x01\x01\x01\x01", 4) + std::string("l_abcd\0\0\0\0\0\x01", 12);
    // The first byte holds the total length, 56 + 4 + 12 = 72, which fits in one char.
    foreign[0] = static_cast<char>(foreign.size());
    folder.WriteText("foreign.pst", foreign);

    // Cutting the last 3 bytes makes the file disagree with its own size field, which is what the
    // "malformed" cases expect.
    folder.WriteText("broken.pst", bytes.substr(0, bytes.size() - 3));
}

}  // namespace

TEST(Errors, EveryBadInputNamesItsCauseAndTouchesNothing)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(1000, 1), 44100);
    // The 8000 Hz rate is what makes the module refuse Latency 900, which is above its 800-sample
    // limit.
    WriteAudio(folder / "low.wav", Tones(1000, 1), 8000);
    // Three channels suit neither the 1-channel 'tsMS' type nor the 2-channel 'tsSR' type.
    WriteAudio(folder / "three.wav", Tones(1000, 3), 44100);
    folder.WriteText("text.wav", "no audio here");
    // An existing out.wav makes -o out.wav fail without --force, and the snapshot shows the
    // earlier render stays.
    folder.WriteText("out.wav", "an earlier render");
    // The relative target resolves inside the folder, so link.wav reaches in.wav and must count as
    // the input.
    std::filesystem::create_symlink("in.wav", folder / "link.wav");
    // One directory serves both as an unreadable input and as a valid -o folder.
    std::filesystem::create_directory(folder / "folder");
    WriteForeignPresets(folder);

    const std::vector<std::string> render{"render", "test_module", "in.wav", "-o", "new.wav"};
    // The extra arguments go after a copy of the base render command, so each case varies only in
    // the options it adds.
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = render;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    const std::vector<ErrorCase> cases{
        // Plug-ins, controls and values.
        {{"render", "nope", "in.wav", "-o", "new.wav"}, 2, "no plug-in 'nope'; found: "},
        {with({"--set", "volume=3"}), 2,
         "test_module has no control 'volume'; its controls: 1 Output Gain (gain), 2 Polarity (pola)"},
        {with({"--set", "gain=loud"}), 2,
         "test_module: Output Gain (gain) takes a number from -24.0 dB to 24.0 dB, not \"loud\""},
        {with({"--set", "pol=sideways"}), 2,
         "takes one of normal, inverted or silent (or its number from 1 to 3), not \"sideways\""},
        {with({"--set", "gain"}), 2, "--set needs NAME=VALUE"},
        {{"info", "test_module", "--set", "volume=3"}, 2, "has no control 'volume'"},
        // The module refuses a latency above 800 samples at 8000 Hz.
        {{"render", "test_module", "low.wav", "-o", "new.wav", "--set", "ltcy=900"}, 2,
         "test_module refuses Latency (ltcy) = 900 at 8000 Hz"},
        {{"info", "test_module", "--rate", "8000", "--set", "ltcy=900"}, 2, "refuses Latency (ltcy) = 900"},
        {with({"--type", "xyzw"}), 2, "test_module has no effect type 'xyzw'; its types: 'tsAS'"},
        {with({"--type", "tsAS", "--realtime"}), 2, "type 'tsAS' is for offline rendering; its real-time types: 'tsRT'"},
        // Presets.
        {with({"--preset", "other.pst"}), 1, "preset other.pst is for ORMA BIV ('ROva'), not test_module ('OTst')"},
        {with({"--preset", "foreign.pst"}), 1, "preset foreign.pst sets no control of test_module"},
        {with({"--preset", "broken.pst"}), 1, "malformed preset broken.pst: its size field says"},
        {with({"--preset", "none.pst"}), 1, "cannot read preset none.pst"},
        {{"preset", "show", "broken.pst"}, 1, "malformed preset broken.pst"},
        {{"preset", "show", "other.pst", "test_module"}, 1, "is for ORMA BIV"},
        {{"preset", "save", "test_module", "out.wav"}, 2, "out.wav exists; use --force"},
        // Audio files.
        {{"render", "test_module", "text.wav", "-o", "new.wav"}, 1, "cannot read audio file text.wav"},
        {{"render", "test_module", "missing.wav", "-o", "new.wav"}, 1, "cannot read audio file missing.wav"},
        {{"render", "test_module", "folder", "-o", "new.wav"}, 1, "cannot read audio file folder: it is a folder"},
        {{"render", "test_module", "three.wav", "-o", "new.wav", "--type", "tsMS"}, 1,
         "three.wav: 3 channel(s), but test_module 'tsMS' takes 1"},
        {{"render", "test_module", "three.wav", "-o", "new.wav", "--type", "tsSR"}, 1,
         "three.wav: 3 channel(s), but test_module 'tsSR' takes 2"},
        // Outputs.
        {{"render", "test_module", "in.wav", "-o", "out.wav"}, 2, "out.wav exists; use --force to replace it"},
        {{"render", "test_module", "in.wav", "-o", "in.wav", "--force"}, 2, "the output is the input file"},
        {{"render", "test_module", "in.wav", "-o", "link.wav", "--force"}, 2, "the output is the input file"},
        {{"render", "test_module", "in.wav", "text.wav", "-o", "new.wav"}, 2, "-o must name an existing folder"},
        {{"render", "test_module", "in.wav", "-", "-o", "folder"}, 2,
         "- (standard input) among several inputs has no file name for its output"},
        {with({"--meters", "new.wav"}), 2, "--meters names the audio output"},
        {{"preset", "save", "test_module", "-"}, 2, "writing to standard output is not supported"},
        {with({"--bits", "12"}), 2, "--bits must be 8, 16, 24 or 32"},
        {with({"--bits", "16", "--float"}), 2, "--bits and --float exclude each other"},
        // The command line.
        {{"render", "test_module", "in.wav"}, 2, "-o OUT is missing"},
        {with({"--loud"}), 2, "render: unknown option --loud"},
        {with({"--realtime", "--block", "0"}), 2, "--block must be a whole number from 1 to 65536"},
        {with({"--block", "64"}), 2, "--block and --seed need --realtime"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"-x", "list"}, 2, "unknown option -x before the command"},
        {{"pagetable"}, 2, "pagetable: expected PLUGIN"},
        {{"info", "test_module", "extra"}, 2, "info: unexpected argument \"extra\"; expected PLUGIN"},
        {{"editor", "test_module", "e.png"}, 1, "test_module: the module offers no editor"},
        {{"editor", "test_module", "e.png", "--click", "3"}, 2, "--click needs X,Y"},
    };
    // ExpectErrors takes one snapshot before all the cases, so no case may leave even a new.wav
    // behind.
    ExpectErrors(folder, cases);
}

TEST(Errors, APluginFailureInAnOfflineRenderLeavesNoFile)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    Planar input = Tones(3000, 1);
    // The NaN sample makes the module fail partway through the render, after some output has
    // already been produced.
    input[0][1000] = std::nanf("");  // the module refuses NaN samples
    WriteAudio(folder / "nan.wav", input, 44100);
    // The snapshot is taken before the offline run, and the real-time run later creates out.wav,
    // so these two runs must stay in this order.
    const auto before = Snapshot(folder);
    const auto offline = RunOrma(folder.Path(), {"render", "test_module", "nan.wav", "-o", "out.wav"});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_NE(offline.err.find("error: test_module failed at sample 735 (status -7401 (exception in the plug-in))"),
              std::string::npos)
        << offline.err;
    // The failed offline render must leave no partial out.wav behind.
    EXPECT_EQ(Snapshot(folder), before);

    // In real time the block is dropped as silence and the render goes on.
    const auto realTime = RunOrma(folder.Path(), {"render", "test_module", "nan.wav", "-o", "out.wav", "--realtime"});
    // Exit code 0 shows the dropped block is reported only as a note, not as an error.
    EXPECT_EQ(realTime.exitCode, 0);
    EXPECT_NE(realTime.err.find("note: out.wav: the plug-in dropped 1 block(s) (silence; last status -7401)"),
              std::string::npos)
        << realTime.err;
}

TEST(Errors, AModuleThatFailsToOpenIsReportedWithItsStatus)
{
    const auto faulty = std::filesystem::path(ORMA_FAULTY_MODULE_DIR) / "faulty_no_memory.dpm";
    // Skips the test when the faulty module is not built, just as REQUIRE_TEST_MODULE does for the
    // test module.
    if (!std::filesystem::exists(faulty))
        GTEST_SKIP() << "no " << faulty;
    TemporaryFolder folder;
    const auto run = RunOrma(folder.Path(), {"info", faulty.string()});
    EXPECT_EQ(run.exitCode, 1);
    // The comparison is exact, so stderr must hold this single line and its newline, nothing more.
    EXPECT_EQ(run.err, "error: module " + faulty.string() + " failed to open: status -7003 (no plug-in group)\n");
}
