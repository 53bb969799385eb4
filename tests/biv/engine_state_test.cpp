// BIV's engine after a burst and a long silence: no value it carries from sample to sample (the
// rate adapter's cascades and work buffers, the tracker's filters, rings and lag sums, the taps,
// walk, cross-fade and timing phase, the timbre stage's rings, frame, coefficients, glides and
// tract taps) is subnormal or non-finite. The pitch-track smoother and the two vector smoothers
// keep their state private; what they hand back lands in the values checked here.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/biv/biv_rig.h"
#include "tests/reliability/state_probe.h"

namespace {


class BivProbe : public reliability::AdapterProbe<biv::RW_DSPObject> {
public:
    using AdapterProbe::AdapterProbe;

    std::string Faults() const
    {
        reliability::StateReport report;
        WalkAdapter(report);
        const auto ring = [&report](const char* name, const DelayRing<RingCopies::kAtWrap>& r) {
            report.Values(name, r.data(), kRingSize);
        };
        report.One("bypass fade", bypassFade);
        report.One("read point period", readPointPeriod);
        report.Filter("high-pass", highPass);
        report.Filter("vocal-range low-pass 1", lowPass[0]);
        report.Filter("vocal-range low-pass 2", lowPass[1]);
        const double taps[] = {vibratoRatio, readRate,  tap1Fraction, tap2Fraction,
                               crossFade,    crossFadeStep, pitchWalk, timingPhase};
        report.Values("taps, rates, walk and timing phase", taps, std::size(taps));
        tracker.VisitState([&report](const char* name, const auto* values, int n) {
            report.Values(name, values, static_cast<std::size_t>(n));
        });
        report.Values("input ring", inputRing.History(0) - (kRingSize - 1), kRingSize);
        report.Values("synthesis ring", synthesisRing.get(), kRingSize);
        ring("held-period ring", heldPeriodRing);

        VisitState([&report](const char* name, const double* values, int n) {
            report.Values(name, values, static_cast<std::size_t>(n));
        });
        return report.Text();
    }

    void Plant()
    {
        synthesisRing[kRingSize - 1] = std::numeric_limits<double>::denorm_min();
        pitchWalk = std::numeric_limits<double>::quiet_NaN();
    }
};

using ProbeRig = biv_test::BasicBivRig<BivProbe>;

struct Configuration {
    const char* name;
    void (*apply)(BivProbe&);
    int order = biv::RW_DSPObject::kOrder;
};

// The shape's map at scale 1 and the engine's own order: the identity over 50 sections, which the
// other orders tried here keep.
void SetFiftySections(BivProbe& e)
{
    double positions[50];
    double ones[50];
    for (int i = 0; i < 50; ++i) {
        positions[i] = i;
        ones[i] = 1.0;
    }
    e.SetAreaMap(50, positions, ones, 1.0);
}

const Configuration kConfigurations[] = {
    {"defaults", [](BivProbe&) {}},
    {"widest variations, +12 dB double",
     [](BivProbe& e) {
         e.SetPitchVariation(100.0f);
         e.SetVibratoVariation(1.0f);
         e.SetTimingVariation(biv::KP_DSPObject::kMaximumTimingDepth);
         e.SetDoubleLevel(12.0);
         e.SetOriginalLevel(12.0);
     }},
    {"order 120 at extreme precision, soprano",
     [](BivProbe& e) {
         SetFiftySections(e);
         e.SetPrecision(10);
         e.SetVocalRange(0);
     },
     120},
    // An order far below the 50 sections of the map leaves the model tract extrapolated far from
    // the measured one: each analysis whose model tract would be unstable must fail.
    {"order 2 at extreme precision, instrument",
     [](BivProbe& e) {
         SetFiftySections(e);
         e.SetPrecision(10);
         e.SetVocalRange(3);
     },
     2},
    {"bypass", [](BivProbe& e) { e.SetBypass(true); }},
};

class BivState : public testing::TestWithParam<int> {};

TEST_P(BivState, HoldsNoSubnormalOrNonFiniteValueAfterABurstAndALongSilence)
{
    const int rate = GetParam();
    const std::vector<float> head = reliability::VoiceThenBursts(rate);
    const std::vector<float> quarter(static_cast<std::size_t>(rate / 4), 0.0f);
    for (const Configuration& configuration : kConfigurations) {
        SCOPED_TRACE(configuration.name);
        ProbeRig rig(rate, true, configuration.order);
        configuration.apply(rig.engine);
        const auto run = [&rig](const std::vector<float>& input) {
            const auto out = rig.Run(input);
            for (const auto* channel : {&out.left, &out.right})
                for (const float y : *channel)
                    ASSERT_TRUE(std::isfinite(y) && !reliability::IsSubnormal(y)) << y;
        };
        run(head);
        EXPECT_EQ(rig.engine.Faults(), "") << "after the burst";
        for (int q = 0; q < reliability::kSilentQuarters; ++q) {
            run(quarter);
            ASSERT_EQ(rig.engine.Faults(), "") << "after " << (q + 1) * 0.25 << " s of silence";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, BivState, testing::Values(44100, 96000, 192000));

TEST(BivStateProbe, SeesWhatIsPlantedInTheState)
{
    ProbeRig rig(96000);
    EXPECT_EQ(rig.engine.Faults(), "");
    rig.engine.Plant();
    const std::string faults = rig.engine.Faults();
    for (const char* field : {"synthesis ring", "taps, rates, walk"})
        EXPECT_NE(faults.find(field), std::string::npos) << field << " in: " << faults;
}

} // namespace
