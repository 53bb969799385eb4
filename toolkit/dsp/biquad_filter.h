#pragma once

// A design's coefficients, normalised to a0 = 1: what a filter takes from a design made on
// another thread (see handover.h), keeping its own state.
struct BiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// One second-order section, direct form I, coefficients normalised to a0 = 1.
// Designs work from the stored rate; a holder that changes the rate designs again.
// Audio thread: Process. Set-up: everything else.
class biQuad_Filter {
public:
    biQuad_Filter();
    virtual ~biQuad_Filter() = default;

    void SetSampleRate(double sampleRate);
    void SetCoefficients(double b0_, double b1_, double b2_, double a0_, double a1_, double a2_);
    void SetCoefficients(const BiquadCoefficients& c) { SetCoefficients(c.b0, c.b1, c.b2, 1.0, c.a1, c.a2); }
    BiquadCoefficients GetCoefficients() const { return {b0, b1, b2, a1, a2}; }
    void ClearState();
    void SetUnity();
    // Audio EQ Cookbook high-pass; the callers use Q 0.707.
    void DesignHighPass(double f, double Q);
    // Audio EQ Cookbook low-pass.
    void DesignLowPass(double f, double Q);
    // Audio EQ Cookbook peaking filter, the gain in dB at f.
    void DesignPeaking(double f, double Q, double gainDB);
    // The state a constant input x would have left, so that x continues without a transient.
    // Does not check the denominator (a filter with a pole at 1 gets an infinite state).
    void PresetSteadyState(double x);

    double Process(double x)
    {
        const double y = b2 * x2 + b0 * x + b1 * x1 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    double rate = 0.0;
    double x1 = 0.0, x2 = 0.0;
    double y1 = 0.0, y2 = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};
