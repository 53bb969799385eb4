#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/pitch_tracker.h"

namespace {

// The tracker driven as an engine drives it: the voice written into a lag history at the ring
// position, the acquisition on every eighth sample while unlocked (on the voice itself, which is
// band-limited enough here), the tracker on every sample while locked, the hold on every sample.
class TrackerRig {
public:
    explicit TrackerRig(PitchTracker::Bounds bounds) : tracker(bounds), history(kSize, PitchTracker::LongestLag(bounds.maximumBaseLag)) {}

    // True when the tracker searched at this sample.
    bool Step(double x)
    {
        position = position + 1 == kSize ? 0 : position + 1;
        history.Write(position, x);
        bool searched = false;
        if (!tracker.Locked()) {
            if (position % PitchTracker::kAcquisitionDecimation == 0)
                tracker.Acquire(x, history.History(position));
        } else {
            searched = tracker.Track(history.History(position), history.EveryOther(position));
        }
        tracker.Hold();
        return searched;
    }

    // The energy of the last n samples, summed directly.
    double Energy(int n) const
    {
        double sum = 0.0;
        for (int m = 0; m < n; ++m)
            sum += history.History(position)[m] * history.History(position)[m];
        return sum;
    }

    static constexpr int kSize = 4096;
    PitchTracker tracker;
    LagHistory<RingCopies::kAtWrite> history;
    int position = 0;
};

// Two harmonics of a voice at the given phase of its period.
double Voice(double phase)
{
    return 0.3 * std::sin(phase) + 0.15 * std::sin(2.0 * phase + 1.0);
}

// A steady voice with a period within the acquisition's reach is locked and tracked to a fraction
// of a sample, its window centred on the period; the sums the tracker exposes for inspection are
// those of the voice. (The engines' tests hold the lock-in to its predicted delay.)
TEST(PitchTracker, LocksToASteadyPeriodAndTracksItClosely)
{
    for (const double period : {30.5, 64.0, 123.4, 250.0, 480.75}) {
        SCOPED_TRACE(period);
        TrackerRig rig({600, 600 + PitchTracker::kPeriodAboveBaseLag});
        for (int t = 0; t < 20000; ++t) {
            const bool searched = rig.Step(Voice(2.0 * std::numbers::pi * t / period));
            if (t < 15000 || !searched)
                continue;
            ASSERT_TRUE(rig.tracker.Locked()) << t;
            ASSERT_NEAR(rig.tracker.Period(), period, 0.05) << t;
            ASSERT_EQ(rig.tracker.HeldPeriod(), rig.tracker.Period());
            const int base = rig.tracker.BaseLag();
            ASSERT_LE(base, period - PitchTracker::kLowestCentredIndex + 1);
            ASSERT_GE(base, period - PitchTracker::kHighestCentredIndex - 1);
            rig.tracker.VisitState([&](const char* name, const double* values, int n) {
                if (std::string(name) != "tracking energies")
                    return;
                ASSERT_EQ(n, PitchTracker::kTrackedLags);
                for (int k = 0; k < n; ++k)
                    ASSERT_NEAR(values[k], rig.Energy(2 * (base + k)), 1e-9) << "lag " << base + k;
            });
        }
    }
}

// A voice gliding up past the tracker's bound: the window's base lag and the period never leave
// the bounds; the tracker follows the glide up to the bound, loses the lock there and does not
// lock again above it.
TEST(PitchTracker, GivesUpTheLockAtItsBounds)
{
    struct Case {
        PitchTracker::Bounds bounds;
        double from;
        double to;
    };
    for (const Case& c : {Case{{150, 150 + PitchTracker::kPeriodAboveBaseLag}, 100.0, 300.0},
                          Case{{300, 300 + PitchTracker::kPeriodAboveBaseLag}, 200.0, 450.0}}) {
        SCOPED_TRACE(c.bounds.maximumBaseLag);
        TrackerRig rig(c.bounds);
        constexpr int kLength = 200000;
        double phase = 0.0;
        int highest = 0;
        bool lockedAfterTheBound = false;
        for (int t = 0; t < kLength; ++t) {
            const double period = c.from * std::pow(c.to / c.from, static_cast<double>(t) / kLength);
            phase += 2.0 * std::numbers::pi / period;
            rig.Step(Voice(phase));
            ASSERT_LE(rig.tracker.Period(), c.bounds.maximumPeriod) << t;
            if (!rig.tracker.Locked())
                continue;
            ASSERT_LE(rig.tracker.BaseLag(), c.bounds.maximumBaseLag) << t;
            highest = std::max(highest, rig.tracker.BaseLag());
            if (period > c.bounds.maximumPeriod + 2.0)
                lockedAfterTheBound = true;
        }
        EXPECT_EQ(highest, c.bounds.maximumBaseLag) << "the glide reached the bound";
        EXPECT_FALSE(lockedAfterTheBound);
    }
}

} // namespace
