/*
 * Checks the biquad low-pass and peaking designs against their analytic responses, their refusal
 * of bad settings by throwing an int, and the steady-state preset; then the pitch-track smoother:
 * it passes input through until configured, returns a constant unchanged, flattens a 6 Hz vibrato
 * and follows a jump to a new note. The rate 220.5 puts 6 Hz at a sizeable fraction of half the
 * rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "plugins/biv/pitch_track_smoother.h"
#include "toolkit/dsp/biquad_filter.h"

namespace {

using biv::PitchTrackSmoother;

// The magnitude of a biquad's response at frequency f.
double Magnitude(const biQuad_Filter& filter, double f)
{
    // Here z stands for z^-1 = e^(-j2πf/rate), so each coefficient multiplies its delay's power;
    // dividing by the whole denominator, a0 included, keeps the result right whether or not a
    // design normalised a0.
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / filter.rate);
    const std::complex<double> numerator = filter.b0 + filter.b1 * z + filter.b2 * z * z;
    const std::complex<double> denominator = filter.a0 + filter.a1 * z + filter.a2 * z * z;
    return std::abs(numerator / denominator);
}

TEST(BiquadDesigns, LowPassAndPeakingHaveTheirResponses)
{
    biQuad_Filter lowPass;
    lowPass.SetSampleRate(220.5);
    // The cutoff is an eighth of the rate, 27.5625 Hz, and Q 0.707 gives the Butterworth -3.01 dB
    // there; at 100 Hz, close to half the rate (110.25), little is left.
    lowPass.DesignLowPass(220.5 * 0.125, 0.707);
    EXPECT_NEAR(Magnitude(lowPass, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(20.0 * std::log10(Magnitude(lowPass, 220.5 * 0.125)), -3.01, 0.01);
    EXPECT_LT(Magnitude(lowPass, 100.0), 0.05);

    biQuad_Filter peaking;
    peaking.SetSampleRate(220.5);
    // Centre 6 Hz, Q 3, gain -40 dB: exactly -40 dB at the centre, unity at 0 Hz and close to
    // unity a decade above, at 60 Hz.
    peaking.DesignPeaking(6.0, 3.0, -40.0);
    EXPECT_NEAR(20.0 * std::log10(Magnitude(peaking, 6.0)), -40.0, 1e-6);
    EXPECT_NEAR(Magnitude(peaking, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(Magnitude(peaking, 60.0), 1.0, 0.05);
}

TEST(BiquadDesigns, BrokenPreconditionsThrowZero)
{
    biQuad_Filter unset;
    EXPECT_THROW(unset.DesignLowPass(100.0, 0.707), int);
    EXPECT_THROW(unset.DesignPeaking(100.0, 1.0, 6.0), int);
    biQuad_Filter filter;
    filter.SetSampleRate(1000.0);
    // With a rate of 1000, 500 Hz is half the rate, so it is refused along with a zero or negative
    // frequency and a zero Q.
    for (const auto& [f, Q] : {std::pair{500.0, 1.0}, {0.0, 1.0}, {-1.0, 1.0}, {100.0, 0.0}}) {
        EXPECT_THROW(filter.DesignLowPass(f, Q), int) << f << " " << Q;
        EXPECT_THROW(filter.DesignPeaking(f, Q, -40.0), int) << f << " " << Q;
    }
}

// A constant input continues from the preset state without a transient.
TEST(BiquadDesigns, PresetSteadyStateContinuesAConstantInput)
{
    biQuad_Filter filter;
    filter.SetSampleRate(220.5);
    filter.DesignPeaking(6.0, 3.0, -40.0);
    // The peaking design has unity gain at 0 Hz, so the preset state already matches the constant
    // 150 and the output equals it from the first sample.
    filter.PresetSteadyState(150.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(filter.Process(150.0), 150.0, 1e-9) << i;
}

TEST(PitchTrackSmoother, PassesItsInputUntilConfigured)
{
    PitchTrackSmoother smoother;
    for (const float x : {100.0f, 250.5f, 0.0f})
        EXPECT_EQ(smoother.Step(x), x);
    // A rate of 12 puts 6 Hz exactly at half the rate.
    EXPECT_THROW(smoother.Configure(12.0f), int) << "6 Hz must be below half the rate";
    EXPECT_EQ(smoother.Step(7.0f), 7.0f) << "a failed Configure leaves it unconfigured";
}

TEST(PitchTrackSmoother, AfterARestartAConstantComesBackUnchanged)
{
    PitchTrackSmoother smoother;
    smoother.Configure(220.5f);
    // Exact equality: the smoother must return the constant bit for bit, not just close to it.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(smoother.Step(180.25f), 180.25f) << i;
    smoother.Restart();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(smoother.Step(333.0f), 333.0f) << i;
}

// A period with a 6 Hz vibrato comes out steady once the weight has decayed; a jump to a new
// note raises the weight, so the output follows the jump at once.
TEST(PitchTrackSmoother, RemovesThe6HzVibratoAndFollowsAJump)
{
    constexpr float kRate = 220.5f;
    PitchTrackSmoother smoother;
    smoother.Configure(kRate);
    double largest = 0.0;
    for (int i = 0; i < 3 * 220; ++i) {
        // A period of 200 samples swinging by 6 samples at 6 Hz, with the smoother stepped 220.5
        // times a second.
        const double vibrato = 6.0 * std::sin(2.0 * std::numbers::pi * 6.0 * i / static_cast<double>(kRate));
        const float m = smoother.Step(static_cast<float>(200.0 + vibrato));
        // The first 440 steps, about two seconds, are left for the weight to decay before the
        // swing is measured.
        if (i >= 2 * 220)
            largest = std::max(largest, std::abs(static_cast<double>(m) - 200.0));
    }
    EXPECT_LT(largest, 0.6) << "a tenth of the vibrato's depth at most";

    float m = 0.0f;
    for (int i = 0; i < 5; ++i)
        m = smoother.Step(300.0f);
    EXPECT_GT(smoother.GetWeight(), 0.5f);
    EXPECT_GT(m, 270.0f) << "within a few steps of the new note";
}

} // namespace
