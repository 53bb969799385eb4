#include "toolkit/dsp/lpc.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/dsp/smooth_functions.h"

namespace {

constexpr double kUntouched = -7.0;

struct Outputs {
    double a[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    double k[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    double work[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
};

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
