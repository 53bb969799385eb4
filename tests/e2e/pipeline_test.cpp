// orma in a pipeline: what it writes into a pipe, a named pipe or standard output, what a reader at
// the other end gets, and what a reader gets when orma fails or the reader stops early.

#include "tests/e2e/orma_run.h"
#include "tests/e2e/pipe_reader.h"

#include <csignal>
#include <thread>

namespace {

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Runs `script` with sh in `folder`, "$ORMA" standing for the program (the tests' modules in its
// path); its stderr is captured.
RunResult RunScript(const TemporaryFolder& folder, const std::string& script)
{
    static TemporaryFolder logs;
    const std::string command = "cd '" + folder.Path().string() + "' && ORMA='" + ORMA_PROGRAM +
                                "' && ORMA_MODULE_PATH='" + ORMA_TEST_MODULE_DIR +
                                "' && export ORMA ORMA_MODULE_PATH && { " + script + "\n} 2>'" +
                                (logs / "stderr").string() + "'";
    RunResult run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = logs.ReadText("stderr");
    return run;
}

struct Piped {
    RunResult run;
    std::string received;
};

// Runs orma with its standard output a pipe whose reader takes everything.
Piped IntoPipe(const TemporaryFolder& folder, const std::vector<std::string>& arguments)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    Piped piped;
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
            piped.received.append(chunk, static_cast<std::size_t>(got));
    });
    piped.run = RunOrmaWithModulePath(folder.Path(), arguments, ORMA_TEST_MODULE_DIR, {-1, ends[1]});
    close(ends[1]);
    reader.join();
    close(ends[0]);
    return piped;
}

std::vector<std::string> Render(const std::string& input, const std::string& output,
                                const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments{"render", "test_module", input, "-o", output};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

}  // namespace

// "-o -" and "-o /dev/stdout" write whatever standard output is: a pipe gets the WAV as a named file
// holds it (its length is known: the sizes are true), a file it is redirected to (">") the same
// bytes, written in place, with the shell's offset after them; one opened to append (">>") gets the
// stream after what it held. --format names the format, for any output.
TEST(Pipeline, DashWritesWhateverStandardOutputIs)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(3000, 2), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(folder / "float.wav", Tones(3000, 2), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    WriteAudio(folder / "in.flac", Tones(3000, 2), 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    for (const char* input : {"in.wav", "float.wav"}) {
        const std::string named = std::string("named-") + input;
        ASSERT_EQ(RunOrma(folder.Path(), Render(input, named)).exitCode, 0);
        const std::string expected = folder.ReadText(named);
        const auto redirected = RunScript(folder, "\"$ORMA\" render test_module " + std::string(input) +
                                                      " -o - >out.wav && { \"$ORMA\" render test_module " + input +
                                                      " -o -; printf END; } >grouped.wav");
        EXPECT_EQ(redirected.exitCode, 0) << input << ": " << redirected.err;
        EXPECT_TRUE(folder.ReadText("out.wav") == expected) << input << " > out.wav";
        EXPECT_TRUE(folder.ReadText("grouped.wav") == expected + "END") << input << " in a group";
    }
    const std::string expected = folder.ReadText("named-in.wav");
    for (const char* name : {"-", "/dev/stdout"}) {
        const Piped piped = IntoPipe(folder, Render("in.wav", name));
        EXPECT_EQ(piped.run.exitCode, 0) << name << ": " << piped.run.err;
        EXPECT_TRUE(piped.received == expected) << name << " into a pipe";
    }
    folder.WriteText("appended.wav", "EARLIER");
    const auto appended = RunScript(folder, "\"$ORMA\" render test_module in.wav -o - >>appended.wav");
    EXPECT_EQ(appended.exitCode, 0) << appended.err;
    EXPECT_TRUE(folder.ReadText("appended.wav") == "EARLIER" + expected);

    // Standard output is WAV unless --format names another; --format names any output's format.
    const Piped flac = IntoPipe(folder, Render("in.wav", "-", {"--format", "flac"}));
    EXPECT_EQ(flac.run.exitCode, 0) << flac.run.err;
    folder.WriteText("received.flac", flac.received);
    EXPECT_EQ(flac.received.substr(0, 4), "fLaC");
    EXPECT_EQ(ReadToTheEnd(folder / "received.flac"), ReadAudio(folder / "in.wav").samples);
    const Piped fromFlac = IntoPipe(folder, Render("in.flac", "-"));
    EXPECT_EQ(fromFlac.run.exitCode, 0) << fromFlac.run.err;
    EXPECT_EQ(fromFlac.received.substr(0, 4), "RIFF");
    ASSERT_EQ(RunOrma(folder.Path(), Render("in.wav", "out.dat", {"--format", "AU"})).exitCode, 0);
    EXPECT_EQ(folder.ReadText("out.dat").substr(0, 4), ".snd");
    EXPECT_EQ(ReadAudio(folder / "out.dat").samples, ReadAudio(folder / "in.wav").samples);

    // A terminal is refused before anything is written to it.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(screen, 0);
    const auto onTerminal = RunOrmaWithModulePath(folder.Path(), Render("in.wav", "-"), ORMA_TEST_MODULE_DIR,
                                                  {-1, screen});
    close(screen);
    char shown[256];
    const ssize_t got = read(terminal, shown, sizeof shown);
    close(terminal);
    EXPECT_EQ(onTerminal.exitCode, 2);
    EXPECT_EQ(onTerminal.err, "error: -: standard output is a terminal; redirect it into a file or a pipe, or name "
                              "a file\n");
    EXPECT_LE(got, 0) << "the terminal was written";
}

// Where standard output cannot be the output: nothing reaches it, and the error says why.
TEST(Pipeline, StandardOutputIsRefusedWhereItCannotBeTheOutput)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(1000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(folder / "other.wav", Tones(1000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ExpectErrors(folder,
                 {{{"render", "test_module", "in.wav", "other.wav", "-o", "-"}, 2,
                   "render: -o -: standard output takes one input; with several, -o names a folder"},
                  {Render("in.wav", "out.wav", {"--meters", "-"}), 2,
                   "render: --meters -: the meters go to a file, not standard output"},
                  {Render("in.wav", "-", {"--format", "xyz"}), 2,
                   "render: --format xyz: orma writes no .xyz files; it writes .aif, "},
                  {Render("missing.wav", "-"), 1, "missing.wav"}},
                 Stdout::kEmpty);

    const Piped aiff = IntoPipe(folder, Render("in.wav", "-", {"--format", "aiff"}));
    EXPECT_EQ(aiff.run.exitCode, 2);
    EXPECT_EQ(aiff.run.err, "error: -: a pipe takes no AIFF (its header is completed last); it takes WAV, FLAC, AU, "
                            "OGG or RAW\n");
    EXPECT_EQ(aiff.received, "");

    // The input as standard output (opened without truncating it) is left as it is.
    const std::string input = folder.ReadText("in.wav");
    const auto same = RunScript(folder, "\"$ORMA\" render test_module in.wav -o - 1<>in.wav");
    EXPECT_EQ(same.exitCode, 2);
    EXPECT_EQ(same.err, "error: -: the output is the input file; choose another output\n");
    EXPECT_TRUE(folder.ReadText("in.wav") == input);
}

// Into a pipe, a WAV of a known length (an input file of samples of a fixed size) carries its true
// sizes, and one of unknown length (from standard input) the sizes 0xFFFFFFFF that ffmpeg, sox and
// libsndfile read to the end; no byte follows the samples that a reader could take for one more (an
// 8-bit mono WAV's pad byte). An AU of a known length states it too.
TEST(Pipeline, AStreamCarriesTheSizesOfItsLengthAndNothingAfterItsSamples)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "u8.wav", Tones(5001, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    WriteAudio(folder / "float.wav", Tones(3001, 2), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const struct {
        const char* input;
        bool fromStandardInput;
        const char* output;  // a named pipe, else standard output into a pipe
        std::uint32_t frames;
        std::uint32_t frameBytes;
    } cases[] = {
        {"u8.wav", false, "-", 5001, 1},
        {"u8.wav", false, "fifo.wav", 5001, 1},
        {"u8.wav", true, "-", 5001, 1},
        {"u8.wav", true, "fifo.wav", 5001, 1},
        {"float.wav", false, "-", 3001, 8},
        {"float.wav", true, "fifo.wav", 3001, 8},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.input) + (c.fromStandardInput ? " from standard input" : "") +
                                 " into " + c.output;
        const std::string source = c.fromStandardInput ? std::string("cat ") + c.input + " | " : "";
        const std::string input = c.fromStandardInput ? "-" : c.input;
        const std::string script =
            std::string(c.output) == "-"
                ? source + "{ \"$ORMA\" render test_module " + input + " -o -; echo $? >status; } | cat >got.wav"
                : "mkfifo fifo.wav && { cat fifo.wav >got.wav & " + source + "\"$ORMA\" render test_module " + input +
                      " -o fifo.wav; echo $? >status; wait; rm fifo.wav; }";
        const auto run = RunScript(folder, script);
        EXPECT_EQ(folder.ReadText("status"), "0\n") << what << ": " << run.err;
        const std::string received = folder.ReadText("got.wav");
        const std::size_t data = received.find("data");
        if (data == std::string::npos) {
            ADD_FAILURE() << what << ": no WAV received\n" << run.err;
            continue;
        }
        const std::uint32_t dataBytes = c.frames * c.frameBytes;
        EXPECT_EQ(received.size(), data + 8 + dataBytes) << what;
        EXPECT_EQ(LittleEndian32(received, data + 4), c.fromStandardInput ? 0xFFFFFFFFu : dataBytes) << what;
        EXPECT_EQ(LittleEndian32(received, 4), c.fromStandardInput ? 0xFFFFFFFFu : received.size() - 8) << what;
        if (const std::size_t fact = received.find("fact"); fact < data) {
            EXPECT_EQ(LittleEndian32(received, fact + 8), c.fromStandardInput ? 0xFFFFFFFFu / c.frameBytes : c.frames)
                << what;
        }
        EXPECT_EQ(ReadToTheEnd(folder / "got.wav"), ReadAudio(folder / c.input).samples) << what;
    }

    WriteAudio(folder / "in.au", Tones(3001, 1), 44100, SF_FORMAT_AU | SF_FORMAT_PCM_24);
    const auto au = RunScript(folder, "\"$ORMA\" render test_module in.au -o - --format au | cat >got.au");
    EXPECT_EQ(au.exitCode, 0) << au.err;
    const std::string received = folder.ReadText("got.au");
    ASSERT_GE(received.size(), 24u);
    EXPECT_EQ(BigEndian32(received, 8), 3001u * 3);
    EXPECT_TRUE(received == folder.ReadText("in.au"));
}

// A reader that stops early (head -c) gets an error from orma naming the output and how far it got,
// and the exit code 1, in both forms, through standard output or a named pipe; not a death by SIGPIPE.
TEST(Pipeline, AReaderThatStopsEarlyGetsAnError)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "big.wav", Tones(300000, 2), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const std::string form : {"", " --realtime"}) {
        const auto run = RunScript(folder, "{ \"$ORMA\" -q render test_module big.wav -o -" + form +
                                               "; echo $? >status; } | head -c 1000 >/dev/null");
        EXPECT_EQ(folder.ReadText("status"), "1\n") << form;
        EXPECT_EQ(run.err.rfind("error: cannot write -: the reader closed the pipe after ", 0), 0u) << form << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;

        std::vector<std::string> arguments{"-q", "render", "test_module", "big.wav", "-o", "fifo"};
        if (!form.empty())
            arguments.push_back("--realtime");
        PipeReader reader(folder / "fifo", 1000);
        const auto named = RunOrma(folder.Path(), arguments);
        reader.Received();
        std::filesystem::remove(folder / "fifo");
        EXPECT_EQ(named.exitCode, 1) << form;
        EXPECT_EQ(named.err.rfind("error: cannot write fifo: the reader closed the pipe after ", 0), 0u)
            << form << named.err;
    }
}

// Every failure before the first byte releases a reader waiting on a named pipe output (it sees the
// end), and orma does not wait where no reader is there.
TEST(Pipeline, ANamedPipesReaderIsReleasedByEveryFailure)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(1000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(folder / "slow.wav", Tones(1000, 1), 4000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {Render("missing.wav", "fifo"), 1},
        {Render("slow.wav", "fifo"), 1},
        {Render("in.wav", "fifo", {"--set", "nothing=1"}), 2},
        {Render("in.wav", "fifo", {"--set", "gain=+99"}), 2},
        {Render("in.wav", "fifo", {"--preset", "missing.preset"}), 1},
        {Render("in.wav", "fifo", {"--bits", "12"}), 2},
        {Render("in.wav", "fifo", {"--unknown"}), 2},
        {{"render", "no_such_plugin", "in.wav", "-o", "fifo"}, 2},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += argument + " ";
        PipeReader reader(folder / "fifo");
        reader.AwaitWaiting();
        const auto run = RunOrma(folder.Path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.err;
        EXPECT_TRUE(reader.EndedUnaided()) << shown << ": the reader still waits";
        EXPECT_EQ(reader.Received(), "") << shown;
        std::filesystem::remove(folder / "fifo");
    }
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(RunOrma(folder.Path(), Render("missing.wav", "fifo")).exitCode, 1);
}

// A render stopped after it has written into the file that standard output is redirected to leaves
// that file as it was: empty after ">", what it held after ">>"; whether the render ends by itself
// (its input ends just after the signal) or is ended at once (it still waits on its input).
TEST(Pipeline, AStoppedRenderLeavesStandardOutputsFileAsItWas)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(100000, 2), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const struct {
        const char* redirection;
        const char* held;
        bool inputEnds;
    } cases[] = {{">", "", true}, {">>", "EARLIER", true}, {">", "", false}};
    for (const auto& c : cases) {
        folder.WriteText("out.wav", c.held);
        // Half the input, then a writer that holds the pipe open until it is ended.
        const std::string writerEnds = "kill $writer; ";
        const auto run = RunScript(
            folder, std::string("mkfifo in.fifo && { (head -c 200044 in.wav; exec sleep 30) >in.fifo & writer=$!; ") +
                        "\"$ORMA\" -q render test_module in.fifo -o - " + c.redirection + "out.wav & orma=$!; " +
                        "i=0; while [ $(stat -c %s out.wav) -lt 100000 ] && [ $i -lt 500 ]; do sleep 0.01; " +
                        "i=$((i+1)); done; kill -TERM $orma; " + (c.inputEnds ? writerEnds : "") +
                        "wait $orma; echo $? >status; " + (c.inputEnds ? "" : writerEnds) + "wait; rm in.fifo; }");
        const std::string what = std::string(c.redirection) + (c.inputEnds ? "" : ", ended at once");
        EXPECT_EQ(folder.ReadText("status"), "143\n") << what << run.err;
        EXPECT_EQ(folder.ReadText("out.wav"), c.held) << what;
    }
}
