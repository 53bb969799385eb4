#include <gtest/gtest.h>

#include "tests/laryne/laryne_rig.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_signals.h"

namespace {

using namespace laryne_test;

// Every stage of the audio path, including the breath (its filter takes the design handed over
// from the user-interface thread), a range change, level matching, bypass and both rate factors
// above 1.
TEST(AudioPath, AllocatesNothing)
{
    for (double rate : {44100.0, 96000.0, 192000.0}) {
        LaryneRig rig(rate);
        std::vector<float> voice = Vowel(rate / 220.0, 20 * 1024, rate);
        std::vector<float> out(voice.size());
        rig.engine.SetBreath(0.3, 3000);
        rig.engine.SetLevelMatching(true);

        const AllocationCounter counter;
        for (std::size_t start = 0; start < voice.size(); start += 1024) {
            if (start == 8 * 1024)
                rig.engine.SetVocalRange(2);
            if (start == 12 * 1024)
                rig.engine.SetBypass(true);
            float* in[1] = {voice.data() + start};
            float* outputs[1] = {out.data() + start};
            rig.engine.Process(in, outputs, 1024);
        }
        EXPECT_EQ(counter.Count(), 0) << rate << " Hz";
    }
}

} // namespace
