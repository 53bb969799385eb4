#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "plugins/laryne/engine_kernels.h"

namespace {

using namespace laryne;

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

} // namespace
