#pragma once

// Inputs that reach the `orma` under test through a pipe: its standard input or a named pipe.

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
