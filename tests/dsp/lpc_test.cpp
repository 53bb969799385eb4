#include "toolkit/dsp/lpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "toolkit/dsp/smooth_functions.h"

namespace {

constexpr double kUntouched = -7.0;

struct Outputs {
    double a[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    double k[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    double work[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
};

// The recursions as written out step by step, over a separate work array: the kernels must give
// the same values to the last bit.
void PlainStepUp(int i, double ki, double* a, double* work)
{
    work[i - 1] = ki;
    for (int j = 1; j < i; ++j)
        work[j - 1] = a[j - 1] - ki * a[i - j - 1];
    for (int j = 1; j <= i; ++j)
        a[j - 1] = work[j - 1];
}

// Levinson-Durbin sums its predictions in an order of its own: its values lie within rounding of
// the plain recursion's, and it writes exactly where the plain recursion writes.
void ExpectWithinRounding(const std::vector<double>& values, const std::vector<double>& plain)
{
    ASSERT_EQ(values.size(), plain.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (plain[i] == kUntouched)
            EXPECT_EQ(values[i], kUntouched) << i;
        else
            EXPECT_NEAR(values[i], plain[i], 1e-12 * (1.0 + std::fabs(plain[i]))) << i;
    }
}

int PlainLevinsonDurbin(int p, const double* r, double* a, double* k, double* work)
{
    double error = r[0];
    for (int i = 1; i <= p; ++i) {
        double prediction = 0.0;
        for (int j = 1; j < i; ++j)
            prediction += a[j - 1] * r[i - j];
        const double ki = (r[i] - prediction) / error;
        k[i - 1] = ki;
        if (std::fabs(ki) >= 1.0)
            return kLevinsonUnstable;
        PlainStepUp(i, ki, a, work);
        error *= 1.0 - ki * ki;
    }
    return kLevinsonOk;
}

} // namespace

TEST(LevinsonDurbin, BadInputReturnsItsStatusAndWritesNothing)
{
    struct Case {
        int p;
        double r0;
        int status;
    } cases[] = {{0, 1.0, 1}, {2, 0.0, 2}, {2, -1.0, 2}, {0, -1.0, 3}, {-1, 0.0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "p=" << c.p << " r0=" << c.r0);
        const double r[3] = {c.r0, 0.5, 0.25};
        Outputs o;
        EXPECT_EQ(LevinsonDurbin(c.p, r, o.a, o.k, o.work), c.status);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(o.a[i], kUntouched);
            EXPECT_EQ(o.k[i], kUntouched);
            EXPECT_EQ(o.work[i], kUntouched);
        }
    }
}

TEST(LevinsonDurbin, SolvesSmallSystems)
{
    struct Case {
        int p;
        std::vector<double> r, a, k;
    } cases[] = {
        {1, {1.0, 0.5}, {0.5}, {0.5}},
        {2, {1.0, 0.5, 0.25}, {0.5, 0.0}, {0.5, 0.0}},
        // A second-order process x(t) = 0.9 x(t-1) - 0.2 x(t-2) + noise, from its exact
        // autocorrelation: k2 = -0.2, k1 = 0.9 / 1.2 = 0.75.
        {2, {1.0, 0.75, 0.475}, {0.9, -0.2}, {0.75, -0.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        Outputs o;
        ASSERT_EQ(LevinsonDurbin(c.p, c.r.data(), o.a, o.k, o.work), kLevinsonOk);
        for (int i = 0; i < c.p; ++i) {
            EXPECT_NEAR(o.a[i], c.a[static_cast<std::size_t>(i)], 1e-12);
            EXPECT_NEAR(o.k[i], c.k[static_cast<std::size_t>(i)], 1e-12);
        }
        EXPECT_EQ(o.a[c.p], kUntouched);

        // The step-up from the reflection coefficients gives the same predictor.
        double a[4], work[4];
        ReflectionToPredictor(c.p, o.k, a, work);
        for (int i = 0; i < c.p; ++i)
            EXPECT_NEAR(a[i], o.a[i], 1e-15);
    }
}

TEST(LevinsonDurbin, UnstableStageStopsWithWhatItHasSoFar)
{
    {
        const double r[2] = {1.0, 1.0};
        Outputs o;
        EXPECT_EQ(LevinsonDurbin(1, r, o.a, o.k, o.work), kLevinsonUnstable);
        EXPECT_EQ(o.k[0], 1.0);
        EXPECT_EQ(o.a[0], kUntouched);
        EXPECT_EQ(o.work[0], kUntouched);
    }
    {
        // Stage 1 gives k1 = 0.5 and E = 0.75; r2 = 1 makes k2 = (1 - 0.25) / 0.75 = 1.
        const double r[4] = {1.0, 0.5, 1.0, 0.0};
        Outputs o;
        EXPECT_EQ(LevinsonDurbin(3, r, o.a, o.k, o.work), kLevinsonUnstable);
        EXPECT_EQ(o.k[0], 0.5);
        EXPECT_NEAR(o.k[1], 1.0, 1e-15);
        EXPECT_EQ(o.k[2], kUntouched);
        EXPECT_EQ(o.a[0], 0.5);
        EXPECT_EQ(o.work[0], 0.5);
        EXPECT_EQ(o.a[1], kUntouched);
        EXPECT_EQ(o.work[1], kUntouched);
    }
}

TEST(TubeAreas, ReflectionAndAreasAreInverses)
{
    const double k[1] = {0.5};
    double A[1];
    ReflectionToAreas(1, k, A);
    EXPECT_NEAR(A[0], 1.0 / 3.0, 1e-15);

    // Areas relative to the unit area in front: each section is the previous one times
    // (1 - k) / (1 + k).
    const double ks[4] = {0.5, -0.3, 0.0, 0.9};
    double areas[4], back[4];
    ReflectionToAreas(4, ks, areas);
    EXPECT_NEAR(areas[1], areas[0] * 1.3 / 0.7, 1e-15);
    EXPECT_EQ(areas[2], areas[1]);
    AreasToReflection(4, back, areas);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(back[i], ks[i], 1e-14);
}

// Four sections at a time give each section's plain values, at every length around the quads.
TEST(TubeAreas, EverySectionAsThePlainLoopGivesIt)
{
    std::mt19937 generator(17);
    std::uniform_real_distribution<double> reflection(-0.95, 0.95);
    for (int n = 0; n <= 13; ++n) {
        std::vector<double> k(static_cast<std::size_t>(n));
        for (double& value : k)
            value = reflection(generator);
        std::vector<double> areas(static_cast<std::size_t>(n) + 1, kUntouched), back(areas);
        ReflectionToAreas(n, k.data(), areas.data());
        AreasToReflection(n, back.data(), areas.data());
        double previousArea = 1.0;
        for (int i = 0; i < n; ++i) {
            const double ki = k[static_cast<std::size_t>(i)];
            const double area = previousArea * ((1.0 - ki) / (1.0 + ki));
            EXPECT_EQ(areas[static_cast<std::size_t>(i)], area) << n << ", section " << i;
            EXPECT_EQ(back[static_cast<std::size_t>(i)], (previousArea - area) / (previousArea + area)) << n << ", section " << i;
            previousArea = area;
        }
        EXPECT_EQ(areas.back(), kUntouched);
        EXPECT_EQ(back.back(), kUntouched);
    }
}

TEST(VectorSmoother, AveragesTheLastFramesWithARunningSum)
{
    smooth_functions smoother(8, 3);
    for (int frame = 1; frame <= 12; ++frame) {
        double v[3] = {double(frame), 10.0 * frame, -1.0};
        smoother.Average(v, 3);
        const int first = frame <= 8 ? 1 : frame - 7;
        const double mean = (first + frame) / 2.0;
        EXPECT_DOUBLE_EQ(v[0], mean) << "frame " << frame;
        EXPECT_DOUBLE_EQ(v[1], 10.0 * mean);
        EXPECT_DOUBLE_EQ(v[2], -1.0);
    }
}

TEST(VectorSmoother, RestartsOnResetAndOnANewLength)
{
    smooth_functions smoother(8, 4);
    double warm[4] = {5, 5, 5, 5};
    smoother.Average(warm, 4);

    double shorter[3] = {1, 2, 3};
    smoother.Average(shorter, 3);
    EXPECT_EQ(shorter[0], 1);
    EXPECT_EQ(shorter[2], 3);

    double again[3] = {3, 4, 5};
    smoother.Average(again, 3);
    EXPECT_EQ(again[0], 2);

    smoother.Reset();
    double after[3] = {7, 8, 9};
    smoother.Average(after, 3);
    EXPECT_EQ(after[0], 7);
    EXPECT_EQ(after[2], 9);
}

TEST(VectorSmoother, RejectsVectorsOverItsCapacity)
{
    smooth_functions smoother(8, 4);
    double full[4] = {1, 2, 3, 4};
    smoother.Average(full, 4);
    EXPECT_EQ(full[3], 4);

    double tooLong[5] = {9, 9, 9, 9, 9};
    EXPECT_THROW(smoother.Average(tooLong, 5), int);
    EXPECT_EQ(tooLong[0], 9);
    // The run goes on as if the bad call never happened.
    double next[4] = {3, 4, 5, 6};
    smoother.Average(next, 4);
    EXPECT_EQ(next[0], 2);
}

// Every order up to 100, so that each way through the paired update (vector blocks, scalar
// pairs, the middle coefficient of an even order) meets the plain recursion.
TEST(StepUp, GivesThePlainRecursionsValuesBitForBit)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> reflection(-0.95, 0.95);
    for (int n = 1; n <= 100; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> k(static_cast<std::size_t>(n));
        for (double& value : k)
            value = reflection(generator);
        std::vector<double> a(102, kUntouched), work(102, kUntouched);
        std::vector<double> plainA(102, kUntouched), plainWork(102, kUntouched);
        ReflectionToPredictor(n, k.data(), a.data(), work.data());
        for (int i = 1; i <= n; ++i)
            PlainStepUp(i, k[static_cast<std::size_t>(i - 1)], plainA.data(), plainWork.data());
        EXPECT_EQ(a, plainA);
        EXPECT_EQ(work, plainWork);

        // The autocorrelation of an all-pole process of those reflection coefficients: Levinson-
        // Durbin must walk the same way to the same predictor (its prediction sums go in an order
        // of their own, so within rounding), and leave the work array as the predictor.
        std::vector<double> r(static_cast<std::size_t>(n + 1));
        for (int lag = 0; lag <= n; ++lag)
            r[static_cast<std::size_t>(lag)] = std::exp(-0.05 * lag) * std::cos(0.3 * lag) + (lag == 0 ? 0.1 : 0.0);
        std::vector<double> kOut(102, kUntouched), plainK(102, kUntouched);
        std::fill(a.begin(), a.end(), kUntouched);
        std::fill(work.begin(), work.end(), kUntouched);
        std::fill(plainA.begin(), plainA.end(), kUntouched);
        std::fill(plainWork.begin(), plainWork.end(), kUntouched);
        const int status = LevinsonDurbin(n, r.data(), a.data(), kOut.data(), work.data());
        EXPECT_EQ(status, PlainLevinsonDurbin(n, r.data(), plainA.data(), plainK.data(), plainWork.data()));
        ExpectWithinRounding(a, plainA);
        ExpectWithinRounding(kOut, plainK);
        EXPECT_EQ(work, a);
    }
}

// An unstable stage deep in the recursion leaves the work array as the plain recursion does:
// the order-(i-1) predictor, and untouched beyond it.
TEST(StepUp, UnstableStageLeavesTheWorkArrayAsThePlainRecursion)
{
    // r of a stable order-9 process, then a tenth lag that no stable predictor can reach.
    std::vector<double> r(11);
    for (int lag = 0; lag <= 9; ++lag)
        r[static_cast<std::size_t>(lag)] = std::pow(0.9, lag);
    r[10] = -5.0;
    std::vector<double> a(12, kUntouched), k(12, kUntouched), work(12, kUntouched);
    std::vector<double> plainA(12, kUntouched), plainK(12, kUntouched), plainWork(12, kUntouched);
    ASSERT_EQ(LevinsonDurbin(10, r.data(), a.data(), k.data(), work.data()), kLevinsonUnstable);
    ASSERT_EQ(PlainLevinsonDurbin(10, r.data(), plainA.data(), plainK.data(), plainWork.data()), kLevinsonUnstable);
    ExpectWithinRounding(a, plainA);
    ExpectWithinRounding(k, plainK);
    ExpectWithinRounding(work, plainWork);
    EXPECT_EQ(work, a);
}

namespace {

// Two recursions side by side give each one's values bit for bit, whichever is longer, and leave
// the work array as the second of two plain calls would.
TEST(StepUp, PairGivesEachRecursionsValuesBitForBit)
{
    std::mt19937 generator(13);
    std::uniform_real_distribution<double> reflection(-0.95, 0.95);
    struct Orders {
        int n;
        int m;
    };
    for (const Orders orders : {Orders{50, 50}, Orders{50, 17}, Orders{9, 64}, Orders{0, 5}, Orders{7, 0}}) {
        SCOPED_TRACE(std::to_string(orders.n) + " and " + std::to_string(orders.m));
        std::vector<double> k(static_cast<std::size_t>(orders.n)), l(static_cast<std::size_t>(orders.m));
        for (double& value : k)
            value = reflection(generator);
        for (double& value : l)
            value = reflection(generator);
        std::vector<double> a(102, kUntouched), b(102, kUntouched), work(102, kUntouched);
        std::vector<double> plainA(a), plainB(b), plainWork(work);
        ReflectionToPredictorPair(orders.n, k.data(), a.data(), orders.m, l.data(), b.data(), work.data());
        ReflectionToPredictor(orders.n, k.data(), plainA.data(), plainWork.data());
        ReflectionToPredictor(orders.m, l.data(), plainB.data(), plainWork.data());
        EXPECT_EQ(a, plainA);
        EXPECT_EQ(b, plainB);
        EXPECT_EQ(work, plainWork);
    }
}

} // namespace
