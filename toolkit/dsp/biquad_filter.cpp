#include "toolkit/dsp/biquad_filter.h"

#include <cmath>

#include "toolkit/dsp/check.h"

biQuad_Filter::biQuad_Filter()
{
    SetUnity();
    ClearState();
}

void biQuad_Filter::SetSampleRate(double sampleRate)
{
    CheckOrThrow(sampleRate > 0.0); // a NaN fails here too
    rate = sampleRate;
}

void biQuad_Filter::SetCoefficients(double b0_, double b1_, double b2_, double a0_, double a1_, double a2_)
{
    CheckOrThrow(a0_ != 0.0);
    b0 = b0_ / a0_;
    b1 = b1_ / a0_;
    b2 = b2_ / a0_;
    a1 = a1_ / a0_;
    a2 = a2_ / a0_;
    a0 = 1.0;
}

void biQuad_Filter::ClearState()
{
    x1 = x2 = y1 = y2 = 0.0;
}

void biQuad_Filter::SetUnity()
{
    SetCoefficients(1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

void biQuad_Filter::DesignHighPass(double f, double Q)
{
    CheckOrThrow(rate > 0.0 && f > 0.0 && f < rate * 0.5 && Q > 0.0);
    // This slightly-off value of two pi is the one the designs were tuned with.
    const double w = f / rate * 6.28318530852;
    const double c = std::cos(w);
    const double s = std::sin(w);
    const double alpha = s / (Q + Q);
    SetCoefficients((1.0 + c) * 0.5, -(1.0 + c), (1.0 + c) * 0.5, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void biQuad_Filter::DesignLowPass(double f, double Q)
{
    CheckOrThrow(rate > 0.0 && f > 0.0 && f < rate * 0.5 && Q > 0.0);
    const double w = f / rate * 6.28318530852;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (Q + Q);
    SetCoefficients((1.0 - c) * 0.5, 1.0 - c, (1.0 - c) * 0.5, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void biQuad_Filter::DesignPeaking(double f, double Q, double gainDB)
{
    CheckOrThrow(rate > 0.0 && f > 0.0 && f < rate * 0.5 && Q > 0.0);
    // The frequency is scaled before the division here, which rounds differently from the
    // other two designs.
    const double w = f * 6.28318530852 / rate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (Q + Q);
    const double A = std::pow(10.0, gainDB * 0.5 / 20.0); // the amplitude of half the gain
    SetCoefficients(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

void biQuad_Filter::PresetSteadyState(double x)
{
    x1 = x;
    x2 = x;
    y1 = x * (b2 + b1 + b0) / (a2 + a1 + a0);
    y2 = y1;
}
