// Frequency responses of the rate adapter's elliptic cascades, measured from impulse responses
// through test engines with a plain DFT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/dsp/test_engines.h"

namespace {

constexpr int kResponseLength = 8192; // the slowest pole (radius 0.993) has died out long before

// Runs an impulse (or silence, for an engine that makes its own) through the engine.
std::vector<double> ImpulseResponse(TestEngine& engine, bool feedImpulse)
{
    std::vector<float> input(kResponseLength, 0.0f), output(kResponseLength);
    if (feedImpulse)
        input[0] = 1.0f;
    for (int start = 0; start < kResponseLength; start += 1024) {
        float* in[1] = {input.data() + start};
        float* out[1] = {output.data() + start};
        engine.Process(in, out, 1024);
    }
    return {output.begin(), output.end()};
}

double MagnitudeDb(const std::vector<double>& h, double cyclesPerSample)
{
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * cyclesPerSample);
    std::complex<double> rotation = 1.0, sum = 0.0;
    for (double x : h) {
        sum += x * rotation;
        rotation *= step;
    }
    return 20.0 * std::log10(std::abs(sum));
}

struct Band {
    double lowestDb, highestDb;
};

Band Measure(const std::vector<double>& h, double from, double to)
{
    Band band{1e9, -1e9};
    constexpr int kPoints = 600;
    for (int i = 0; i <= kPoints; ++i) {
        const double db = MagnitudeDb(h, from + (to - from) * i / kPoints);
        band.lowestDb = std::min(band.lowestDb, db);
        band.highestDb = std::max(band.highestDb, db);
    }
    return band;
}

// The two designs: passband edge, the ripple below 0 dB, stopband start and the least
// attenuation there, all as fractions of the host rate.
struct Design {
    double hostRate;
    int factor;
    double passbandEdge, rippleDb, stopbandStart, attenuationDb;
};
constexpr Design kDesigns[] = {
    {96000, 2, 0.2268, 0.0117, 0.25, 90.8},
    {192000, 4, 0.1134, 0.096, 0.125, 90.7},
};

constexpr double kToleranceDb = 0.001;
// The stated passband edges are rounded up: the response leaves the ripple band at 0.22675 and
// 0.113375 of the host rate.
constexpr double kEdgeMargin = 0.999;

} // namespace

TEST(RateAdapterResponse, EachCascadeMeetsItsPassbandAndStopband)
{
    // An engine that emits one impulse shows the interpolation cascade alone: the zero-stuffing
    // scales it by the factor, the output by the gain. The decimation cascade is the same table.
    for (const auto& d : kDesigns) {
        SCOPED_TRACE(d.hostRate);
        TestEngine engine(d.hostRate, TestEngine::Mode::kImpulse);
        auto h = ImpulseResponse(engine, false);
        for (double& x : h)
            x /= d.factor;

        const Band pass = Measure(h, 0.0, d.passbandEdge * kEdgeMargin);
        EXPECT_LE(pass.highestDb, kToleranceDb);
        EXPECT_GE(pass.highestDb, -kToleranceDb);
        EXPECT_GE(pass.lowestDb, -d.rippleDb - kToleranceDb);
        EXPECT_LE(pass.lowestDb, -d.rippleDb + kToleranceDb);
        EXPECT_NEAR(MagnitudeDb(h, 0.0), -d.rippleDb, kToleranceDb);

        const Band stop = Measure(h, d.stopbandStart, 0.5);
        EXPECT_LE(stop.highestDb, -d.attenuationDb);
    }
}

TEST(RateAdapterResponse, RoundTripThroughAnIdentityEngineKeepsThePassbandAndRejectsAbove)
{
    // Both cascades in a row: the passband ripple doubles; above the internal Nyquist frequency
    // the interpolation cascade alone already rejects by its stopband attenuation.
    for (const auto& d : kDesigns) {
        SCOPED_TRACE(d.hostRate);
        TestEngine engine(d.hostRate);
        const auto h = ImpulseResponse(engine, true);

        const Band pass = Measure(h, 0.0, d.passbandEdge * kEdgeMargin);
        EXPECT_LE(pass.highestDb, kToleranceDb);
        EXPECT_GE(pass.lowestDb, -2.0 * d.rippleDb - kToleranceDb);

        const Band stop = Measure(h, d.stopbandStart, 0.5);
        EXPECT_LE(stop.highestDb, -d.attenuationDb);
    }
}
