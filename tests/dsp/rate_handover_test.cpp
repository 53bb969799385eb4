#include <gtest/gtest.h>

#include "toolkit/dsp/rate_handover.h"

namespace {

// A set made for a rate the reader does not run at waits for that rate; a newer set replaces it,
// and each set is given out once.
TEST(RateHandover, GivesASetOutOnlyAtItsRateAndOnce)
{
    RateHandover<int> handover(0);
    EXPECT_EQ(handover.Take(44100.0), nullptr) << "nothing published";

    handover.Publish(48000.0, 1);
    EXPECT_EQ(handover.Published(), 1);
    EXPECT_EQ(handover.Take(44100.0), nullptr) << "made for a rate not yet carried out";
    EXPECT_EQ(handover.Take(44100.0), nullptr);
    const int* taken = handover.Take(48000.0);
    ASSERT_NE(taken, nullptr) << "taken once the rate is";
    EXPECT_EQ(*taken, 1);
    EXPECT_EQ(handover.Take(48000.0), nullptr) << "given out once";

    // Two changes in a row: the set for the rate given up is never taken.
    handover.Publish(44100.0, 2);
    handover.Publish(48000.0, 3);
    taken = handover.Take(48000.0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 3);
    EXPECT_EQ(handover.Take(44100.0), nullptr);
}

} // namespace
