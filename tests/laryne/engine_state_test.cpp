// LARYNE's engine after a burst and a long silence: no value it carries from sample to sample
// (the rate adapter's cascades and work buffers, the tracker's filters, rings and lag sums, the
// envelopes, the tract resynthesis's rings, frame, coefficients, glides and tract taps, the
// breath ring and filter) is subnormal or non-finite. The state is read, not the clock: a
// subnormal that the machine happens to handle fast is still caught. The two smoothers keep their
// state private; what they hand back lands in the coefficients checked here.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/rw_dsp_object.h"
#include "tests/reliability/reliability.h"
#include "tests/reliability/state_probe.h"
#include "toolkit/dsp/glottal.h"

namespace {

using reliability::IsSubnormal;

// Reads the engine's protected state.
class LaryneProbe : public reliability::AdapterProbe<laryne::RW_DSPObject> {
public:
    using AdapterProbe::AdapterProbe;

    // Each field with a subnormal or non-finite value; empty when there is none.
    std::string Faults() const
    {
        reliability::StateReport report;
        WalkAdapter(report);
        const auto ring = [&report](const char* name, const DelayRing<>& r) {
            report.Values(name, r.data(), kRingSize);
        };
        // Entry i of a lag history is at History(0)[-i].
        const auto history = [&report](const char* name, const LagHistory<RingCopies::kAtWrite>& h, int size) {
            report.Values(name, h.History(0) - (size - 1), static_cast<std::size_t>(size));
        };
        tracker.VisitState([&report](const char* name, const auto* values, int n) {
            report.Values(name, values, static_cast<std::size_t>(n));
        });
        report.One("bypass fade", bypassFade);
        report.One("input envelope", inputEnvelope);
        report.One("output envelope", outputEnvelope);
        report.One("held period", heldPeriod.load());
        report.Filter("high-pass", highPass);
        report.Filter("vocal-range low-pass 1", lowPass[0]);
        report.Filter("vocal-range low-pass 2", lowPass[1]);
        history("tracking ring", trackingRing, kRingSize);
        ring("dry ring", dryRing);
        ring("held-period ring", heldPeriodRing);

        VisitState([&report](const char* name, const double* values, int n) {
            report.Values(name, values, static_cast<std::size_t>(n));
        });
        ring("breath ring", breathRing);
        report.Filter("breath filter", breathFilter);
        return report.Text();
    }

    // For the probe's own test: a subnormal in a ring, the acquisition's history and the tracking
    // history, and a NaN in a cascade.
    void Plant()
    {
        constexpr double kTiny = std::numeric_limits<double>::denorm_min() * 3;
        dryRing.Write(kRingSize - 1, kTiny);
        tracker.Acquire(kTiny, trackingRing.History(ringPosition));
        trackingRing.Write(kRingSize - 1, kTiny);
        state[1][3][1][kSections - 1] = std::numeric_limits<double>::quiet_NaN();
    }
};

// The engine driven as the LARYNE process drives it: glottal filters from a glottal_subset at the
// internal rate, the tract shape through Area_curves, chunks of at most 1024 host samples.
struct ProbeRig {
    LaryneProbe engine;
    glottal_subset glottals;
    laryne::Area_curves shape;

    explicit ProbeRig(int rate, int order = laryne::RW_DSPObject::kOrder) : engine(order)
    {
        shape.SetDSPObjects(&engine);
        engine.SetBlockSize(1024);
        engine.SetSampleRate(rate);
        glottals.SetSampleRate(Downsample_DSP::InternalRateFor(rate));
        engine.SetGlottalFilters(GlottalFilterPair::Design(glottals, 1, 1, 0.64), glottals.GetSampleRate());
        shape.SetLength(1.0f);
        shape.SetWidth(1.0f);
        shape.Update();
    }

    void Run(const std::vector<float>& input)
    {
        std::vector<float> in(input);
        std::vector<float> out(input.size());
        for (std::size_t start = 0; start < in.size(); start += 1024) {
            const int n = static_cast<int>(std::min<std::size_t>(1024, in.size() - start));
            float* inputs[1] = {in.data() + start};
            float* outputs[1] = {out.data() + start};
            engine.Process(inputs, outputs, n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(outputs[0][i]) && !IsSubnormal(outputs[0][i]))
                    << "output " << outputs[0][i] << " at " << start + static_cast<std::size_t>(i);
        }
    }
};

struct Configuration {
    const char* name;
    void (*apply)(LaryneProbe&);
    int order = laryne::RW_DSPObject::kOrder;
};

const Configuration kConfigurations[] = {
    {"defaults", [](LaryneProbe&) {}},
    {"breath, level matching and +24 dB",
     [](LaryneProbe& e) {
         e.SetBreath(1.0, 4000);
         e.SetLevelMatching(true);
         e.SetOutputGain(std::pow(10.0, 24.0 / 20.0));
     }},
    {"order 100 at extreme precision, soprano",
     [](LaryneProbe& e) {
         e.SetPrecision(10);
         e.SetVocalRange(0);
     },
     100},
    {"order 2, instrument, -24 dB",
     [](LaryneProbe& e) {
         e.SetVocalRange(3);
         e.SetOutputGain(std::pow(10.0, -24.0 / 20.0));
     },
     2},
    {"bypass", [](LaryneProbe& e) { e.SetBypass(true); }},
};

class LaryneState : public testing::TestWithParam<int> {};

TEST_P(LaryneState, HoldsNoSubnormalOrNonFiniteValueAfterABurstAndALongSilence)
{
    const int rate = GetParam();
    const std::vector<float> head = reliability::VoiceThenBursts(rate);
    const std::vector<float> quarter(static_cast<std::size_t>(rate / 4), 0.0f);
    for (const Configuration& configuration : kConfigurations) {
        SCOPED_TRACE(configuration.name);
        ProbeRig rig(rate, configuration.order);
        configuration.apply(rig.engine);
        rig.Run(head);
        EXPECT_EQ(rig.engine.Faults(), "") << "after the burst";
        // Ten seconds of silence (two in sanitizer builds), the state read every quarter second.
        for (int q = 0; q < reliability::kSilentQuarters; ++q) {
            rig.Run(quarter);
            const std::string faults = rig.engine.Faults();
            ASSERT_EQ(faults, "") << "after " << (q + 1) * 0.25 << " s of silence";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, LaryneState, testing::Values(44100, 96000, 192000));

TEST(LaryneStateProbe, SeesWhatIsPlantedInTheState)
{
    ProbeRig rig(96000);
    EXPECT_EQ(rig.engine.Faults(), "");
    rig.engine.Plant();
    const std::string faults = rig.engine.Faults();
    for (const char* field : {"dry ring", "acquisition ring", "tracking ring", "rate adapter cascades"})
        EXPECT_NE(faults.find(field), std::string::npos) << field << " in: " << faults;
}

} // namespace
