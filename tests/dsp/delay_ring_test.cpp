#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "toolkit/dsp/delay_ring.h"

namespace {

// The reference: a plain ring, a vector indexed modulo its size, which also knows when each entry
// was written.
class PlainRing {
public:
    explicit PlainRing(int size) : entries(static_cast<std::size_t>(size), 0.0), written(entries.size(), -1) {}
    void Write(int i, double value)
    {
        entries[Index(i)] = value;
        written[Index(i)] = writes++;
    }
    double operator[](int i) const { return entries[Index(i)]; }
    // Whether entry i was written after entry `from`: a window from `from` that reaches it reads
    // what the ring held before, which a plain ring no longer has.
    bool Newer(int i, int from) const { return written[Index(i)] > written[Index(from)]; }

private:
    std::size_t Index(int i) const
    {
        const int n = static_cast<int>(entries.size());
        return static_cast<std::size_t>((i % n + n) % n);
    }
    std::vector<double> entries;
    std::vector<int> written;
    int writes = 0;
};

struct RingCase {
    int size;
    int behind;
    int start; // the first index written
};

// Sizes from one entry up, reaches from none to the whole ring, writing from the start of the ring,
// from its middle and from its last entry.
const RingCase kRingCases[] = {
    {1, 0, 0}, {1, 1, 0}, {2, 1, 1}, {5, 0, 3}, {5, 5, 4}, {6, 2, 0}, {16, 3, 15}, {37, 9, 0}, {37, 9, 20}, {40, 40, 39},
};

std::string Name(const RingCase& c)
{
    return "size " + std::to_string(c.size) + ", behind " + std::to_string(c.behind) + ", from " +
           std::to_string(c.start);
}

// After every write of three rounds (round three from a clear), in ring order from the case's start,
// the windows of every entry read as the plain ring: entry i - j at every j from 0 to the reach
// behind (both bounds included) and, with kAhead, entry i + j up to kAhead ahead. Copied at the
// wrap, a window reads the entries no newer than the one it starts from, as a delay line does;
// copied at every write, every entry the plain ring holds.
template <RingCopies kCopies, RingOrder kOrder, int kAhead = 0>
void CheckAgainstThePlainRing(const RingCase& c)
{
    SCOPED_TRACE(Name(c));
    DelayRing<kCopies, kOrder, kAhead> ring(c.size, c.behind);
    PlainRing plain(c.size);
    ring.Clear();
    const auto back = [&](int i, int j) { return kOrder == RingOrder::kOldestFirst ? ring.At(i)[-j] : ring.At(i)[j]; };
    const auto compared = [&](int i, int from) { return kCopies == RingCopies::kAtWrite || !plain.Newer(i, from); };
    for (int step = 0; step < 3 * c.size; ++step) {
        const int i = (c.start + step) % c.size;
        if (step == 2 * c.size) {
            ring.Clear();
            plain = PlainRing(c.size);
        }
        if constexpr (kCopies == RingCopies::kAtWrap) {
            if (i == 0 && step > 0)
                ring.Wrapped();
        }
        const double value = 1.0 + step;
        ring.Write(i, value);
        plain.Write(i, value);
        ASSERT_EQ(ring[i], value);
        for (int from = 0; from < c.size; ++from) {
            for (int j = 0; j <= c.behind; ++j) {
                if (!compared(from - j, from))
                    continue;
                ASSERT_EQ(back(from, j), plain[from - j]) << "step " << step << ", from " << from << ", " << j << " back";
            }
            for (int j = 0; j <= kAhead; ++j)
                ASSERT_EQ(ring.At(from)[j], plain[from + j]) << "step " << step << ", from " << from << ", " << j << " ahead";
        }
    }
}

TEST(DelayRing, WindowsReadAsThePlainRingUpToTheirBounds)
{
    for (const RingCase& c : kRingCases) {
        CheckAgainstThePlainRing<RingCopies::kAtWrite, RingOrder::kOldestFirst>(c);
        CheckAgainstThePlainRing<RingCopies::kAtWrite, RingOrder::kNewestFirst>(c);
        if (c.behind < c.size) {
            CheckAgainstThePlainRing<RingCopies::kAtWrap, RingOrder::kOldestFirst>(c);
            CheckAgainstThePlainRing<RingCopies::kAtWrap, RingOrder::kNewestFirst>(c);
        }
        if (c.size >= 2)
            CheckAgainstThePlainRing<RingCopies::kAtWrite, RingOrder::kOldestFirst, 2>(c);
    }
}

// Copied at every write, the ring takes writes in any order, the same entry again included.
TEST(DelayRing, CopiedAtEveryWriteItTakesWritesInAnyOrder)
{
    constexpr int kSize = 23;
    constexpr int kBehind = 7;
    DelayRing<RingCopies::kAtWrite, RingOrder::kOldestFirst, 3> oldest(kSize, kBehind);
    DelayRing<RingCopies::kAtWrite, RingOrder::kNewestFirst> newest(kSize, kBehind);
    PlainRing plain(kSize);
    oldest.Clear();
    newest.Clear();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> index(0, kSize - 1);
    for (int step = 0; step < 400; ++step) {
        const int i = index(random);
        const double value = 1.0 + step;
        oldest.Write(i, value);
        newest.Write(i, value);
        plain.Write(i, value);
        for (int from = 0; from < kSize; ++from) {
            for (int j = 0; j <= kBehind; ++j) {
                ASSERT_EQ(oldest.At(from)[-j], plain[from - j]) << "step " << step;
                ASSERT_EQ(newest.At(from)[j], plain[from - j]) << "step " << step;
            }
            for (int j = 0; j <= 3; ++j)
                ASSERT_EQ(oldest.At(from)[j], plain[from + j]) << "step " << step;
        }
    }
}

// A reach longer than the ring (as long, copied at the wrap), or no ring at all, is refused.
TEST(DelayRing, RefusesAReachLongerThanTheRing)
{
    EXPECT_THROW((DelayRing<>(8, 9)), int);
    EXPECT_THROW((DelayRing<RingCopies::kAtWrap>(8, 8)), int);
    EXPECT_NO_THROW((DelayRing<RingCopies::kAtWrap>(8, 7)));
    EXPECT_THROW((DelayRing<>(0, 0)), int);
    EXPECT_THROW((DelayRing<>(8, -1)), int);
    EXPECT_THROW((DelayRing<RingCopies::kAtWrite, RingOrder::kOldestFirst, 3>(2, 0)), int);
    EXPECT_NO_THROW((DelayRing<>(8, 8)));
    EXPECT_THROW((LagHistory<RingCopies::kAtWrite>(31, 7)), int);
}

// A lag history reads like the plain ring newest first: x(m) up to 2 reach + 2 back and x(2L) up
// to reach + 1 back, also across the wrap, kept at every write or at the wrap; a clear leaves no
// old value in its copies.
template <RingCopies kCopies>
void CheckLagHistory(int size, int reach)
{
    SCOPED_TRACE("size " + std::to_string(size) + ", reach " + std::to_string(reach));
    LagHistory<kCopies> history(size, reach);
    PlainRing plain(size);
    history.Clear();
    for (int step = 0; step < 3 * size; ++step) {
        const int i = step % size;
        if constexpr (kCopies == RingCopies::kAtWrap) {
            if (i == 0 && step > 0)
                history.Wrapped();
        }
        const double value = 1.0 + step;
        history.Write(i, value);
        plain.Write(i, value);
        ASSERT_EQ(history[i], value);
        for (int m = 0; m <= 2 * reach + 2; ++m)
            ASSERT_EQ(history.History(i)[m], plain[i - m]) << "step " << step << ", " << m << " back";
        for (int L = 0; L <= reach + 1; ++L)
            ASSERT_EQ(history.EveryOther(i)[L], plain[i - 2 * L]) << "step " << step << ", lag " << L;
    }
    history.Clear();
    for (int i = 0; i < size; ++i) {
        for (int m = 0; m <= 2 * reach + 2; ++m)
            ASSERT_EQ(history.History(i)[m], 0.0);
        for (int L = 0; L <= reach + 1; ++L)
            ASSERT_EQ(history.EveryOther(i)[L], 0.0);
    }
}

TEST(LagHistory, WindowsReadAsThePlainRingNewestFirst)
{
    for (const auto& [size, reach] : {std::pair{30, 7}, {16, 7}, {152, 75}, {2, 0}, {18, 7}}) {
        CheckLagHistory<RingCopies::kAtWrite>(size, reach);
        if (2 * reach + 2 < size)
            CheckLagHistory<RingCopies::kAtWrap>(size, reach);
    }
}

} // namespace
