#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/interpolate_quadratic.h"
#include "toolkit/dsp/voice_kernels.h"

namespace {

// One glide step over taps padded to fours: the same additions as a plain loop, bit for bit, and
// nothing written past n; the reversal that lays coefficients out for the filters.
TEST(EngineKernels, GlideStepAddsExactlyAndReverseLaysOut)
{
    for (int n = 0; n <= 16; n += 4) {
        std::vector<double> target(static_cast<std::size_t>(n) + 1, -1.0);
        std::vector<double> steps(static_cast<std::size_t>(n) + 1, 1.0);
        for (int j = 0; j < n; ++j) {
            target[static_cast<std::size_t>(j)] = 0.1 * j - 0.37;
            steps[static_cast<std::size_t>(j)] = 1.0 / (3.0 + j);
        }
        std::vector<double> expected = target;
        for (int j = 0; j < n; ++j)
            expected[static_cast<std::size_t>(j)] += steps[static_cast<std::size_t>(j)];
        AddInPlace(target.data(), steps.data(), n);
        EXPECT_EQ(target, expected) << n;
    }
    const double coefficients[5] = {1, 2, 3, 4, 5};
    double reversed[6] = {0, 0, 0, 0, 0, -1};
    Reverse(coefficients, reversed, 5);
    EXPECT_EQ(std::vector<double>(reversed, reversed + 6), (std::vector<double>{5, 4, 3, 2, 1, -1}));
}

// The tract filters' sum over taps padded to fours and the tracker's sum of any length: within
// rounding of the plain sum at every length, and exactly 0 for none.
TEST(EngineKernels, DotProductOfFoursMatchesThePlainSum)
{
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> a(100), b(100);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = uniform(generator);
        b[i] = uniform(generator);
    }
    for (int n = 0; n <= 100; n += 4) {
        double plain = 0.0;
        double magnitude = 0.0;
        for (int j = 0; j < n; ++j) {
            plain += a[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)];
            magnitude += std::abs(a[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)]);
        }
        EXPECT_NEAR(DotProductOfFours(a.data(), b.data(), n), plain, 1e-15 * (magnitude + 1.0)) << n;
    }
    EXPECT_EQ(DotProductOfFours(a.data(), b.data(), 0), 0.0);
    // Every length, the tails of one to three products included, reading nothing past the end.
    for (int n = 0; n <= 100; ++n) {
        double plain = 0.0;
        double magnitude = 0.0;
        for (int j = 0; j < n; ++j) {
            plain += a[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)];
            magnitude += std::abs(a[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)]);
        }
        const std::vector<double> endA(a.end() - n, a.end()), endB(b.end() - n, b.end());
        double plainEnd = 0.0;
        for (int j = 0; j < n; ++j)
            plainEnd += endA[static_cast<std::size_t>(j)] * endB[static_cast<std::size_t>(j)];
        EXPECT_NEAR(DotProduct(a.data(), b.data(), n), plain, 1e-15 * (magnitude + 1.0)) << n;
        EXPECT_NEAR(DotProduct(endA.data(), endB.data(), n), plainEnd, 1e-15 * (magnitude + 1.0)) << n;
    }
    EXPECT_EQ(DotProduct(a.data(), b.data(), 0), 0.0);
}

// The inverse filter over a run of samples: every output within rounding of the plain sum, and
// bit for bit what the same filter gives one sample at a time, so that running ahead changes
// nothing; for tap counts around the four-quad rounds and runs around the sixteen-sample blocks.
TEST(EngineKernels, InverseFilterRunIsTheFilterSampleBySample)
{
    std::mt19937 generator(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> window(300), taps(100);
    for (double& x : window)
        x = uniform(generator);
    for (double& x : taps)
        x = uniform(generator);
    for (const int m : {0, 4, 12, 16, 20, 52, 100}) {
        for (const int count : {1, 5, 16, 17, 37, 182}) {
            std::vector<double> run(static_cast<std::size_t>(count) + 1, -7.0);
            InverseFilterRun(taps.data(), m, window.data(), count, run.data());
            EXPECT_EQ(run.back(), -7.0) << "nothing written past the run";
            for (int s = 0; s < count; ++s) {
                double single = 0.0;
                InverseFilterRun(taps.data(), m, window.data() + s, 1, &single);
                ASSERT_EQ(run[static_cast<std::size_t>(s)], single) << "m " << m << ", count " << count << ", s " << s;
                double plain = window[static_cast<std::size_t>(s + m)];
                double magnitude = std::abs(plain);
                for (int i = 0; i < m; ++i) {
                    const double product = taps[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(s + i)];
                    plain -= product;
                    magnitude += std::abs(product);
                }
                ASSERT_NEAR(single, plain, 1e-15 * magnitude) << "m " << m << ", s " << s;
            }
        }
    }
}

// Every lag of the autocorrelation is the plain left-to-right sum, bit for bit, for lag counts
// below one quad, between quads and beyond the widest group, and it reads nothing past the last
// product (the buffer ends there, so a sanitizer would catch it).
TEST(EngineKernels, AutocorrelationIsThePlainSumOfEveryLag)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (const int lags : {1, 3, 4, 5, 51, 52, 53, 101}) {
        for (const int n : {0, 1, 7, 218}) {
            std::vector<double> frame(static_cast<std::size_t>(n + lags - 1));
            for (double& x : frame)
                x = uniform(generator);
            std::vector<double> r(static_cast<std::size_t>(lags) + 1, -7.0);
            Autocorrelation(frame.data(), n, r.data(), lags);
            for (int k = 0; k < lags; ++k) {
                double plain = 0.0;
                for (int i = 0; i < n; ++i)
                    plain += frame[static_cast<std::size_t>(i)] * frame[static_cast<std::size_t>(i + k)];
                ASSERT_EQ(r[static_cast<std::size_t>(k)], plain) << lags << " lags, n " << n << ", lag " << k;
            }
            EXPECT_EQ(r.back(), -7.0) << "nothing written past the last lag";
        }
    }
}

// The voiced frame, value for value the plain loop's: each entry the mean of its sample and the
// one a local period earlier (across the wrap of the ring), or the sample alone where no period
// is held, with the periods' fractions rounding to the nearer sample.
TEST(EngineKernels, TwoPeriodAverageIsThePlainLoops)
{
    constexpr int kSize = 64;
    constexpr int kGuard = 40;
    DelayRing<> pre(kSize, kGuard);
    DelayRing<> held(kSize, kGuard);
    pre.Clear();
    held.Clear();
    for (int c = 0; c < kSize; ++c) {
        pre.Write(c, std::sin(0.3 * c) + 0.01 * c);
        // Periods with fractions on both sides of a half, exact halves and stretches with none,
        // and a stretch of one steady period whose earlier samples are neighbours too.
        const double varying = c % 11 == 3 ? 0.0 : 9.5 + 0.25 * (c % 7) + (c % 5 == 0 ? 0.5 : 0.0);
        held.Write(c, c >= 20 && c < 50 ? 12.37 : varying);
    }
    for (const int p : {0, 5, 37, 63}) {
        for (const int n : {0, 3, 4, 17, 40}) {
            std::vector<double> frame(static_cast<std::size_t>(n) + 1, -7.0);
            AverageOverTwoPeriods(pre.data(), held.data(), p, kSize, frame.data(), n);
            for (int i = 0; i < n; ++i) {
                const int c = (p - i + kSize) % kSize;
                double expected = pre[c];
                if (held[c] != 0.0) {
                    int u = static_cast<int>(std::floor(c - held[c] + 0.5));
                    u = (u + kSize) % kSize;
                    expected = 0.5 * (pre[c] + pre[u]);
                }
                ASSERT_EQ(frame[static_cast<std::size_t>(i)], expected) << "p " << p << ", i " << i;
            }
            EXPECT_EQ(frame.back(), -7.0);
        }
    }
}

TEST(EngineKernels, LagSumsAndSearchDoWhatThePlainLoopsDo)
{
    // A history long enough for its windows to cross the wrap several times.
    constexpr int kSize = 96;
    constexpr int kReach = 37;
    LagHistory<RingCopies::kAtWrite> history(kSize, kReach);
    history.Clear();
    std::vector<double> signal;
    // The tracker's window (base 30) and the acquisition's lags from 0, where lag 0 stays put.
    double energy[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}};
    double correlation[2][8] = {{0.5, -1, 2, 0.25, 3, 1, -2, 0}, {0.5, -1, 2, 0.25, 3, 1, -2, 0}};
    double plainEnergy[2][8];
    double plainCorrelation[2][8];
    std::copy(&energy[0][0], &energy[0][0] + 16, &plainEnergy[0][0]);
    std::copy(&correlation[0][0], &correlation[0][0] + 16, &plainCorrelation[0][0]);
    for (int t = 0; t < 3 * kSize; ++t) {
        const double value = std::sin(0.37 * static_cast<double>(t * t % 97));
        signal.push_back(value);
        history.Write(t % kSize, value);
        auto x = [&](int m) { return m <= t ? signal[static_cast<std::size_t>(t - m)] : 0.0; };
        for (int which = 0; which < 2; ++which) {
            const int base = which == 0 ? 30 : 0;
            SlideLagSums(energy[which], correlation[which], history.History(t % kSize),
                         history.EveryOther(t % kSize), base, 8);
            for (int k = 0; k < 8; ++k) {
                const int L = base + k;
                plainEnergy[which][k] += x(0) * x(0) - x(2 * L) * x(2 * L);
                plainCorrelation[which][k] += x(0) * x(L) - x(L) * x(2 * L);
                ASSERT_EQ(energy[which][k], plainEnergy[which][k]) << t << ", " << base << ", " << k;
                ASSERT_EQ(correlation[which][k], plainCorrelation[which][k]) << t << ", " << base << ", " << k;
            }
        }
    }
    EXPECT_EQ(energy[1][0], 1.0);
    EXPECT_EQ(correlation[1][0], 0.5);
}

// The search picks what the plain loop picks: the first of equal smallest values (also when they
// sit in different lanes), skipping values that are not numbers, and index 0 when the value there
// is not a number.
TEST(EngineKernels, SearchFindsWhatThePlainLoopFinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> differences; // 0.5 E - C, with C = 0
        int expected;
    };
    const Case cases[] = {
        {{0, 2, -0.5, 1.75, -0.5, 2, 5.5, 4}, 2},
        {{3, 2, 1, 0, -1, 0, -1, 0}, 4},
        {{3, 2, 1, -1, 5, 6, 7, -1}, 3},
        {{3, nan, 1, 2, nan, 0.5, 7, 8}, 5},
        {{nan, -1, -2, -3, -4, -5, -6, -7}, 0},
        {{inf, 4, inf, 3, inf, 3, inf, inf}, 3},
        {{inf, inf, nan, inf, inf, inf, inf, inf}, 0},
        {{nan, nan, nan, nan}, 0},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 19},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.differences.size());
        std::vector<double> energy(c.differences.size());
        std::vector<double> correlation(c.differences.size(), 0.0);
        for (std::size_t k = 0; k < energy.size(); ++k)
            energy[k] = 2.0 * c.differences[k];
        int plain = 0;
        for (int k = 1; k < n; ++k)
            if (0.5 * energy[static_cast<std::size_t>(k)] < 0.5 * energy[static_cast<std::size_t>(plain)])
                plain = k;
        EXPECT_EQ(plain, c.expected) << "the table agrees with the plain loop";
        EXPECT_EQ(FirstSmallestDifference(energy.data(), correlation.data(), n), c.expected);
    }
}

// The acquisition's scans give the plain loops' indexes for every start (quads, the last entries
// one by one), with values that are not numbers here and there, reading nothing past the end (the
// buffers end there, so a sanitizer would catch it).
TEST(EngineKernels, AcquisitionScansFindWhatThePlainLoopsFind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 1 + trial % 23;
        std::vector<double> E(static_cast<std::size_t>(n)), C(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < E.size(); ++k) {
            E[k] = std::fabs(uniform(generator));
            // Mostly falling differences, so that rises come late.
            C[k] = 0.3 * uniform(generator) + 0.02 * static_cast<double>(k);
        }
        if (trial % 5 == 4)
            C[static_cast<std::size_t>(n / 2)] = nan;
        const double t = trial % 2 == 0 ? 0.1 : -0.466;
        auto at = [](const std::vector<double>& v, int k) { return v[static_cast<std::size_t>(k)]; };
        auto d = [&](int k) { return 0.5 * at(E, k) - at(C, k); };
        for (int from = 0; from <= n; ++from) {
            int negative = from;
            while (negative < n && !(at(C, negative) + t * at(E, negative) < 0.0))
                ++negative;
            int positive = from;
            while (positive < n && !(at(C, positive) + t * at(E, positive) > 0.0))
                ++positive;
            ASSERT_EQ(FirstNegative(C.data(), E.data(), t, from, n), negative) << "trial " << trial << ", from " << from;
            ASSERT_EQ(FirstPositive(C.data(), E.data(), t, from, n), positive) << "trial " << trial << ", from " << from;
            if (from >= 1) {
                int rise = from;
                while (rise < n && d(rise) <= d(rise - 1))
                    ++rise;
                ASSERT_EQ(FirstRise(E.data(), C.data(), from, n), rise) << "trial " << trial << ", from " << from;
            }
        }
    }
}

TEST(InterpolateQuadratic, PassesThroughItsThreePoints)
{
    EXPECT_EQ(InterpolateQuadratic(1.0, 2.0, 5.0, 0.0), 2.0);
    EXPECT_EQ(InterpolateQuadratic(1.0, 2.0, 5.0, 1.0), 5.0);
    EXPECT_EQ(InterpolateQuadratic(1.0, 2.0, 5.0, -1.0), 1.0);
    EXPECT_EQ(InterpolateQuadratic(1.0, 2.0, 5.0, 0.5), 3.25);
}

} // namespace
