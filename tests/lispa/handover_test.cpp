/*
 * Checks that a writer thread can fill and publish gain tables through GainTableHandover while the
 * reader takes the newest one, and that the reader never sees a mixed or older table. Each
 * published table carries its number in every entry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plugins/lispa/gain_table_handover.h"

namespace {

using namespace lispa;

// Every entry of both tables holds the same value, so one entry that differs shows a torn read.
GainTables Filled(double value)
{
    GainTables t{};
    for (int k = 0; k < GainTables::kEntries; ++k)
        t.levelTable[k] = t.gainTable[k] = value;
    return t;
}

// The reader always holds one whole table, and the tables it sees never go back in time.
TEST(GainTableHandover, ReaderNeverSeesATornOrOlderTable)
{
    GainTableHandover handover(Filled(0.0));
    constexpr int kTables = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= kTables; ++k) {
            handover.Back() = Filled(k);
            handover.Publish();
        }
        done.store(true);
    });
    double last = 0.0;
    bool finished = false;
    while (!finished) {
        // Read before TakeNewest, so the loop takes one more table after the writer has set done.
        finished = done.load();
        const GainTables& t = handover.TakeNewest();
        const double first = t.levelTable[0];
        for (int k = 0; k < GainTables::kEntries; ++k) {
            ASSERT_EQ(t.levelTable[k], first);
            ASSERT_EQ(t.gainTable[k], first);
        }
        ASSERT_GE(first, last);
        last = first;
    }
    writer.join();
    EXPECT_EQ(handover.TakeNewest().gainTable[89], kTables);
}

} // namespace
