#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/biv/biv_rig.h"
#include "tests/support/test_signals.h"

namespace {

using namespace biv_test;
using laryne_test::Vowel;

// Opens the analysis frame to the test.
class TimbreProbe : public TimbreRecorder {
public:
    const double* Frame() const { return frame.get(); }
};

// Signal-to-error ratio in dB of the stage's output against its input `delay` samples earlier,
// from sample `from` on.
double StageSignalToError(const TimbreProbe& probe, int delay, std::size_t from)
{
    double signal = 0.0;
    double error = 0.0;
    for (std::size_t i = from; i < probe.stage.size(); ++i) {
        const double reference = probe.dithered[i - static_cast<std::size_t>(delay)];
        signal += reference * reference;
        error += (probe.stage[i] - reference) * (probe.stage[i] - reference);
    }
    return 10.0 * std::log10(signal / error);
}

// With the identity map and the same pulse as source and model filter the stage gives back its
// input 3200 samples later; the model glottal filter comes last, so that the glides after each
// analysis leave no residue for it to amplify.
TEST(TimbreStage, IdentityMapFollowsTheInput3200SamplesEarlier)
{
    for (const double rate : {44100.0, 48000.0}) {
        BasicBivRig<TimbreProbe> rig(rate);
        rig.engine.Restart();
        // A vowel that slides in pitch, so that the filters glide at every analysis.
        std::vector<float> voice = laryne_test::SawtoothGlide(rate / 180.0, rate / 260.0, static_cast<int>(2 * rate), 0.3);
        const std::vector<float> vowel = Vowel(rate / 200.0, static_cast<int>(2 * rate), rate);
        voice.insert(voice.end(), vowel.begin(), vowel.end());
        // Silence, then a sine at -6 dBFS that starts at once.
        voice.resize(voice.size() + static_cast<std::size_t>(rate), 0.0f);
        for (int i = 0; i < static_cast<int>(rate); ++i)
            voice.push_back(static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * i / rate)));
        rig.Run(voice, BivRig::kBlockSize, [&rig] { rig.engine.Record(); });
        ASSERT_TRUE(rig.engine.IsLocked());
        EXPECT_GT(StageSignalToError(rig.engine, 3200, 3200), 150.0) << rate;
        EXPECT_LT(StageSignalToError(rig.engine, 3199, 3200), 30.0);
    }
}

// The reported latency: 3200 internal samples times the rate factor, and above 50000 Hz the rate
// adapter's own delay; the dry voice and the bypass, delayed by it, line up with the input. The
// adapter's filters delay the higher frequencies more and its figure suits recorded voices (the
// module test HighRates): this darker synthetic vowel matches within a sample, best a sample
// earlier.
TEST(TimbreStage, LatencyIs3200InternalSamplesTimesTheFactorAndTheAdaptersDelay)
{
    struct Case {
        double hostRate;
        int latency;
    };
    for (const Case c : {Case{44100, 3200}, Case{48000, 3200}, Case{96000, 6408}, Case{192000, 12819}}) {
        SCOPED_TRACE(c.hostRate);
        BivRig rig(c.hostRate);
        EXPECT_EQ(rig.engine.GetExtraLatency(), 3200);
        EXPECT_EQ(rig.engine.GetInternalLatency(), 3200);
        ASSERT_EQ(rig.engine.GetLatency(), c.latency);
        rig.engine.SetBypass(true);
        const std::vector<float> vowel = Vowel(c.hostRate / 180.0, static_cast<int>(c.hostRate), c.hostRate);
        const std::vector<float> out = rig.Run(vowel).left;
        const auto from = static_cast<std::size_t>(c.hostRate / 2);
        auto ratio = [&](int delay) {
            double signal = 0.0;
            double error = 0.0;
            for (std::size_t i = from; i < out.size(); ++i) {
                const auto reference = static_cast<double>(vowel[i - static_cast<std::size_t>(delay)]);
                signal += reference * reference;
                error += (static_cast<double>(out[i]) - reference) * (static_cast<double>(out[i]) - reference);
            }
            return 10.0 * std::log10(signal / error);
        };
        const double aligned = ratio(c.latency);
        EXPECT_GT(aligned, c.hostRate > 50000 ? 25.0 : 200.0);
        int best = c.latency;
        for (int delay = c.latency - 2; delay <= c.latency + 2; ++delay) {
            if (ratio(delay) > ratio(best))
                best = delay;
        }
        EXPECT_LE(std::abs(best - c.latency), c.hostRate > 50000 ? 1 : 0);
    }
    RW_DSPObject fresh;
    EXPECT_EQ(fresh.GetLatency(), 3200) << "the constructor's own rate, factor 1";
}

// Each analysis makes the next coefficient frame current: run one sample at a time, the frame
// changes on the samples that analyse.
TEST(TimbreStage, AnalysesOnTheFirstSampleAfterAClearAndThenEvery401Samples)
{
    BivRig rig;
    rig.engine.RequestReset();
    EXPECT_EQ(rig.engine.GetCurrentFrame(), 2) << "two swaps after a clear";
    EXPECT_EQ(rig.engine.GetPreviousFrame(), 1);
    std::vector<int> analyses;
    int sample = 0;
    int frame = rig.engine.GetCurrentFrame();
    rig.Run(Vowel(200.0, 1300), 1, [&] {
        if (rig.engine.GetCurrentFrame() != frame)
            analyses.push_back(sample);
        frame = rig.engine.GetCurrentFrame();
        ++sample;
    });
    EXPECT_EQ(analyses, (std::vector<int>{0, 401, 802, 1203}));
    EXPECT_EQ(rig.engine.GetCurrentFrame(), 0) << "three frames in rotation";
}

// A voiced frame shorter than the order (a period under 49.5 samples) repeats itself to fill the
// lags that reach past its end.
TEST(TimbreStage, AFrameShorterThanTheOrderRepeatsCircularly)
{
    BasicBivRig<TimbreProbe> rig;
    rig.engine.SetVocalRange(0);
    rig.Run(laryne_test::HarmonicWave(40.0, 20000, 0.3));
    ASSERT_NEAR(rig.engine.GetHeldPeriod(), 40.0, 0.2);
    // The last analysis ran on a voiced frame of one period.
    const int length = static_cast<int>(rig.engine.GetHeldPeriod() + 0.5);
    ASSERT_EQ(length, 40);
    const double* frame = rig.engine.Frame();
    for (int j = 0; j < rig.engine.GetOrder(); ++j)
        ASSERT_EQ(frame[length + j], frame[j % length]) << j;
}

TEST(LaryneShape, ScalesStretchOrSqueezeTheMeasuredTract)
{
    struct Case {
        double scale;
        int sections;
        double lastPosition;
    };
    for (const Case c : {Case{1.0, 50, 49.0}, Case{1.25, 62, 48.8}, Case{0.625, 31, 48.0}, Case{1.375, 68, 48.727272727272727},
                         Case{0.6, 29, 46.666666666666671}}) {
        RW_DSPObject engine;
        Laryne_shape shape(&engine);
        shape.SetScale(c.scale);
        ASSERT_EQ(shape.GetSectionCount(), c.sections) << c.scale;
        const auto& map = engine.GetAreaMap();
        EXPECT_EQ(map.count, c.sections);
        EXPECT_NEAR(map.positions[c.sections - 1], c.lastPosition, 1e-12);
        EXPECT_EQ(map.positions[0], 0.0);
        EXPECT_EQ(shape.GetMultiplier(c.sections - 1), c.scale);
        EXPECT_EQ(map.gain, c.scale);
    }
}

// The product is truncated in extended precision: 50 x 1.4 lies a hair below 70 there.
TEST(LaryneShape, AProductAHairBelowAWholeNumberGivesOneSectionFewer)
{
    RW_DSPObject engine;
    Laryne_shape shape(&engine);
    shape.SetScale(1.4);
    EXPECT_EQ(shape.GetSectionCount(), 69);
}

// Scales beyond the control's range must not write past the 120 sections of the maps.
TEST(LaryneShape, SectionCountStaysWithinTheMaps)
{
    RW_DSPObject engine;
    Laryne_shape shape(&engine);
    for (const double scale : {3.0, 1e300, -1.0, 0.0, std::nan("")}) {
        shape.SetScale(scale);
        EXPECT_GE(shape.GetSectionCount(), 0) << scale;
        EXPECT_LE(shape.GetSectionCount(), 120) << scale;
    }
    RW_DSPObject widest(120);
    Laryne_shape widestShape(&widest);
    widestShape.SetScale(1.4);
    EXPECT_EQ(widestShape.GetSectionCount(), 120);
}

// At scale 1.25 the model tract is the measured one stretched to 62 sections, each area times
// 1.25.
TEST(TimbreStage, ResamplesTheMeasuredAreasThroughTheShape)
{
    BasicBivRig<TimbreProbe> rig;
    rig.shape.SetScale(1.25);
    rig.Run(Vowel(200.0, 3000));
    ASSERT_EQ(rig.engine.GetModelCount(), 62);
    const RW_DSPObject& e = rig.engine;
    EXPECT_DOUBLE_EQ(e.GetModelArea(61), 1.25 * (0.2 * e.GetMeasuredArea(48) + 0.8 * e.GetMeasuredArea(49)));
    EXPECT_DOUBLE_EQ(e.GetModelArea(5), 1.25 * e.GetMeasuredArea(4));
}

TEST(TimbreStage, RejectsAnOrderBeyondItsArraysAndRatesItCannotRunAt)
{
    EXPECT_THROW(RW_DSPObject{121}, int);
    EXPECT_THROW(RW_DSPObject{1}, int);
    EXPECT_EQ(RW_DSPObject{120}.GetOrder(), 120);
    RW_DSPObject engine;
    EXPECT_EQ(engine.GetOrder(), 50);
    for (const double rate : {0.0, -44100.0, 2400.0, std::nan(""), HUGE_VAL})
        EXPECT_THROW(engine.SetSampleRate(rate), int) << rate;
    EXPECT_EQ(engine.GetInternalSampleRate(), 44100.0) << "checked before anything changed";
    engine.SetSampleRate(2401.0);
    EXPECT_EQ(engine.GetInternalSampleRate(), 2401.0);
}

} // namespace
