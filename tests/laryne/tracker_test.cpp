/*
 * Runs a tracker-and-output-stage probe over synthetic voices and checks when the pitch tracker
 * locks, how long it holds a period, how range and rate changes treat the lock, and where its
 * analysis window may wander. TrackerProbe overrides the per-sample synthesis hook to record the
 * period, the held period and the base lag of each sample, so each recording vector's index is a
 * sample number. Run feeds a signal through Process in chunks, and the tests read the recordings
 * afterwards. The output-stage tests use synthesisGain to make the processed signal predictable,
 * so that bypass, clipping, output gain and level matching can be told apart from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "plugins/laryne/kp_dsp_object.h"
#include "tests/support/test_signals.h"

namespace {

using namespace laryne;

using namespace laryne_test;

// The tracker and output stage alone, recording the tracking state of every sample. The
// synthesis hook returns the dry sample times a factor, so the processed signal is known.
class TrackerProbe : public KP_DSPObject {
public:
    explicit TrackerProbe(int range = 1, double rate = 44100.0)
    {
        SetVocalRange(range);
        SetBlockSize(1024);
        SetSampleRate(rate);
    }

    // Each call appends one entry per vector, and FirstLockedSample and the tests read those
    // indexes as samples. A base lag of 0 stands for unlocked, which the window test skips.
    double Synthesize(const double* dry, const double* heldPeriods, int position) override
    {
        periods.push_back(GetPeriod());
        held.push_back(heldPeriods[position]);
        baseLags.push_back(IsLocked() ? GetTrackingBaseLag() : 0);
        return synthesisGain * dry[position];
    }

    // Process takes non-const pointers, so the input is copied first. The last chunk may be short:
    // 4000 samples in chunks of 1024 run as 1024, 1024, 1024 and 928.
    std::vector<float> Run(const std::vector<float>& input, int chunk = 1024)
    {
        std::vector<float> in(input);
        std::vector<float> out(input.size());
        for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(chunk)) {
            const int n = static_cast<int>(std::min(in.size() - start, static_cast<std::size_t>(chunk)));
            float* inputs[1] = {in.data() + start};
            float* outputs[1] = {out.data() + start};
            Process(inputs, outputs, n);
        }
        return out;
    }

    // Returns -1 when every recorded period is 0, that is, when the tracker never locked.
    int FirstLockedSample() const
    {
        for (std::size_t i = 0; i < periods.size(); ++i)
            if (periods[i] != 0.0)
                return static_cast<int>(i);
        return -1;
    }

    // Stands in for the user-interface thread in the middle of carrying out a request.
    void HoldEngine(bool on)
    {
        // ASSERT_TRUE works here because the function returns void; on failure it only leaves this
        // function, so the calling test goes on.
        if (on)
            ASSERT_TRUE(Requests().TryHold());
        else
            Requests().Release();
    }

    std::vector<double> periods;
    std::vector<double> held;
    std::vector<int> baseLags;
    double synthesisGain = 1.0;
};

enum class Voice { kPulses, kHarmonics, kVowel };

struct TrackingCase {
    int range;
    Voice voice;
    double period;
};

// The final return covers a Voice value that matches no case.
std::vector<float> MakeVoice(Voice voice, double period, int length)
{
    switch (voice) {
    case Voice::kPulses:
        return PulseTrain(period, length);
    case Voice::kHarmonics:
        return HarmonicWave(period, length);
    case Voice::kVowel:
        return Vowel(period, length);
    }
    return {};
}

class SteadyVoiceTracking : public testing::TestWithParam<TrackingCase> {};

// The acquisition locks when the search limit, one lag more every two decimated samples, passes
// the dip p nearest P / 8: at decimated sample 2p + 10, whose first search sets the period on
// the next internal sample, 16 p + 80 (counting from 0 after the rate set).
TEST_P(SteadyVoiceTracking, LocksAfterThePredictedDelayToAFractionOfASample)
{
    const TrackingCase c = GetParam();
    TrackerProbe probe(c.range);
    probe.Run(MakeVoice(c.voice, c.period, 4000));

    const int first = probe.FirstLockedSample();
    // For a period of 301, 301 / 8 = 37.625, so the lock must come between 16·37 + 80 = 672 and
    // 16·38 + 80 = 688. For a period of 80 both bounds are 240.
    const int earliest = 16 * static_cast<int>(std::floor(c.period / 8.0)) + 80;
    const int latest = 16 * static_cast<int>(std::ceil(c.period / 8.0)) + 80;
    ASSERT_GE(first, earliest);
    // Only pulse trains must meet the bound exactly; richer voices get 48 more samples, six
    // decimated samples of eight.
    if (c.voice == Voice::kPulses)
        EXPECT_LE(first, latest);
    else
        EXPECT_LE(first, latest + 8 * 6) << "within six decimated samples of the prediction";

    // From the first lock to the end, every sample's period must be within 0.3 of the true one.
    for (std::size_t i = static_cast<std::size_t>(first); i < probe.periods.size(); ++i)
        ASSERT_NEAR(probe.periods[i], c.period, 0.3) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    AcrossRangesAndPeriods, SteadyVoiceTracking,
    testing::Values(TrackingCase{0, Voice::kPulses, 80}, TrackingCase{0, Voice::kPulses, 301},
                    TrackingCase{0, Voice::kHarmonics, 150.5}, TrackingCase{0, Voice::kVowel, 95.3},
                    TrackingCase{1, Voice::kPulses, 110}, TrackingCase{1, Voice::kPulses, 580},
                    TrackingCase{1, Voice::kHarmonics, 233.3}, TrackingCase{1, Voice::kVowel, 200},
                    TrackingCase{1, Voice::kVowel, 470.9}, TrackingCase{2, Voice::kPulses, 150},
                    TrackingCase{2, Voice::kHarmonics, 321.1}, TrackingCase{2, Voice::kVowel, 560.4},
                    TrackingCase{3, Voice::kPulses, 90}, TrackingCase{3, Voice::kHarmonics, 180.2},
                    TrackingCase{3, Voice::kVowel, 400.6}));

TEST(Tracker, SilenceAndTooWeakAVoiceNeverLock)
{
    // A harmonic wave at amplitude 1e-4 stands for a voice too weak to track; neither input may
    // lock or leave a held period.
    for (const auto& signal : {std::vector<float>(44100, 0.0f), HarmonicWave(200.0, 44100, 1e-4)}) {
        TrackerProbe probe;
        probe.Run(signal);
        EXPECT_EQ(probe.FirstLockedSample(), -1);
        for (double h : probe.held)
            ASSERT_EQ(h, 0.0);
    }
}

TEST(Tracker, HoldsTheLastPeriodForEightPeriodsAfterTheVoiceStops)
{
    TrackerProbe probe;
    std::vector<float> signal = PulseTrain(200.0, 6000);
    signal.resize(20000, 0.0f);
    probe.Run(signal);

    // stop stays 0 when the period never drops after sample 6000, which the assertion below
    // catches.
    std::size_t stop = 0;
    for (std::size_t i = 6000; i < probe.periods.size() && stop == 0; ++i)
        if (probe.periods[i] == 0.0)
            stop = i;
    ASSERT_GT(stop, 6000u);
    const double last = probe.periods[stop - 1];
    // With a period of 200 the hold lasts 1600 samples; after it, the held period must be 0.
    const auto hold = static_cast<std::size_t>(8.0 * last);
    for (std::size_t i = stop; i < stop + hold; ++i)
        ASSERT_EQ(probe.held[i], last) << "sample " << i;
    for (std::size_t i = stop + hold; i < probe.held.size(); ++i)
        ASSERT_EQ(probe.held[i], 0.0) << "sample " << i;
}

TEST(Tracker, RangeChangeKeepsTheLockRateChangeUnlocksAndClears)
{
    TrackerProbe probe(1);
    const std::vector<float> voice = PulseTrain(200.0, 3000);
    probe.Run(voice);
    ASSERT_TRUE(probe.IsLocked());

    // The range change falls between two runs, and the first sample of the next run must already
    // carry a period, so the lock survives it.
    probe.SetVocalRange(2);
    probe.periods.clear();
    probe.SetBypass(true);
    probe.Run(voice);
    EXPECT_EQ(probe.FirstLockedSample(), 0) << "no sample lost the period";
    EXPECT_TRUE(probe.IsLocked());

    probe.SetSampleRate(48000.0);
    EXPECT_FALSE(probe.IsLocked());
    EXPECT_EQ(probe.GetPeriod(), 0.0);
    EXPECT_EQ(probe.GetHeldPeriod(), 0.0);

    probe.periods.clear();
    // Bypass has stayed on for longer than the cross-fade, so the output is the input delayed by
    // the latency; zeros before it show nothing of the old input survived the rate change.
    const std::vector<float> out = probe.Run(voice);
    for (int i = 0; i < probe.GetLatency(); ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << "the dry ring was cleared";
    EXPECT_EQ(out[static_cast<std::size_t>(probe.GetLatency())], 0.5f);
    // A period of 200 gives 200 / 8 = 25, so the new lock lands at 16·25 + 80 = 480, the same
    // delay as from a fresh start.
    EXPECT_EQ(probe.FirstLockedSample(), 16 * 25 + 80) << "acquired again from empty sums";
}

// Inputs built to push the window to its bounds: a glide far below the acquisition range, a
// glide towards the shortest lags, and noise. The window must stay inside the rings and every
// period inside the analysis frame; at the bounds the tracker gives the lock up.
TEST(Tracker, WindowStaysInsideItsBoundsForGlidesAndNoise)
{
    struct Case {
        const char* name;
        std::vector<float> signal;
        int range;
    };
    const Case cases[] = {{"glide down to a period of 1300", SawtoothGlide(560.0, 1300.0, 8 * 44100), 2},
                          {"glide up to a period of 4", SawtoothGlide(120.0, 4.0, 4 * 44100), 3},
                          {"noise", WhiteNoise(4 * 44100), 1}};
    for (const Case& c : cases) {
        TrackerProbe probe(c.range);
        probe.Run(c.signal);
        // lowest starts at the upper bound so that std::min can only bring it down.
        int lowest = KP_DSPObject::kMaximumBaseLag;
        int highest = 0;
        for (std::size_t i = 0; i < probe.baseLags.size(); ++i) {
            if (probe.baseLags[i] == 0)
                continue;
            lowest = std::min(lowest, probe.baseLags[i]);
            highest = std::max(highest, probe.baseLags[i]);
            ASSERT_LE(probe.periods[i], KP_DSPObject::kMaximumPeriod) << c.name;
            ASSERT_LT(probe.held[i], 1266.25) << c.name;
        }
        EXPECT_GE(lowest, PitchTracker::kMinimumBaseLag) << c.name;
        EXPECT_LE(highest, KP_DSPObject::kMaximumBaseLag) << c.name;
        // Only the range-2 glide is built to reach the largest base lag, so only it is checked for
        // hitting the bound and dropping the lock.
        if (c.range == 2) {
            EXPECT_EQ(highest, KP_DSPObject::kMaximumBaseLag) << "the glide reached the bound";
            EXPECT_FALSE(probe.IsLocked()) << "and gave up the lock there";
        }
    }
}

TEST(OutputStage, BypassCrossFadeReachesTheUnclippedDelayedInputAfter1000Samples)
{
    TrackerProbe probe;
    // A gain of -1 makes the processed signal the negated input, so any part of it still in the
    // mix shows up against the bypassed input.
    probe.synthesisGain = -1.0;
    const int latency = probe.GetLatency();
    // An amplitude of 1.2 lets the peak check below prove that the bypassed path is not clipped.
    std::vector<float> input = HarmonicWave(100.0, 8000, 1.2);
    probe.Run(std::vector<float>(input.begin(), input.begin() + 4096));
    probe.SetBypass(true);
    std::vector<float> tail(input.begin() + 4096, input.end());
    const std::vector<float> out = probe.Run(tail);

    // From the 1000th sample after bypass is switched on, the output must equal the delayed input,
    // while sample 998 must still differ by more than 1e-4, so the fade lasts exactly 1000
    // samples.
    for (std::size_t i = 999; i < tail.size(); ++i)
        ASSERT_NEAR(out[i], input[4096 + i - static_cast<std::size_t>(latency)], 1e-11) << i;
    EXPECT_GT(std::abs(out[998] - input[4096 + 998 - static_cast<std::size_t>(latency)]), 1e-4);
    float peak = 0.0f;
    for (float x : out)
        peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 1.1f) << "a bypassed signal is not clipped";

    probe.SetBypass(false);
    // A constant 0.25 processes to -0.25: at sample 998 the fade still mixes in some bypassed
    // signal, and at 999 it is gone.
    const std::vector<float> back = probe.Run(std::vector<float>(1500, 0.25f));
    EXPECT_GT(back[998], -0.25f);
    EXPECT_EQ(back[999], -0.25f) << "processed again after 1000 samples";
}

TEST(OutputStage, GainAndClip)
{
    TrackerProbe probe;
    probe.synthesisGain = 2.0;
    // Doubled, 0.8 and -0.8 become ±1.6 and are clipped to ±0.99999, while 0.3 becomes 0.6.
    const std::vector<float> out = probe.Run({0.8f, -0.8f, 0.3f});
    EXPECT_EQ(out[0], 0.99999f);
    EXPECT_EQ(out[1], -0.99999f);
    EXPECT_NEAR(out[2], 0.6f, 1e-7);

    probe.SetOutputGain(0.25);
    // 0.8 · 2 · 0.25 = 0.4 shows the gain comes before the clip; clipping first would give about
    // 0.25.
    EXPECT_NEAR(probe.Run({0.8f})[0], 0.4f, 1e-7) << "gain before the clip";
}

TEST(OutputStage, LevelMatchingFollowsTheInputAndFreezesBelowTheFloor)
{
    TrackerProbe probe;
    probe.synthesisGain = 2.0;
    probe.SetLevelMatching(true);
    // Quiet from the start: both envelopes stay at 0.5 and leave the doubled signal alone.
    EXPECT_NEAR(probe.Run({0.01f})[0], 0.02f, 1e-9);

    // Loud: the output envelope settles at twice the input's, so the output returns to the input.
    // The envelopes read the input the latency back; a square wave's magnitude is the same there.
    std::vector<float> loud(44100);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 50) % 2 == 0 ? 0.5f : -0.5f;
    const std::vector<float> out = probe.Run(loud);
    for (std::size_t i = 40000; i < loud.size(); ++i)
        ASSERT_NEAR(out[i], loud[i], 1e-4) << i;

    // Quiet again: once the input the envelopes read is quiet too, they stand still, and their
    // ratio still scales the output.
    const std::vector<float> quiet = HarmonicWave(100.0, 2000, 0.02);
    const std::vector<float> held = probe.Run(quiet);
    // Before the latency, the envelopes still read the loud input, so the comparison starts there.
    const auto frozen = static_cast<std::size_t>(probe.GetLatency());
    // The ratio is taken at the largest-magnitude sample so that float rounding weighs least in
    // it.
    const std::size_t top = static_cast<std::size_t>(
        std::max_element(quiet.begin() + static_cast<std::ptrdiff_t>(frozen), quiet.end(),
                         [](float a, float b) { return std::abs(a) < std::abs(b); }) - quiet.begin());
    const double ratio = static_cast<double>(held[top]) / static_cast<double>(quiet[top]);
    EXPECT_NEAR(ratio, 1.0, 0.02);
    for (std::size_t i = frozen; i < quiet.size(); ++i)
        ASSERT_NEAR(static_cast<double>(held[i]), static_cast<double>(quiet[i]) * ratio, 1e-6) << i;
}

TEST(OutputStage, WhileAnotherThreadHoldsTheEngineBlocksPassTheInputAndRequestsWait)
{
    TrackerProbe probe;
    probe.synthesisGain = 3.0;
    probe.Run(HarmonicWave(100.0, 3000, 0.1));
    ASSERT_TRUE(probe.IsLocked());
    // The probe takes the hold itself, which makes the tracker's next blocks see the engine as
    // held, as if another thread were carrying out a request.
    probe.HoldEngine(true);
    const std::vector<float> input = {0.5f, -0.25f, 0.125f};
    // The output equals the input sample for sample: no synthesis gain and no latency while the
    // engine is held.
    EXPECT_EQ(probe.Run(input), input) << "the input itself, not three times it";
    probe.RequestReset();
    EXPECT_TRUE(probe.IsLocked()) << "nothing is carried out while the engine is held";

    probe.HoldEngine(false);
    // The reset requested while the engine was held is carried out by this one-sample block, which
    // drops the lock.
    probe.Run({0.0f});
    EXPECT_FALSE(probe.IsLocked()) << "the next block carries the reset out first";
}

} // namespace
