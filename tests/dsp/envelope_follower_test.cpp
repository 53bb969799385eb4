#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/dsp/envelope_follower.h"

namespace {

// What the weights promise: after a step up to 1 the envelope is half-way there once the rise
// time has passed, and without input it has halved once the fall time has passed, at any rate.
TEST(EnvelopeFollower, HalfWayInTheStatedTimes)
{
    struct Case {
        double rate, riseMs, fallMs;
    } cases[] = {{44100.0, 10.0, 250.0}, {96000.0, 2.0, 5000.0}};
    for (const Case& c : cases) {
        const EnvelopeWeights w(EnvelopeWeight(c.riseMs, c.rate), EnvelopeWeight(c.fallMs, c.rate));
        const long rise = std::lround(c.riseMs * c.rate * 0.001);
        const long fall = std::lround(c.fallMs * c.rate * 0.001);
        double envelope = 0.0;
        for (long n = 0; n < rise; ++n)
            envelope = FollowEnvelope(envelope, 1.0, w);
        EXPECT_NEAR(envelope, 0.5, 1e-9) << c.rate;
        for (long n = 0; n < fall; ++n)
            envelope = FollowEnvelope(envelope, 0.0, w);
        EXPECT_NEAR(envelope, 0.25, 1e-9) << c.rate;
    }
}

} // namespace
