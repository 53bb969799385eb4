// The audio path allocates nothing: every operator new of this test program is counted.

#include <gtest/gtest.h>

#include <vector>

#include "tests/dsp/test_engines.h"
#include "tests/support/allocation_counter.h"

TEST(RateAdapter, ProcessAllocatesNothing)
{
    struct Case {
        double rate;
        bool stereoIn, stereoOut;
        int n;
    } cases[] = {
        {0, true, true, 512},          // pass-through before a rate
        {48000, true, true, 1024},     // factor 1
        {96000, true, true, 1024},     // factor 2
        {192000, false, true, 1024},   // factor 4, mono to stereo
        {192000, true, true, 1025},    // over the capacity
    };
    std::vector<float> left(1025, 0.25f), right(1025, -0.25f), outLeft(1025), outRight(1025);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TestEngine engine;
        engine.Configure(c.rate, c.stereoIn, c.stereoOut);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};

        const AllocationCounter counter;
        for (int block = 0; block < 4; ++block)
            engine.Process(in, out, c.n);
        EXPECT_EQ(counter.Count(), 0);
    }
}
