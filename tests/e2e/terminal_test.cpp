// What orma does on a terminal and when interrupted: the progress bar, Ctrl-C and the other stop
// signals. A named pipe as the input holds a render at a known point for as long as a test needs.

#include "tests/e2e/orma_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/stat.h>

namespace {

// Starts `orma arguments...` in `folder` with stderr on `errorDescriptor` (stdout discarded), with
// `extra` variables in its environment.
pid_t StartOrma(const std::filesystem::path& folder, const std::vector<std::string>& arguments, int errorDescriptor,
                const std::vector<std::string>& extra = {})
{
    std::vector<std::string> all{ORMA_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = RunEnvironment(true);
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorDescriptor, STDERR_FILENO);
    // The directory change happens in the child before the exec, so orma runs inside `folder`
    // while this test's own working directory stays as it was.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The stop signals as on a terminal, whatever this test inherited (a background job ignores SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    // posix_spawnattr_setsigmask copies the set when it is called, so the child's mask stays empty
    // even though the three stop signals are added to `signals` below for the default set.
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // Without these flags posix_spawn ignores both the mask and the default set stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    // posix_spawn reports failure through its return value, not errno; the -1 it leaves here makes
    // each caller's ASSERT_GT on the pid fail.
    if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Returns the exit code as a shell reports it: the status of a normal exit, or 128 plus the number
// of the signal that ended the child, so SIGINT (2) gives 130 and SIGHUP (1) gives 129.
int Wait(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Feeds a WAV file into a named pipe in two parts, the second when `release` says so. A reader that
// went away makes writes fail instead of ending the test.
class PipeFeed {
public:
    // Members start in declaration order, so both atomics and the saved SIGPIPE disposition are
    // set before the thread starts and reads them.
    PipeFeed(const std::filesystem::path& pipe, std::string wav, std::size_t firstPart)
        : ignorePipe(std::signal(SIGPIPE, SIG_IGN)),
          thread([this, pipe, wav = std::move(wav), firstPart] {
              // Opening a FIFO for writing blocks until a reader opens it, so this thread waits
              // here until orma opens its input.
              FILE* file = std::fopen(pipe.c_str(), "wb");
              if (!file)
                  return;
              // SIGPIPE is ignored, so if orma has closed the pipe this write fails with EPIPE
              // instead of killing the test; the results of these writes are not checked.
              std::fwrite(wav.data(), 1, firstPart, file);
              // Pushes the first part out of the stdio buffer now, so orma can read it while the
              // thread waits for the release.
              std::fflush(file);
              while (!released.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              // With a cut, the rest is never written, and the fclose below gives orma end-of-file
              // partway through its input.
              if (!cut.load())
                  std::fwrite(wav.data() + firstPart, 1, wav.size() - firstPart, file);
              std::fclose(file);
          })
    {
    }
    // Releases the thread in case no test step did, joins it, and only then restores the SIGPIPE
    // disposition it replaced.
    ~PipeFeed()
    {
        Release();
        thread.join();
        std::signal(SIGPIPE, ignorePipe);
    }

    // Sends the rest (or, with `cutHere`, ends the stream).
    void Release(bool cutHere = false)
    {
        // Stored before `released`, and the thread reads `released` first, so once it sees the
        // release it also sees this value.
        cut.store(cutHere);
        released.store(true);
    }

private:
    std::atomic<bool> released{false};
    std::atomic<bool> cut{false};
    // The SIGPIPE disposition that std::signal returned in the constructor; the destructor puts it
    // back.
    void (*ignorePipe)(int);
    // Declared last so that it starts only after every member above is initialized.
    std::thread thread;
};

// A temporary output beside `name`, as SafeOutput makes it.
bool TemporaryExists(const TemporaryFolder& folder, const std::string& name)
{
    // A prefix test: for "out.wav" it matches a name such as ".out.wav.orma-1234.AbC123.tmp".
    for (const auto& entry : folder.Names())
        if (entry.rfind("." + name + ".", 0) == 0)
            return true;
    return false;
}

}  // namespace

TEST(Terminal, TheProgressBarEndsAtFullAndClearsItsLineBeforeTheNote)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // 96000 frames at 48000 Hz is two seconds of audio.
    WriteAudio(folder / "whole.wav", Tones(96000, 1), 48000);
    // orma opens this FIFO as its input and blocks reading it until the feed writes, which holds
    // the render at a known point.
    ASSERT_EQ(mkfifo((folder / "in.wav").c_str(), 0600), 0);

    // A pseudoterminal: the test reads the master side, and orma's stderr is the slave side, so
    // orma writes to a terminal; O_NOCTTY keeps either side from becoming this test's controlling
    // terminal.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(screen, 0);
    std::string shown;
    // Drains the master so that orma's writes never stall on a full buffer; the loop ends when
    // read returns 0 or fails, as it does once every descriptor of the slave is closed.
    std::thread reader([&] {
        char chunk[512];
        for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;)
            shown.append(chunk, static_cast<std::size_t>(got));
    });

    const std::string wav = folder.ReadText("whole.wav");
    {
        // Half the input, then, from when the render starts, a pause longer than the half second
        // before the bar shows.
        PipeFeed feed(folder / "in.wav", wav, wav.size() / 2);
        // stderr is the slave side of the pseudoterminal, so orma's progress output reaches
        // `shown`.
        const pid_t orma = StartOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.wav"}, screen);
        ASSERT_GT(orma, 0);
        // Waits up to 1000 × 10 ms, ten seconds, for the temporary output, the sign that the
        // render has started.
        for (int tries = 0; tries < 1000 && !TemporaryExists(folder, "out.wav"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One second, longer than the half second the comment above gives before the bar shows,
        // while orma still waits for the rest of its input.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        feed.Release();
        EXPECT_EQ(Wait(orma), 0);
    }
    // orma has exited by now and the feed is joined; closing the last slave descriptor ends the
    // reader's loop.
    close(screen);
    reader.join();
    close(terminal);

    // The finished bar is 30 '#' marks and 100%, followed by a carriage return and ESC [K, which
    // clears the line.
    const auto full = shown.find("in.wav [##############################] 100%\r\033[K");
    ASSERT_NE(full, std::string::npos) << shown;
    // The first '%' must come before the full bar, so some bar was drawn during the pause.
    EXPECT_LT(shown.find("%"), full) << "a bar while the render waited: " << shown;
    // 48 is the length of the string searched for above (7 + 1 + 30 + 1 + 5 + 1 + 3), so the note
    // must start exactly where that string ends.
    EXPECT_EQ(shown.find("note: out.wav: 96000 frames"), full + 48) << shown;
}

TEST(Terminal, CtrlCStopsTheRenderRemovesItsOutputAndExits130)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "whole.wav", Tones(96000, 1), 48000);
    const std::string wav = folder.ReadText("whole.wav");
    // The bytes stay in `wav`; removing the file leaves only the names the final check expects.
    std::filesystem::remove(folder / "whole.wav");
    ASSERT_EQ(mkfifo((folder / "in.wav").c_str(), 0600), 0);
    // An existing meter log that the interrupted render, run with -f, must leave with its earlier
    // contents.
    folder.WriteText("old.csv", "an earlier meter log");

    TemporaryFolder logs;
    // stderr goes to a file in a separate folder so that it does not show up in folder.Names().
    const int errors = open((logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    {
        // Less than a pipe holds, so the feed never waits for orma.
        PipeFeed feed(folder / "in.wav", wav, 16384);
        const pid_t orma = StartOrma(folder.Path(),
                                     {"render", "test_module", "in.wav", "-o", "out.wav", "--meters", "old.csv", "-f"},
                                     errors);
        ASSERT_GT(orma, 0);
        // The render holds, waiting for the rest of the input, once its temporary output is there.
        for (int tries = 0; tries < 1000 && !TemporaryExists(folder, "out.wav"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(TemporaryExists(folder, "out.wav"));
        // The signal arrives while orma is blocked reading; the cut that follows closes the pipe
        // so that the blocked read returns without the rest of the input.
        kill(orma, SIGINT);
        feed.Release(true);
        // 130 is 128 + SIGINT; the message checked below shows that orma itself reported the
        // interruption.
        EXPECT_EQ(Wait(orma), 130);
    }
    close(errors);
    EXPECT_EQ(logs.ReadText("stderr"), "error: interrupted\n");
    // No out.wav, no temporary, and no new meter log: only the FIFO and the earlier file remain.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.wav", "old.csv"}));
    EXPECT_EQ(folder.ReadText("old.csv"), "an earlier meter log");
}

TEST(Terminal, CtrlCInABatchCountsEveryInputNotRendered)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // a.wav and c.wav are short and render at once; b.wav, the FIFO between them, is where the
    // batch holds.
    WriteAudio(folder / "a.wav", Tones(1000, 1), 48000);
    WriteAudio(folder / "c.wav", Tones(1000, 1), 48000);
    WriteAudio(folder / "whole.wav", Tones(96000, 1), 48000);
    const std::string wav = folder.ReadText("whole.wav");
    std::filesystem::remove(folder / "whole.wav");
    ASSERT_EQ(mkfifo((folder / "b.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "out");

    TemporaryFolder logs;
    const int errors = open((logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    {
        PipeFeed feed(folder / "b.wav", wav, 16384);
        const pid_t orma =
            StartOrma(folder.Path(), {"render", "test_module", "a.wav", "b.wav", "c.wav", "-o", "out", "-q"}, errors);
        ASSERT_GT(orma, 0);
        // a.wav rendered, b.wav's render waits for the rest of its input.
        const auto waiting = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
                if (entry.path().filename().string().rfind(".b.wav.", 0) == 0)
                    return true;
            return false;
        };
        for (int tries = 0; tries < 1000 && !waiting(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(waiting());
        kill(orma, SIGINT);
        feed.Release(true);
        EXPECT_EQ(Wait(orma), 130);
    }
    close(errors);
    // b.wav was interrupted, c.wav never started, and both count as failed, 2 of 3.
    EXPECT_EQ(logs.ReadText("stderr"),
              "error: b.wav: interrupted\nerror: c.wav: not rendered (interrupted)\nerror: 2 of 3 inputs failed\n");
    std::vector<std::string> rendered;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
        rendered.push_back(entry.path().filename().string());
    // Only a.wav's complete output is in out/, and no temporary from b.wav is left behind.
    EXPECT_EQ(rendered, std::vector<std::string>{"a.wav"});
}

TEST(Terminal, AStopSignalThatFindsTheRenderWaitingOnItsInputStillRemovesTheOutput)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "whole.wav", Tones(96000, 1), 48000);
    const std::string wav = folder.ReadText("whole.wav");
    std::filesystem::remove(folder / "whole.wav");
    ASSERT_EQ(mkfifo((folder / "in.wav").c_str(), 0600), 0);

    TemporaryFolder logs;
    const int errors = open((logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    {
        // The rest of the input comes only after orma has ended.
        PipeFeed feed(folder / "in.wav", wav, 16384);
        const pid_t orma = StartOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.wav"}, errors);
        ASSERT_GT(orma, 0);
        for (int tries = 0; tries < 1000 && !TemporaryExists(folder, "out.wav"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(TemporaryExists(folder, "out.wav"));
        // Sent while orma is still blocked on its input, because the feed is released only after
        // orma has exited.
        kill(orma, SIGHUP);
        // This is 128 + SIGHUP whether orma exits with that code or the signal ends it.
        EXPECT_EQ(Wait(orma), 128 + SIGHUP);
        // The cut lets the writer thread end; orma has already gone, so its writes fail harmlessly
        // under the ignored SIGPIPE.
        feed.Release(true);
    }
    close(errors);
    EXPECT_EQ(logs.ReadText("stderr"), "error: interrupted\n");
    // The temporary output seen before the signal is gone.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
}

TEST(Terminal, EveryStopSignalAtAnyMomentLeavesNoUnfinishedOutput)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // 120000 frames at 48000 Hz is 2.5 seconds of audio.
    constexpr int kFrames = 120000;
    WriteAudio(folder / "in.wav", Tones(kFrames, 1), 48000);
    const std::vector<std::vector<std::string>> forms{
        {"-q", "render", "test_module", "in.wav", "-o", "out.wav"},
        {"-q", "render", "test_module", "in.wav", "-o", "out.wav", "--realtime", "--meters", "m.csv"}};

    // The signals are spread over a little more than an uninterrupted render takes, from its very start.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunOrma(folder.Path(), forms[1]).exitCode, 0);
    // Five quarters of one uninterrupted run: a render that took 2 s gives a span of 2.5 s.
    const auto span = (std::chrono::steady_clock::now() - start) * 5 / 4;
    std::filesystem::remove(folder / "out.wav");
    std::filesystem::remove(folder / "m.csv");

    TemporaryFolder logs;
    // A fixed seed, so every test run uses the same delays.
    std::mt19937 random(23);
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    int interrupted = 0;
    for (int run = 0; run < 30; ++run) {
        // The signal cycles on each run and the form changes every three runs, so runs 0–5 send
        // each signal to each form.
        const int signal = kSignals[run % 3];
        const auto& arguments = forms[run / 3 % 2];
        // The first six runs send their signal at once; span * 0 keeps the duration type that
        // sleep_for takes.
        const auto delay = run < 6 ? span * 0 : span * std::uniform_real_distribution<double>(0, 1)(random);
        // O_TRUNC gives each run an empty log.
        const int errors = open((logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(errors, 0);
        const pid_t orma = StartOrma(folder.Path(), arguments, errors);
        ASSERT_GT(orma, 0);
        std::this_thread::sleep_for(delay);
        kill(orma, signal);
        const int code = Wait(orma);
        close(errors);

        // Stopped (or ended by the signal before orma could take it), or done before it came.
        const std::string shown = "run " + std::to_string(run) + ", signal " + std::to_string(signal);
        // A run that finished before its signal exits with 0; any other must show the signal's
        // code.
        EXPECT_TRUE(code == 128 + signal || code == 0) << shown << ": " << code;
        interrupted += code != 0;
        const std::string err = logs.ReadText("stderr");
        EXPECT_TRUE(err.empty() || err == "error: interrupted\n") << shown << ": " << err;
        // Any temporary or other leftover name fails here.
        for (const auto& name : folder.Names())
            EXPECT_TRUE(name == "in.wav" || name == "out.wav" || name == "m.csv") << shown << ": " << name;
        // What is there is complete: the signal came after the render.
        if (std::filesystem::exists(folder / "out.wav")) {
            // A surviving output has every frame, so it was written by a render that finished.
            EXPECT_EQ(ReadAudio(folder / "out.wav").info.frames, kFrames) << shown;
            std::filesystem::remove(folder / "out.wav");
        }
        std::filesystem::remove(folder / "m.csv");
    }
    EXPECT_GE(interrupted, 6);  // the signals sent at the start, at least
}

TEST(Terminal, AStopBeforeTheCommitRemovesEverythingAndOneAfterItChangesNothing)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "a.wav", Tones(3000, 1), 48000);
    WriteAudio(folder / "b.wav", Tones(3000, 2), 48000);
    std::filesystem::create_directory(folder / "out");
    TemporaryFolder logs;

    // One scenario: where orma raises the signal on itself, the command, and the exit code, stderr
    // prefix and rewritten outputs expected from it.
    struct Case {
        std::string signalAt;  // ORMA_TEST_SIGNAL: where orma raises the signal itself
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
        std::vector<std::string> outputs;  // complete, in out/
    };
    const std::vector<std::string> one{"render", "test_module", "a.wav", "-o", "out/a.wav", "--meters", "out/a.csv"};
    const std::vector<std::string> batch{"-q", "render", "test_module", "a.wav", "b.wav", "-o", "out"};
    const std::vector<Case> cases{
        // After the last block, before the commit: the stop wins, nothing is written.
        {"rendered:" + std::to_string(SIGTERM), one, 128 + SIGTERM, "error: interrupted\n", {}},
        // Just after the commit: the render is complete and says so; the stop changes nothing.
        {"committed:" + std::to_string(SIGINT), one, 0, "note: out/a.wav: 3000 frames, peak", {"a.csv", "a.wav"}},
        // Written in place, the output has had all its data after the last block.
        {"rendered:" + std::to_string(SIGTERM), {"render", "test_module", "a.wav", "-o", "/dev/null"}, 0,
         "note: /dev/null: 3000 frames, peak", {}},
        {"rendered:" + std::to_string(SIGHUP), batch, 128 + SIGHUP,
         "error: a.wav: interrupted\nerror: b.wav: not rendered (interrupted)\nerror: 2 of 2 inputs failed\n", {}},
        {"committed:" + std::to_string(SIGINT), batch, 130,
         "error: b.wav: not rendered (interrupted)\nerror: 1 of 2 inputs failed\n", {"a.wav"}},
    };
    for (const auto& c : cases) {
        // Over earlier outputs, which a stop before the commit leaves as they were.
        for (const char* name : {"a.wav", "b.wav", "a.csv"})
            folder.WriteText(std::string("out/") + name, "earlier");
        std::vector<std::string> arguments = c.arguments;
        // Every case runs with -f, over the files written just above.
        arguments.push_back("-f");
        const int errors = open((logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(errors, 0);
        // The test sends no signal: orma raises it itself at the point named in ORMA_TEST_SIGNAL,
        // as "stage:number".
        const pid_t orma = StartOrma(folder.Path(), arguments, errors, {"ORMA_TEST_SIGNAL=" + c.signalAt});
        ASSERT_GT(orma, 0);
        const int code = Wait(orma);
        close(errors);
        // arguments[2] is "a.wav" for the single-input commands and "test_module" for the batch,
        // which starts with "-q".
        const std::string shown = c.signalAt + " " + arguments[2];
        EXPECT_EQ(code, c.exitCode) << shown;
        const std::string err = logs.ReadText("stderr");
        // Only a prefix is compared, because the note goes on after "peak".
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << shown;
        // The word "interrupted" appears exactly when the expected exit code is not zero.
        EXPECT_EQ(err.find("interrupted") == std::string::npos, c.exitCode == 0) << shown << ": " << err;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
            const std::string name = entry.path().filename().string();
            const bool complete = std::find(c.outputs.begin(), c.outputs.end(), name) != c.outputs.end();
            // A file must have changed exactly when the case lists it as a complete output.
            EXPECT_EQ(folder.ReadText("out/" + name) != "earlier", complete) << shown << ": " << name;
            if (complete && name.ends_with(".wav")) {
                EXPECT_EQ(ReadAudio(entry.path()).info.frames, 3000) << shown << ": " << name;
            }
        }
        // Always the three earlier files: the stop left no temporary and no extra file in out/,
        // and the /dev/null case wrote nothing there.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"), {}), 3) << shown;
    }
}

TEST(Terminal, ALaterRunRemovesTheTemporaryOutputOfAKilledRenderAndNothingElse)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "whole.wav", Tones(96000, 1), 48000);
    const std::string wav = folder.ReadText("whole.wav");
    std::filesystem::remove(folder / "whole.wav");
    WriteAudio(folder / "a.wav", Tones(1000, 1), 48000);
    ASSERT_EQ(mkfifo((folder / "in.wav").c_str(), 0600), 0);

    // A render killed while it waits for its input leaves its temporary output, named after it.
    pid_t killed = -1;
    {
        PipeFeed feed(folder / "in.wav", wav, 16384);
        // The child keeps its own copy after the dup2, so the descriptor is closed once orma has
        // started.
        const int errors = open("/dev/null", O_WRONLY);
        killed = StartOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.wav"}, errors);
        close(errors);
        ASSERT_GT(killed, 0);
        for (int tries = 0; tries < 1000 && !TemporaryExists(folder, "out.wav"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(TemporaryExists(folder, "out.wav"));
        // SIGKILL cannot be caught, so orma gets no chance to remove its temporary output.
        kill(killed, SIGKILL);
        EXPECT_EQ(Wait(killed), 128 + SIGKILL);
        feed.Release(true);
    }
    std::string left;
    for (const auto& name : folder.Names())
        if (name.rfind(".out.wav.", 0) == 0)
            left = name;
    // The killed render's own pid, between ".orma-" and the next dot.
    const std::string owner = ".orma-" + std::to_string(killed) + ".";
    // The template is 25 characters, six of them random; for pid 4321 the name is 29 characters
    // long.
    ASSERT_EQ(left.size(), std::string(".out.wav.orma-.XXXXXX.tmp").size() + std::to_string(killed).size()) << left;
    // Offset 8 is the length of ".out.wav", so the owner part starts at the dot just after it.
    EXPECT_EQ(left.compare(8, owner.size(), owner), 0) << left;
    EXPECT_TRUE(left.ends_with(".tmp")) << left;

    // Names of nearly that form, a live process's (this test's), and a file its holder keeps locked
    // (a process elsewhere, in another PID namespace, whose number means nothing here) all stay.
    const std::string dead = std::to_string(killed);
    const std::string alive = std::to_string(getpid());
    // Each name departs from the removable form in one way: a live pid, an extra suffix, a leading
    // zero, five random characters, a non-alphanumeric character, another prefix, no dash, no
    // leading dot, an empty output name, no owner; the last three keep the form but are set up
    // below as a locked file, a link and a folder.
    const std::vector<std::string> kept{".a.wav.orma-" + alive + ".AbC123.tmp",
                                        ".a.wav.orma-" + dead + ".AbC123.tmp.bak",
                                        ".a.wav.orma-0" + dead + ".AbC123.tmp",
                                        ".a.wav.orma-" + dead + ".AbC12.tmp",
                                        ".a.wav.orma-" + dead + ".AbC-23.tmp",
                                        ".a.wav.sox-" + dead + ".AbC123.tmp",
                                        ".a.wav.orma" + dead + ".AbC123.tmp",
                                        "a.wav.orma-" + dead + ".AbC123.tmp",
                                        "..orma-" + dead + ".AbC123.tmp",
                                        ".a.wav.AbC123.tmp",
                                        ".locked.wav.orma-" + dead + ".AbC123.tmp",
                                        ".link.wav.orma-" + dead + ".AbC123.tmp",
                                        ".folder.wav.orma-" + dead + ".AbC123.tmp"};
    for (const auto& name : kept)
        folder.WriteText(name, "kept");
    // kept[11] becomes a symbolic link and kept[12] a directory, both under removable-looking
    // names.
    std::filesystem::remove(folder / kept[11]);
    std::filesystem::create_symlink("a.wav", folder / kept[11]);
    std::filesystem::remove(folder / kept[12]);
    std::filesystem::create_directory(folder / kept[12]);
    const int locked = open((folder / kept[10]).c_str(), O_RDWR);
    ASSERT_GE(locked, 0);
    // Zero l_start and l_len lock the whole file; an F_OFD_SETLK lock belongs to the open file
    // description rather than the process, so it stands for a holder whose pid means nothing here.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(locked, F_OFD_SETLK, &lock), 0);
    // Another output's, of the same dead process.
    const std::string other = ".other.wav.orma-" + dead + ".zZ09aA.tmp";
    folder.WriteText(other, "");

    const RunResult run = RunOrma(folder.Path(), {"render", "test_module", "a.wav", "-o", "out.wav"});
    // The lock is held for the whole of the later run.
    close(locked);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> notes = Lines(run.err);
    // Two removal notes followed by the render's own final note, which pop_back drops; the removal
    // order is not fixed, so both lists are sorted.
    ASSERT_EQ(notes.size(), 3u) << run.err;
    notes.pop_back();
    std::sort(notes.begin(), notes.end());
    const std::string because = ", left unfinished by orma process " + dead + ", which no longer runs";
    std::vector<std::string> removed{"note: removed " + left + because, "note: removed " + other + because};
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(notes, removed);

    std::vector<std::string> expected = kept;
    // Everything kept stays, next to the inputs and the new out.wav; both temporaries of the
    // killed process are gone.
    expected.insert(expected.end(), {"a.wav", "in.wav", "out.wav"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Names(), expected);
}
