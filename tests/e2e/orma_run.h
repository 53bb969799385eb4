#pragma once

// Running the built `orma` program on small generated files.

#include "platform/toolbox/png/png_file.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment of a run: the caller's, with `modulePath` as ORMA_MODULE_PATH, or without
// ORMA_MODULE_PATH as a user has it when `modulePath` is empty.
inline std::vector<std::string> ModulePathEnvironment(const std::string& modulePath)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string_view(*variable).rfind("ORMA_MODULE_PATH=", 0) != 0)
            environment.emplace_back(*variable);
    if (!modulePath.empty())
        environment.push_back("ORMA_MODULE_PATH=" + modulePath);
    return environment;
}

// The environment with the test modules' folder as ORMA_MODULE_PATH (the test modules stay out of
// the folder users load from), or without ORMA_MODULE_PATH as a user has it.
inline std::vector<std::string> RunEnvironment(bool withTestModules)
{
    return ModulePathEnvironment(withTestModules ? ORMA_TEST_MODULE_DIR : "");
}

// Descriptors of the test's that a run takes as its standard input and output; -1 keeps the
// test's standard input, and captures standard output.
struct StandardStreams {
    int input = -1;
    int output = -1;
};

// Runs `orma arguments...` in `folder` with `modulePath` as ORMA_MODULE_PATH (none when empty);
// stdout (unless `streams` gives it) and stderr are captured beside the folder, not in it. SIGPIPE
// ends the program, as it does in a shell.
inline RunResult RunOrmaWithModulePath(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                       const std::string& modulePath, StandardStreams streams = {})
{
    static TemporaryFolder logs;
    const auto outPath = logs / "stdout";
    const auto errPath = logs / "stderr";
    std::vector<std::string> all{ORMA_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ModulePathEnvironment(modulePath);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.input, STDIN_FILENO);
    if (streams.output >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.output, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    RunResult result;
    if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (streams.output < 0)
        result.out = logs.ReadText("stdout");
    result.err = logs.ReadText("stderr");
    return result;
}

// The same in RunEnvironment(withTestModules).
inline RunResult RunOrma(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                         bool withTestModules = true)
{
    return RunOrmaWithModulePath(folder, arguments, withTestModules ? ORMA_TEST_MODULE_DIR : "");
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

inline std::filesystem::path TestModulePath()
{
    return std::filesystem::path(ORMA_TEST_MODULE_DIR) / "test_module.dpm";
}

// Skips the test while the tests' own module is not built.
#define REQUIRE_TEST_MODULE()                                                                        \
    if (!std::filesystem::exists(TestModulePath()))                                                  \
    GTEST_SKIP() << "no " << TestModulePath()

// A header's 32-bit field, little-endian (RIFF).
inline std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

using Planar = std::vector<std::vector<float>>;

// A few tones of different pitch per channel, below full scale.
inline Planar Tones(int frames, int channels, double amplitude = 0.5)
{
    Planar signal(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            signal[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                static_cast<float>(amplitude * std::sin(0.031 * (c + 1) * i) * (0.6 + 0.4 * std::cos(0.0007 * i)));
    return signal;
}

inline void WriteAudio(const std::filesystem::path& path, const Planar& signal, int rate,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(signal.size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::size_t frames = signal.front().size();
    std::vector<float> interleaved(frames * signal.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < signal.size(); ++c)
            interleaved[i * signal.size() + c] = signal[c][i];
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

struct Audio {
    SF_INFO info{};
    Planar samples;
};

inline Audio ReadAudio(const std::filesystem::path& path)
{
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return audio;
    }
    const auto channels = static_cast<std::size_t>(audio.info.channels);
    const auto frames = static_cast<std::size_t>(audio.info.frames);
    std::vector<float> interleaved(frames * channels);
    sf_readf_float(file, interleaved.data(), audio.info.frames);
    sf_close(file);
    audio.samples.assign(channels, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            audio.samples[c][i] = interleaved[i * channels + c];
    return audio;
}

// Every file's name and content, to show that a command left the folder as it was.
inline std::map<std::string, std::string> Snapshot(const TemporaryFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& name : folder.Names())
        files[name] = std::filesystem::is_regular_file(folder / name) ? folder.ReadText(name) : "<not a file>";
    return files;
}

struct ErrorCase {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
};

enum class Stdout { kAnything, kEmpty };

// Runs each case in `folder` and expects its exit code, one "error:" line on stderr holding its
// message, and the folder left as it was; with Stdout::kEmpty, nothing on stdout either.
inline void ExpectErrors(const TemporaryFolder& folder, const std::vector<ErrorCase>& cases,
                         Stdout stdoutExpected = Stdout::kAnything)
{
    const auto before = Snapshot(folder);
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += argument + " ";
        const RunResult run = RunOrma(folder.Path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << ": more than one line\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
        if (stdoutExpected == Stdout::kEmpty) {
            EXPECT_EQ(run.out, "") << shown;
        }
        EXPECT_EQ(Snapshot(folder), before) << shown;
    }
}

// Pixels of exactly one colour within a rectangle (left, top inclusive; right, bottom exclusive).
inline int CountColour(const RgbaImage& image, int left, int top, int right, int bottom, std::uint8_t red,
                       std::uint8_t green, std::uint8_t blue)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            count += p[0] == red && p[1] == green && p[2] == blue;
        }
    return count;
}
