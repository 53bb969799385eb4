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
