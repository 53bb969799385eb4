#include "toolkit/dsp/exp_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Triple {
    float min, mid, max;
    double k; // e^(k x) shapes the curve
};

// The triples the controls use.
constexpr Triple kTriples[] = {
    {0.5f, 1.0f, 2.0f, 1.38629}, // 2 ln 2: the curve is 0.5 x 4^x
    {500.0f, 4000.0f, 8000.0f, 0.26706},
    {15000.0f, 5000.0f, 100.0f, -1.42670},
    {1.0f, 250.0f, 5000.0f, 5.89689},
};

// Single-precision accuracy relative to the curve's span.
double Tolerance(const Triple& t)
{
    return 1e-6 * std::fabs(static_cast<double>(t.max) - static_cast<double>(t.min));
}

} // namespace

TEST(ExpCurve, PassesThroughItsThreePointsAndInvertsForEveryTripleInUse)
{
    for (const auto& t : kTriples) {
        SCOPED_TRACE(testing::Message() << t.min << " " << t.mid << " " << t.max);
        EXPECT_NEAR(ExpCurve(t.min, t.mid, t.max, 0.0f), t.min, Tolerance(t));
        EXPECT_NEAR(ExpCurve(t.min, t.mid, t.max, 0.5f), t.mid, Tolerance(t));
        EXPECT_NEAR(ExpCurve(t.min, t.mid, t.max, 1.0f), t.max, Tolerance(t));

        // k shows as the slope of ln(y - min + g) against x: ln of the ratio over x from 0 to 1.
        const double min = static_cast<double>(t.min), max = static_cast<double>(t.max);
        const double g = (max - min) / (std::exp(t.k) - 1.0);
        const double kMeasured = std::log((ExpCurve(t.min, t.mid, t.max, 1.0f) - min + g) / g);
        EXPECT_NEAR(kMeasured, t.k, 1e-4);

        for (float x = 0.0f; x <= 1.0f; x += 0.125f) {
            const double y = ExpCurve(t.min, t.mid, t.max, x);
            EXPECT_NEAR(ExpCurveInverse(t.min, t.mid, t.max, static_cast<float>(y)), static_cast<double>(x), 1e-5)
                << "x = " << x;
        }
    }
}

TEST(ExpCurve, ExtrapolatesWithoutClamping)
{
    EXPECT_NEAR(ExpCurve(0.5f, 1.0f, 2.0f, 0.25f), 0.70711, 1e-5);
    EXPECT_NEAR(ExpCurve(0.5f, 1.0f, 2.0f, 1.5f), 4.0, 1e-5);
    EXPECT_NEAR(ExpCurveInverse(0.5f, 1.0f, 2.0f, 4.0f), 1.5, 1e-6);
    EXPECT_NEAR(ExpCurveInverse(0.5f, 1.0f, 2.0f, 0.25f), -0.5, 1e-6);
    // A falling curve keeps falling past its end.
    EXPECT_LT(ExpCurve(15000.0f, 5000.0f, 100.0f, 1.1f), 100.0);
}

TEST(ExpCurve, DegenerateTriplesGiveNoNumber)
{
    EXPECT_TRUE(std::isnan(ExpCurve(0.0f, 1.0f, 2.0f, 0.3f)));  // mid exactly in the middle
    EXPECT_TRUE(std::isnan(ExpCurve(0.0f, 3.0f, 2.0f, 0.3f)));  // mid beyond max
    EXPECT_TRUE(std::isnan(ExpCurveInverse(0.5f, 1.0f, 2.0f, -1.0f))); // below the curve's asymptote
}
