#pragma once

// Reading what `orma` writes into a named pipe, and files whose header may not give their length.

#include "tests/e2e/orma_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>

// Makes a named pipe and reads what is written into it, all of it or, with `most`, that many bytes
// before it closes the pipe as a reader that stops early does, until Received (which, should
// nothing have opened the pipe, releases the reader).
class PipeReader {
public:
    explicit PipeReader(std::filesystem::path fifo, std::size_t most = std::numeric_limits<std::size_t>::max())
        : path(std::move(fifo))
    {
        if (mkfifo(path.c_str(), 0600) != 0)
            ADD_FAILURE() << "cannot make " << path;
        thread = std::thread([this, most] {
            task.store(gettid());
            if (FILE* pipe = std::fopen(path.c_str(), "rb")) {
                char chunk[4096];
                for (std::size_t got; bytes.size() < most &&
                                      (got = std::fread(chunk, 1, std::min(sizeof chunk, most - bytes.size()), pipe)) > 0;)
                    bytes.append(chunk, got);
                std::fclose(pipe);
            }
            ended.store(true);
        });
    }
    ~PipeReader() { Received(); }

    // Waits until the reader sleeps in its open of the pipe, waiting for a writer, as `cat` started
    // before the writer does.
    void AwaitWaiting() const
    {
        for (int tries = 0; tries < 1000; ++tries) {
            if (const pid_t id = task.load(); id != 0) {
                const std::string where = "/proc/self/task/" + std::to_string(id) + "/";
                std::ifstream status(where + "stat");
                std::string state;
                status.ignore(std::numeric_limits<std::streamsize>::max(), ')') >> state;
                long call = -1;
                std::ifstream(where + "syscall") >> call;
                if (state == "S" && call == SYS_openat)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the reader of " << path << " never waited in its open";
    }

    // Whether the reader ended by itself, once a writer has come and gone (it gets a few seconds).
    bool EndedUnaided() const
    {
        for (int tries = 0; tries < 500 && !ended.load(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ended.load();
    }

    const std::string& Received()
    {
        if (thread.joinable()) {
            if (const int unblock = open(path.c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0)
                close(unblock);
            thread.join();
        }
        return bytes;
    }

private:
    std::filesystem::path path;
    std::string bytes;
    std::atomic<pid_t> task{0};
    std::atomic<bool> ended{false};
    std::thread thread;
};

// The samples of a file whose header may not say how many there are (a stream).
inline Planar ReadToTheEnd(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    Planar samples(channels);
    std::vector<float> chunk(1024 * channels);
    for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), 1024)) > 0;)
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) * channels; ++i)
            samples[i % channels].push_back(chunk[i]);
    sf_close(file);
    return samples;
}
