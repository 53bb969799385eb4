#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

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
    EXPECT_TRUE(head.BeginBlock());
    head.PublishBlock(0.75, 0.75);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0);
    EXPECT_EQ(out, 0.0);
    head.SetBypass(false);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0);
    EXPECT_FALSE(head.BeginBlock());
    head.PublishBlock(0.0625, 0.03125);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0625);
    EXPECT_EQ(out, 0.03125);

    // Switched off again while off: a block that began before reaches no read, and the first
    // block after restarts the peaks instead of raising that block's.
    EXPECT_FALSE(head.BeginBlock());
    head.SetBypass(false);
    head.PublishBlock(0.5, 0.5);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.0);
    EXPECT_FALSE(head.BeginBlock());
    head.PublishBlock(0.25, 0.125);
    head.ReadPeaks(&in, &out);
    EXPECT_EQ(in, 0.25);
    EXPECT_EQ(out, 0.125);
}

// One thread switches the bypass while the audio thread runs blocks as the engines do, each
// publishing its number as the input peak and a falling value as the output peak (so that a read
// names the first block it covers): no read after a switch covers a block that began before it.
// Once switching on and off, once switching off while off.
TEST(PeakAndBypassHead, NoReadShowsAPeakFromBeforeASwitch)
{
    using namespace std::chrono_literals;
    constexpr double kTop = 1e12;
    for (const bool toggle : {true, false}) {
        PeakAndBypassHead head;
        // The newest block that has begun: every block up to it began before what comes next.
        std::atomic<long> begun{0};
        std::atomic<bool> done{false};
        std::thread audio([&] {
            for (long k = 1; !done.load(std::memory_order_relaxed); ++k) {
                const bool bypassed = head.BeginBlock();
                begun.store(k, std::memory_order_release);
                if (!bypassed)
                    head.PublishBlock(static_cast<double>(k), kTop - static_cast<double>(k));
            }
        });
        long switches = 0;
        long reads = 0;
        long fromBefore = 0;
        const auto end = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < end) {
            const long before = begun.load(std::memory_order_acquire);
            head.SetBypass(toggle && switches % 2 == 0);
            ++switches;
            for (int r = 0; r < 8; ++r) {
                double in = 0.0;
                double out = 0.0;
                head.ReadPeaks(&in, &out);
                ++reads;
                if (in != 0.0 && kTop - out <= static_cast<double>(before))
                    ++fromBefore;
            }
        }
        done.store(true);
        audio.join();
        EXPECT_EQ(fromBefore, 0) << (toggle ? "on and off: " : "off while off: ") << "of " << reads
                                 << " reads after " << switches << " switches, with a block from before the switch";
    }
}

// Reads, switches and blocks each on a thread of their own, as where a host switches the bypass from
// its automation while its interface reads the meters. Every switch gets an epoch number; the
// switching thread announces it before SetBypass and settles it after, so that a block or a read
// that saw the same number settled before and announced after lies wholly within that switch.
// Within an epoch of bypass off, the first block must reach a read: a read that started after it
// was published, and that lies within the epoch, must find it among what the reads have shown
// (a read that took the count before its peaks consumed the first peaks of a switch that came in
// between, and showed nothing). No such read may show a block that began before the switch.
TEST(PeakAndBypassHead, NoPeakAfterASwitchIsLostWithThreeThreads)
{
    using namespace std::chrono_literals;
    constexpr double kTop = 1e12;
    constexpr long kMostSwitches = 1 << 18;
    constexpr long kUnset = std::numeric_limits<long>::max();
    for (const bool toggle : {true, false}) {
        PeakAndBypassHead head;
        std::vector<std::atomic<long>> firstBlock(kMostSwitches);
        std::vector<std::atomic<long>> begunBefore(kMostSwitches);
        for (auto& block : firstBlock)
            block.store(kUnset);
        std::atomic<long> announced{0};
        std::atomic<long> settled{0};
        std::atomic<long> begun{0};
        std::atomic<long> published{0};
        std::atomic<bool> done{false};
        // Bypass is on in the odd epochs while toggling.
        const auto bypassedIn = [toggle](long epoch) { return toggle && epoch % 2 == 1; };

        std::thread audio([&] {
            long recordedEpoch = 0;
            for (long k = 1; !done.load(std::memory_order_relaxed); ++k) {
                const long before = settled.load();
                const bool bypassed = head.BeginBlock();
                const long epoch = announced.load();
                begun.store(k);
                if (bypassed)
                    continue;
                head.PublishBlock(static_cast<double>(k), kTop - static_cast<double>(k));
                if (before == epoch && epoch != recordedEpoch) {
                    firstBlock[static_cast<std::size_t>(epoch)].store(k);
                    recordedEpoch = epoch;
                }
                published.store(k);
            }
        });
        std::thread switcher([&] {
            for (long epoch = 1; epoch < kMostSwitches && !done.load(std::memory_order_relaxed); ++epoch) {
                begunBefore[static_cast<std::size_t>(epoch)].store(begun.load());
                announced.store(epoch);
                head.SetBypass(bypassedIn(epoch));
                settled.store(epoch);
                // A few blocks in each epoch.
                const long target = begun.load() + 3;
                while (begun.load() < target && !done.load(std::memory_order_relaxed))
                    std::this_thread::yield();
            }
        });

        // The ranges of blocks that the last reads showed: [first, last].
        constexpr std::size_t kRecent = 64;
        std::vector<std::pair<long, long>> recent(kRecent, {0, 0});
        std::size_t next = 0;
        long checkedEpoch = 0;
        long reads = 0;
        long checked = 0;
        long lost = 0;
        long fromBefore = 0;
        const auto end = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < end) {
            const long before = settled.load();
            const long lastPublished = published.load();
            double in = 0.0;
            double out = 0.0;
            head.ReadPeaks(&in, &out);
            const long epoch = announced.load();
            ++reads;
            if (in != 0.0) {
                recent[next++ % kRecent] = {static_cast<long>(kTop - out), static_cast<long>(in)};
            }
            if (before != epoch || bypassedIn(epoch))
                continue;
            if (in != 0.0 && kTop - out <= static_cast<double>(begunBefore[static_cast<std::size_t>(epoch)].load()))
                ++fromBefore;
            const long first = firstBlock[static_cast<std::size_t>(epoch)].load();
            if (epoch == checkedEpoch || first > lastPublished)
                continue;
            checkedEpoch = epoch;
            ++checked;
            if (std::none_of(recent.begin(), recent.end(),
                             [first](const auto& range) { return range.first <= first && first <= range.second; }))
                ++lost;
        }
        done.store(true);
        audio.join();
        switcher.join();
        const std::string mode = toggle ? "on and off: " : "off while off: ";
        EXPECT_GT(checked, 0) << mode << "no epoch was checked";
        EXPECT_EQ(lost, 0) << mode << "of " << checked << " switches checked (" << reads
                           << " reads), the first peak after the switch reached no read";
        EXPECT_EQ(fromBefore, 0) << mode << "of " << reads << " reads, with a block from before the switch";
    }
}

} // namespace
