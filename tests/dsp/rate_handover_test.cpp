#include <gtest/gtest.h>

#include "toolkit/dsp/rate_handover.h"

namespace {

// A set made for a rate the reader does not run at waits for that rate; a newer set for the same
// rate replaces it, and each set is given out once.
TEST(RateHandover, GivesASetOutOnlyAtItsRateAndOnce)
{
    RateHandover<int> handover(0);
    EXPECT_EQ(handover.Take(44100.0), nullptr) << "nothing published";
    EXPECT_TRUE(handover.Holds(44100.0)) << "the initial set serves every rate";

    handover.Publish(48000.0, 1);
    EXPECT_EQ(handover.Published(), 1);
    EXPECT_EQ(handover.Take(44100.0), nullptr) << "made for a rate not yet carried out";
    EXPECT_EQ(handover.Take(44100.0), nullptr);
    const int* taken = handover.Take(48000.0);
    ASSERT_NE(taken, nullptr) << "taken once the rate is";
    EXPECT_EQ(*taken, 1);
    EXPECT_EQ(handover.Take(48000.0), nullptr) << "given out once";
    EXPECT_TRUE(handover.Holds(48000.0));
    EXPECT_FALSE(handover.Holds(44100.0));

    handover.Publish(48000.0, 2);
    handover.Publish(48000.0, 3);
    taken = handover.Take(48000.0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 3) << "the newest for the rate";
}

// Two changes in a row, published before either is carried out: whichever of the two the reader
// carries out finds its own set (the first one's was not lost to the second's), and a set for a
// rate given up is never taken. After a third change only the two newest rates are kept: the
// reader that carries out the first finds none, and Holds says so.
TEST(RateHandover, TwoChangesInARowEachFindTheirSet)
{
    struct Case {
        double carriedOut;
        int expected;
    };
    for (const Case c : {Case{48000.0, 1}, Case{32000.0, 2}}) {
        RateHandover<int> handover(0);
        handover.Publish(44100.0, 10);
        ASSERT_NE(handover.Take(44100.0), nullptr);
        handover.Publish(48000.0, 1);
        handover.Publish(32000.0, 2);
        const int* taken = handover.Take(c.carriedOut);
        ASSERT_NE(taken, nullptr) << c.carriedOut;
        EXPECT_EQ(*taken, c.expected);
        EXPECT_EQ(handover.Take(c.carriedOut), nullptr);
        EXPECT_EQ(handover.Take(44100.0), nullptr) << "the set for the rate before was given out already";
    }

    RateHandover<int> handover(0);
    handover.Publish(44100.0, 10);
    ASSERT_NE(handover.Take(44100.0), nullptr);
    handover.Publish(48000.0, 1);
    handover.Publish(32000.0, 2);
    handover.Publish(96000.0, 3);
    EXPECT_EQ(handover.Take(48000.0), nullptr);
    EXPECT_FALSE(handover.Holds(48000.0));
    EXPECT_TRUE(handover.Holds(44100.0));
    // A control change at the newest rate keeps the rate before it.
    handover.Publish(96000.0, 4);
    const int* taken = handover.Take(32000.0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 2);
}

} // namespace
