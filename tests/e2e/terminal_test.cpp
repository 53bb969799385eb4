// What orma does on a terminal and when interrupted: the progress bar, and Ctrl-C. A named pipe as
// the input holds a render at a known point for as long as a test needs.

#include "tests/e2e/orma_run.h"

#include <chrono>
#include <csignal>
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
    std::vector<std::string> environment = RunEnvironment(true);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorDescriptor, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child = -1;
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
