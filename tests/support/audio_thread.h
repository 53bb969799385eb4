#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

// Stands in for the host's audio thread in the tests where two threads meet an engine: runs
// `block` over and over on a thread of its own, counting the blocks, until stopped. The test's
// own thread plays the user-interface thread.
class AudioThread {
public:
    explicit AudioThread(std::function<void()> block)
        : thread([this, run = std::move(block)] {
              while (!stop.load(std::memory_order_relaxed)) {
                  run();
                  blocks.fetch_add(1, std::memory_order_release);
              }
          })
    {
    }
    ~AudioThread() { Stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    long Blocks() const { return blocks.load(std::memory_order_acquire); }
    // Returns once `count` more blocks have ended; a block that was running counts as one.
    void WaitForBlocks(long count) const
    {
        const long target = Blocks() + count;
        while (Blocks() < target)
            std::this_thread::yield();
    }
    void Stop()
    {
        stop.store(true, std::memory_order_relaxed);
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread thread;
};
