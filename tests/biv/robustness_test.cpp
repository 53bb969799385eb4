#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/biv/biv_rig.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_signals.h"

namespace {

using namespace biv_test;
using laryne_test::SawtoothGlide;
using laryne_test::Vowel;
using laryne_test::WhiteNoise;

// Records the tracker's window and the periods that reach the timbre stage, run one sample at a
// time.
class BoundsProbe : public RW_DSPObject {
public:
    void Observe()
    {
        longestHeld = std::max(longestHeld, GetHeldPeriod());
        if (IsLocked()) {
            lowestBase = std::min(lowestBase, GetTrackingBaseLag());
            highestBase = std::max(highestBase, GetTrackingBaseLag());
        }
    }
    double longestHeld = 0.0;
    int lowestBase = 1 << 30;
    int highestBase = 0;
};

// Inputs built to push the tracker's window and the taps to their bounds: glides far below the
// acquisition range and up to a few samples a period, noise, the largest timing depth and read
// rates pinned to their limits by a vibrato factor far outside the control's range. Every read
// and write stays inside the rings and the frame (the sanitizer build checks the memory), every
// period that reaches the timbre stage fits its frame, and the output stays within the clip.
TEST(Robustness, TrackerWindowTapsAndFrameStayInsideTheirBuffers)
{
    struct Case {
        const char* name;
        std::vector<float> signal;
        int range;
        float vibratoFactor;
    };
    const Case cases[] = {
        {"glide down to a period of 1500", SawtoothGlide(560.0, 1500.0, 8 * 44100), 2, 0.0f},
        {"glide up to a period of 4", SawtoothGlide(120.0, 4.0, 3 * 44100), 3, 0.0f},
        {"noise", WhiteNoise(3 * 44100, 0.9), 1, 0.0f},
        {"glide with the read rate pinned high", SawtoothGlide(100.0, 900.0, 4 * 44100), 2, -1e6f},
        {"glide with the read rate pinned low", SawtoothGlide(900.0, 100.0, 4 * 44100), 2, 1e6f},
    };
    for (const Case& c : cases) {
        BasicBivRig<BoundsProbe> rig(44100.0, true);
        rig.engine.SetVocalRange(c.range);
        rig.engine.SetTimingVariation(1 << 20);
        rig.engine.SetPitchVariation(100.0f);
        rig.engine.SetVibratoVariation(c.vibratoFactor);
        for (std::size_t start = 0; start < c.signal.size(); start += 4410) {
            const std::vector<float> piece(c.signal.begin() + static_cast<std::ptrdiff_t>(start),
                                           c.signal.begin() + static_cast<std::ptrdiff_t>(std::min(start + 4410, c.signal.size())));
            const Rendered out = rig.Run(piece, 1, [&rig] { rig.engine.Observe(); });
            for (std::size_t i = 0; i < piece.size(); ++i) {
                ASSERT_LE(std::abs(out.left[i]), 0.99999f) << c.name;
                ASSERT_LE(std::abs(out.right[i]), 0.99999f) << c.name;
            }
            ASSERT_GE(rig.engine.GetReadRate(), 0.0) << c.name;
            ASSERT_LE(rig.engine.GetReadRate(), 2.0) << c.name;
        }
        EXPECT_LE(rig.engine.longestHeld, 1280.0) << c.name;
        if (rig.engine.highestBase > 0) {
            EXPECT_GE(rig.engine.lowestBase, PitchTracker::kMinimumBaseLag) << c.name;
            EXPECT_LE(rig.engine.highestBase, KP_DSPObject::kMaximumBaseLag) << c.name;
        }
        if (c.range == 2 && c.vibratoFactor == 0.0f) {
            EXPECT_EQ(rig.engine.highestBase, KP_DSPObject::kMaximumBaseLag) << "the glide reached the bound";
        }
    }
}

// A non-finite sample is read as 0: the output is bit for bit that of the same voice with zeros
// in those places, so nothing lodges in the tracker's sums, the filters, the smoother or the rings.
TEST(Robustness, NonFiniteInputIsReadAsZero)
{
    for (const double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        std::vector<float> spoilt = Vowel(rate / 200.0, static_cast<int>(2 * rate), rate);
        std::vector<float> zeroed = spoilt;
        for (std::size_t i = 20000; i < spoilt.size(); i += 9973) {
            spoilt[i] = (i / 9973) % 2 == 0 ? NAN : (i / 9973) % 3 == 0 ? INFINITY : -INFINITY;
            zeroed[i] = 0.0f;
        }
        BivRig a(rate, true);
        BivRig b(rate, true);
        const Rendered fromSpoilt = a.Run(spoilt);
        const Rendered fromZeroed = b.Run(zeroed);
        for (std::size_t i = 0; i < spoilt.size(); ++i) {
            ASSERT_EQ(fromSpoilt.left[i], fromZeroed.left[i]) << i;
            ASSERT_EQ(fromSpoilt.right[i], fromZeroed.right[i]) << i;
        }
    }
}

// Every stage of the audio path, with setter changes between blocks, bypass, both channel
// layouts and both rate factors above 1.
TEST(Robustness, AudioPathAllocatesNothing)
{
    for (const double rate : {44100.0, 96000.0, 192000.0}) {
        for (const bool stereo : {false, true}) {
            BivRig rig(rate, stereo);
            std::vector<float> voice = Vowel(rate / 220.0, 24 * 1024, rate);
            std::vector<float> left(voice.size()), right(voice.size());
            const AllocationCounter counter;
            for (std::size_t start = 0; start < voice.size(); start += 1024) {
                if (start == 8 * 1024) {
                    rig.engine.SetVocalRange(2);
                    rig.shape.SetScale(1.3);
                    rig.engine.SetVibratoVariation(-1.0f);
                    rig.engine.SetTimingVariation(2000);
                }
                if (start == 16 * 1024)
                    rig.engine.SetBypass(true);
                float* in[1] = {voice.data() + start};
                float* outputs[2] = {left.data() + start, right.data() + start};
                rig.engine.Process(in, outputs, 1024);
            }
            EXPECT_EQ(counter.Count(), 0) << rate << " Hz, stereo " << stereo;
        }
    }
}

} // namespace
