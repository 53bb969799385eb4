// What orma does on a terminal and when interrupted: the progress bar, Ctrl-C and the other stop
// signals. A named pipe as the input holds a render at a known point for as long as a test needs.

#include "tests/e2e/orma_run.h"

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/stat.h>

namespace {

// Starts `orma arguments...` in `folder` with stderr on `errorDescriptor` (stdout discarded).
pid_t StartOrma(const std::filesystem::path& folder, const std::vector<std::string>& arguments, int errorDescriptor)
{
    std::vector<std::string> all{ORMA_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorDescriptor, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The stop signals as on a terminal, whatever this test inherited (a background job ignores SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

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
    PipeFeed(const std::filesystem::path& pipe, std::string wav, std::size_t firstPart)
        : ignorePipe(std::signal(SIGPIPE, SIG_IGN)),
          thread([this, pipe, wav = std::move(wav), firstPart] {
              FILE* file = std::fopen(pipe.c_str(), "wb");
              if (!file)
                  return;
              std::fwrite(wav.data(), 1, firstPart, file);
              std::fflush(file);
              while (!released.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (!cut.load())
                  std::fwrite(wav.data() + firstPart, 1, wav.size() - firstPart, file);
              std::fclose(file);
          })
    {
    }
    ~PipeFeed()
    {
        Release();
        thread.join();
        std::signal(SIGPIPE, ignorePipe);
    }

    // Sends the rest (or, with `cutHere`, ends the stream).
    void Release(bool cutHere = false)
    {
        cut.store(cutHere);
        released.store(true);
    }

private:
    std::atomic<bool> released{false};
    std::atomic<bool> cut{false};
    void (*ignorePipe)(int);
    std::thread thread;
};

// A temporary output beside `name`, as SafeOutput makes it.
bool TemporaryExists(const TemporaryFolder& folder, const std::string& name)
{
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
    WriteAudio(folder / "whole.wav", Tones(96000, 1), 48000);
    ASSERT_EQ(mkfifo((folder / "in.wav").c_str(), 0600), 0);

    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(screen, 0);
    std::string shown;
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
        const pid_t orma = StartOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.wav"}, screen);
        ASSERT_GT(orma, 0);
        for (int tries = 0; tries < 1000 && !TemporaryExists(folder, "out.wav"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        feed.Release();
        EXPECT_EQ(Wait(orma), 0);
    }
    close(screen);
    reader.join();
    close(terminal);

    const auto full = shown.find("in.wav [##############################] 100%\r\033[K");
    ASSERT_NE(full, std::string::npos) << shown;
    EXPECT_LT(shown.find("%"), full) << "a bar while the render waited: " << shown;
    EXPECT_EQ(shown.find("note: out.wav: 96000 frames"), full + 48) << shown;
}

TEST(Terminal, CtrlCStopsTheRenderRemovesItsOutputAndExits130)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "whole.wav", Tones(96000, 1), 48000);
    const std::string wav = folder.ReadText("whole.wav");
    std::filesystem::remove(folder / "whole.wav");
    ASSERT_EQ(mkfifo((folder / "in.wav").c_str(), 0600), 0);
    folder.WriteText("old.csv", "an earlier meter log");

    TemporaryFolder logs;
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
        kill(orma, SIGINT);
        feed.Release(true);
        EXPECT_EQ(Wait(orma), 130);
    }
    close(errors);
    EXPECT_EQ(logs.ReadText("stderr"), "error: interrupted\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.wav", "old.csv"}));
    EXPECT_EQ(folder.ReadText("old.csv"), "an earlier meter log");
}

TEST(Terminal, CtrlCInABatchCountsEveryInputNotRendered)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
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
    EXPECT_EQ(logs.ReadText("stderr"),
              "error: b.wav: interrupted\nerror: c.wav: not rendered (interrupted)\nerror: 2 of 3 inputs failed\n");
    std::vector<std::string> rendered;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
        rendered.push_back(entry.path().filename().string());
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
        kill(orma, SIGHUP);
        EXPECT_EQ(Wait(orma), 128 + SIGHUP);
        feed.Release(true);
    }
    close(errors);
    EXPECT_EQ(logs.ReadText("stderr"), "error: interrupted\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
}

TEST(Terminal, EveryStopSignalAtAnyMomentLeavesNoUnfinishedOutput)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    constexpr int kFrames = 120000;
    WriteAudio(folder / "in.wav", Tones(kFrames, 1), 48000);
    const std::vector<std::vector<std::string>> forms{
        {"-q", "render", "test_module", "in.wav", "-o", "out.wav"},
        {"-q", "render", "test_module", "in.wav", "-o", "out.wav", "--realtime", "--meters", "m.csv"}};

    // The signals are spread over a little more than an uninterrupted render takes, from its very start.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunOrma(folder.Path(), forms[1]).exitCode, 0);
    const auto span = (std::chrono::steady_clock::now() - start) * 5 / 4;
    std::filesystem::remove(folder / "out.wav");
    std::filesystem::remove(folder / "m.csv");

    TemporaryFolder logs;
    std::mt19937 random(23);
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    int interrupted = 0;
    for (int run = 0; run < 30; ++run) {
        const int signal = kSignals[run % 3];
        const auto& arguments = forms[run / 3 % 2];
        const auto delay = run < 6 ? span * 0 : span * std::uniform_real_distribution<double>(0, 1)(random);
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
        EXPECT_TRUE(code == 128 + signal || code == 0) << shown << ": " << code;
        interrupted += code != 0;
        const std::string err = logs.ReadText("stderr");
        EXPECT_TRUE(err.empty() || err == "error: interrupted\n") << shown << ": " << err;
        for (const auto& name : folder.Names())
            EXPECT_TRUE(name == "in.wav" || name == "out.wav" || name == "m.csv") << shown << ": " << name;
        // What is there is complete: the signal came after the render.
        if (std::filesystem::exists(folder / "out.wav")) {
            EXPECT_EQ(ReadAudio(folder / "out.wav").info.frames, kFrames) << shown;
            std::filesystem::remove(folder / "out.wav");
        }
        std::filesystem::remove(folder / "m.csv");
    }
    EXPECT_GE(interrupted, 6);  // the signals sent at the start, at least
}
