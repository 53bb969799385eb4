#pragma once

// The envelope follower of the de-essing and enhancer engines: one weight while the level rises,
// another while it falls or holds. A weight for a half-life of t ms is
// 0.5^(1 / (t * rate / 1000)), what an old envelope value keeps after one sample.
//
// Threads: EnvelopeWeight on the user-interface thread, EnvelopeWeights and FollowEnvelope on the
// audio thread.

#include <cmath>

inline double EnvelopeWeight(double ms, double rate)
{
    return std::pow(0.5, 1.0 / (ms * rate * 0.001));
}

// A pair of weights with their complements, taken once per block.
struct EnvelopeWeights {
    EnvelopeWeights(double riseWeight, double fallWeight)
        : rise(riseWeight), riseRest(1.0 - riseWeight), fall(fallWeight), fallRest(1.0 - fallWeight)
    {
    }
    double rise, riseRest, fall, fallRest;
};

// envelope * c + level * (1 - c), with c the rising weight when level > envelope (a level that
// holds counts as falling).
inline double FollowEnvelope(double envelope, double level, const EnvelopeWeights& w)
{
    return level > envelope ? envelope * w.rise + level * w.riseRest : envelope * w.fall + level * w.fallRest;
}
