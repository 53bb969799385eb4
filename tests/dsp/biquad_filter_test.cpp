/*
 * Checks the toolkit biquad: a new filter passes input unchanged, coefficients are divided by a0,
 * the 30 Hz high-pass at 44100 Hz matches reference coefficients and removes a constant, broken
 * preconditions throw 0 and leave the coefficients and rate as they were, and ClearState makes a
 * used filter act as a fresh one.
 */
#include "toolkit/dsp/biquad_filter.h"

#include <gtest/gtest.h>

TEST(BiquadFilter, NewFilterPassesInputUnchanged)
{
    biQuad_Filter f;
    for (double x : {1.0, -0.5, 0.25, 3.0})
        EXPECT_EQ(f.Process(x), x);
}

TEST(BiquadFilter, CoefficientsAreNormalisedByA0)
{
    biQuad_Filter f;
    // Every coefficient divided by a0 = 2 gives b0 = 1, a0 = 1 and the rest 0, so the filter
    // becomes the identity.
    f.SetCoefficients(2, 0, 0, 2, 0, 0);
    EXPECT_EQ(f.Process(0.75), 0.75);
    EXPECT_EQ(f.a0, 1.0);
}

TEST(BiquadFilter, HighPass30HzAt44100MatchesTheReferenceCoefficients)
{
    biQuad_Filter f;
    f.SetSampleRate(44100);
    f.DesignHighPass(30, 0.707);
    EXPECT_NEAR(f.b0, 0.99698174, 5e-9);
    EXPECT_NEAR(f.b2, 0.99698174, 5e-9);
    EXPECT_NEAR(f.b1, -1.99396348, 5e-9);
    EXPECT_NEAR(f.a1, -1.99395437, 5e-9);
    EXPECT_NEAR(f.a2, 0.99397259, 5e-9);

    double y = 1.0;
    // A constant input for one second must settle to 0, as a high-pass passes nothing at 0 Hz.
    for (int i = 0; i < 44100; ++i)
        y = f.Process(1.0);
    EXPECT_NEAR(y, 0.0, 1e-6);
}

TEST(BiquadFilter, BrokenPreconditionsThrowZeroAndKeepTheCoefficients)
{
    biQuad_Filter unset;
    EXPECT_THROW(unset.DesignHighPass(30, 0.707), int);

    biQuad_Filter f;
    f.SetSampleRate(44100);
    f.DesignHighPass(30, 0.707);
    const double b0 = f.b0;
    // 22050 Hz is half of 44100, so it counts as out of range.
    struct Case { double f, Q; } cases[] = {{22050, 0.707}, {0, 0.707}, {30, 0}, {-1, 0.707}};
    for (auto c : cases) {
        try {
            f.DesignHighPass(c.f, c.Q);
            ADD_FAILURE() << "no exception for f=" << c.f << " Q=" << c.Q;
        } catch (int code) {
            EXPECT_EQ(code, 0);
        }
        EXPECT_EQ(f.b0, b0);
    }
    EXPECT_THROW(f.SetSampleRate(0), int);
    EXPECT_EQ(f.rate, 44100);
    // An a0 of zero cannot be divided by, so the set is refused and b0 keeps the high-pass value.
    EXPECT_THROW(f.SetCoefficients(1, 0, 0, 0, 0, 0), int);
    EXPECT_EQ(f.b0, b0);
}

TEST(BiquadFilter, ClearStateForgetsThePast)
{
    biQuad_Filter a, b;
    for (auto* f : {&a, &b}) {
        f->SetSampleRate(48000);
        f->DesignHighPass(100, 0.707);
    }
    for (int i = 0; i < 100; ++i)
        a.Process(i % 7 - 3.0);
    // After the clear, the same design and the same input must give bit-identical output to the
    // untouched filter.
    a.ClearState();
    EXPECT_EQ(a.Process(0.5), b.Process(0.5));
    EXPECT_EQ(a.Process(-0.25), b.Process(-0.25));
}
