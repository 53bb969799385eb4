#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "toolkit/dsp/peak_bypass_head.h"

namespace {

// A read gets both peaks of one publication, never the input peak of one block and the output
// peak of another.
TEST(PeakAndBypassHead, ReadsAPairAsPublished)
{
    PeakAndBypassHead head;
    constexpr int kBlocks = 200000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int k = 1; k <= kBlocks; ++k)
            head.PublishBlock(k, k);
        done.store(true);
    });
    while (!done.load()) {
        double in = 0.0;
        double out = 0.0;
        head.ReadPeaks(&in, &out);
        ASSERT_EQ(in, out);
    }
    audio.join();
}

// Every block publishes a spike of its own: its number as the input peak and a falling value as
// the output peak, so that a read's pair names the last and the first block it covers. While the
// audio thread publishes as fast as it can and this one reads, the reads must cover the blocks one
// after the other, each once: every published peak reaches a read and no read repeats one. (A
// read that asked for the restart only after taking its peaks lost the block published in
// between.)
TEST(PeakAndBypassHead, EveryPublishedPeakReachesOneRead)
{
    PeakAndBypassHead head;
    constexpr int kReads = 20000;
    constexpr double kTop = 1e12;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (long k = 1; !done.load(std::memory_order_relaxed); ++k) {
            head.PublishBlock(static_cast<double>(k), kTop - static_cast<double>(k));
            // Lets a reader that shares this core run now and then.
            if (k % 1024 == 0)
                std::this_thread::yield();
        }
    });
    long lost = 0;
    long repeated = 0;
    double last = 0.0; // the last block read
    // True when the read found new peaks.
    auto read = [&] {
        double in = 0.0;
        double out = 0.0;
        head.ReadPeaks(&in, &out);
        if (in == last)
            return false;
        const double first = kTop - out;
        if (first > last + 1.0)
            lost += static_cast<long>(first - last - 1.0);
        else if (first <= last)
            repeated += static_cast<long>(last - first + 1.0);
        last = in;
        return true;
    };
    for (int reads = 0; reads < kReads;) {
        if (read())
            ++reads;
        else
            std::this_thread::yield(); // lets an audio thread that shares this core run
    }
    done.store(true);
    audio.join();
    read();
    EXPECT_EQ(lost, 0) << "blocks whose peaks no read saw, of " << last;
    EXPECT_EQ(repeated, 0) << "blocks whose peaks a second read saw again, of " << last;
}

TEST(PeakAndBypassHead, RestartAndBypass)
{
    PeakAndBypassHead head;
    double in = 0.0;
    double out = 0.0;
    head.PublishBlock(0.5, 0.25);
    head.PublishBlock(0.25, 0.5);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.5);
    EXPECT_EQ(out, 0.5);
    head.PublishBlock(0.125, 0.0625); // restarted by the read
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.125);
    EXPECT_EQ(out, 0.0625);

    // The bypass zeroes the peaks at once, also against a block that publishes after it.
    head.SetBypass(true);
    EXPECT_TRUE(head.IsBypassed());
    head.PublishBlock(0.75, 0.75);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0);
    EXPECT_EQ(out, 0.0);
    head.SetBypass(false);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0);
    head.PublishBlock(0.0625, 0.03125);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0625);
    EXPECT_EQ(out, 0.03125);
}

} // namespace
