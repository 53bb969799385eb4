#pragma once

// Running `orma render` on an input that arrives as a file, through standard input or through a
// named pipe.

#include "tests/e2e/orma_run.h"
#include "tests/host/pipe_writer.h"

#include <sys/stat.h>

// This process's standard input, which orma inherits, as the read end of a pipe until Restore.
class StandardInputPipe {
public:
    StandardInputPipe()
    {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        saved = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        writeEnd = ends[1];
    }
    ~StandardInputPipe() { Restore(); }

    // The caller closes it.
    int WriteEnd() const { return writeEnd; }
    // Closes this process's read end: a writer still waiting fails.
    void Restore()
    {
        if (saved >= 0) {
            dup2(saved, STDIN_FILENO);
            close(saved);
        }
        saved = -1;
    }

private:
    int saved = -1;
    int writeEnd = -1;
};

// Runs orma with `bytes` coming through a pipe: its standard input ("-" among the arguments) or,
// with `fifo`, the named pipe of that name in `folder`.
inline RunResult RunFed(const TemporaryFolder& folder, const std::vector<std::string>& arguments,
                        const std::string& bytes, const std::string& fifo = "")
{
    RunResult run;
    if (fifo.empty()) {
        StandardInputPipe input;
        PipeWriter writer([end = input.WriteEnd()] { return end; }, bytes);
        run = RunOrma(folder.Path(), arguments);
        input.Restore();
        return run;
    }
    const auto path = folder / fifo;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    {
        PipeWriter writer([path] { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }, bytes);
        run = RunOrma(folder.Path(), arguments);
        // Releases a writer that orma never met.
        if (const int unblock = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); unblock >= 0)
            close(unblock);
    }
    std::filesystem::remove(path);
    return run;
}

// How an input reaches orma: named as a file, through standard input, through a named pipe.
inline constexpr const char* kWays[] = {"a file", "standard input", "a named pipe"};

// The name orma is given for an input that arrives `way`.
inline std::string InputName(const std::string& way)
{
    return way == "a file" ? "in.file" : way == "standard input" ? "-" : "in.fifo";
}

// `orma render test_module INPUT -o out.wav -f` with `bytes` arriving `way`.
inline RunResult RenderArriving(TemporaryFolder& folder, const std::string& way, const std::string& bytes)
{
    const std::string name = InputName(way);
    const std::vector<std::string> arguments{"render", "test_module", name, "-o", "out.wav", "-f"};
    if (way != "a file")
        return RunFed(folder, arguments, bytes, way == "a named pipe" ? name : "");
    folder.WriteText(name, bytes);
    return RunOrma(folder.Path(), arguments);
}

// Neither a warning nor an error.
inline void ExpectRead(const RunResult& run, const std::string& what)
{
    EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << what << "\n" << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << what << "\n" << run.err;
}

// The frames that libsndfile gives when read to their end.
inline std::size_t FramesToTheEnd(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    std::vector<float> chunk(1024 * static_cast<std::size_t>(info.channels));
    std::size_t frames = 0;
    for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), 1024)) > 0;)
        frames += static_cast<std::size_t>(got);
    sf_close(file);
    return frames;
}
