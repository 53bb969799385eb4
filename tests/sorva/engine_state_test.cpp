// SORVA's engine after a burst and a long silence: the rate adapter's cascades and work buffers
// and the tracker's period hold no subnormal or non-finite value, nor does the output. The
// engine's own rings, taps, filters and voices are private to it and not checked here.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/reliability/state_probe.h"
#include "tests/sorva/sorva_rig.h"

namespace {


class SorvaProbe : public reliability::AdapterProbe<sorva_test::SorvaRig> {
public:
    using AdapterProbe::AdapterProbe;

    std::string Faults() const
    {
        reliability::StateReport report;
        WalkAdapter(report);
        report.One("period", GetPeriod());
        report.One("held period", GetHeldPeriod());
        return report.Text();
    }
};

class SorvaState : public testing::TestWithParam<int> {};

TEST_P(SorvaState, HoldsNoSubnormalOrNonFiniteValueAfterABurstAndALongSilence)
{
    const int rate = GetParam();
    const std::vector<float> head = reliability::VoiceThenBursts(rate);
    const std::vector<float> quarter(static_cast<std::size_t>(rate / 4), 0.0f);
    for (const int voices : {4, 32}) {
        SCOPED_TRACE(std::to_string(voices) + " voices");
        SorvaProbe engine(rate, true, voices);
        const auto run = [&engine](const std::vector<float>& input) {
            const auto out = engine.Run(input);
            for (const auto* channel : {&out.left, &out.right})
                for (const float y : *channel)
                    ASSERT_TRUE(std::isfinite(y) && !reliability::IsSubnormal(y)) << y;
        };
        run(head);
        EXPECT_EQ(engine.Faults(), "") << "after the burst";
        for (int q = 0; q < reliability::kSilentQuarters; ++q) {
            run(quarter);
            ASSERT_EQ(engine.Faults(), "") << "after " << (q + 1) * 0.25 << " s of silence";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SorvaState, testing::Values(44100, 192000));

} // namespace
