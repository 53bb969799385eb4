#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/handover.h"

namespace {

BiquadCoefficients HighPass(double frequency)
{
    biQuad_Filter design;
    design.SetSampleRate(44100.0);
    design.DesignHighPass(frequency, 0.707);
    return design.GetCoefficients();
}

bool Equal(const BiquadCoefficients& x, const BiquadCoefficients& y)
{
    return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
}

// Both poles inside the unit circle.
bool Stable(const BiquadCoefficients& c)
{
    return std::abs(c.a2) < 1.0 && std::abs(c.a1) < 1.0 + c.a2;
}

// One thread republishes a 2 kHz and a 16 kHz high-pass design as fast as it can while the other
// loads: every load must be one of the two, whole. A mix of the two can put a pole outside the
// unit circle (a hand-over that loaded five atomics after one change count did so in thousands
// of loads here).
TEST(Handover, EveryLoadIsOneWholeDesign)
{
    const BiquadCoefficients designs[2] = {HighPass(2000.0), HighPass(16000.0)};
    constexpr int kLoads = 20000;
    Handover<BiquadCoefficients> handover;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (unsigned k = 0; !done.load(std::memory_order_relaxed); ++k) {
            handover.Publish(designs[k % 2]);
            // Lets a reader that shares this core run now and then.
            if (k % 1024 == 0)
                std::this_thread::yield();
        }
    });
    int loads = 0;
    int mixed = 0;
    int unstable = 0;
    while (loads < kLoads) {
        if (!handover.Take()) {
            // Lets a writer that shares this core run.
            std::this_thread::yield();
            continue;
        }
        ++loads;
        const BiquadCoefficients& c = handover.Current();
        if (!Equal(c, designs[0]) && !Equal(c, designs[1])) {
            ++mixed;
            unstable += Stable(c) ? 0 : 1;
        }
    }
    done.store(true, std::memory_order_relaxed);
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << loads << " loads; " << unstable << " of the mixed ones unstable";
}

struct Table {
    double values[90];
};

Table Filled(double value)
{
    Table t{};
    for (double& v : t.values)
        v = value;
    return t;
}

// Sets numbered in the order they are published: the reader never sees one go back in time, and
// after the last publication it takes the last set.
TEST(Handover, TheReaderNeverGoesBackInTime)
{
    Handover<Table> handover(Filled(0.0));
    constexpr int kTables = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= kTables; ++k)
            handover.Publish(Filled(k));
        done.store(true);
    });
    double last = 0.0;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        handover.Take();
        const Table& t = handover.Current();
        for (const double v : t.values)
            ASSERT_EQ(v, t.values[0]);
        ASSERT_GE(t.values[0], last);
        last = t.values[0];
    }
    writer.join();
    EXPECT_EQ(last, kTables);
}

// A filter loads its coefficients only when Take says they are new, and a writer that changes one
// part of a set starts from the set it last published.
TEST(Handover, TakeReportsOnlyWhatIsNew)
{
    Handover<Table> handover(Filled(1.0));
    EXPECT_FALSE(handover.Take());
    EXPECT_EQ(handover.Current().values[0], 1.0);

    Table changed = handover.Published();
    changed.values[5] = 2.0;
    handover.Publish(changed);
    EXPECT_EQ(handover.Published().values[5], 2.0);
    EXPECT_EQ(handover.Current().values[5], 1.0) << "nothing taken yet";
    EXPECT_TRUE(handover.Take());
    EXPECT_EQ(handover.Current().values[5], 2.0);
    EXPECT_EQ(handover.Current().values[4], 1.0);
    EXPECT_FALSE(handover.Take());

    // Two publications between takes: the second one arrives, whole.
    handover.Publish(Filled(3.0));
    handover.Publish(Filled(4.0));
    EXPECT_TRUE(handover.Take());
    EXPECT_EQ(handover.Current().values[0], 4.0);
    EXPECT_FALSE(handover.Take());
}

} // namespace
