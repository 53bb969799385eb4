#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "toolkit/dsp/biquad_filter.h"

// Small synthetic voices for the engine tests. Periods count samples at the rate the signal is
// made for.
namespace laryne_test {

// Unit pulses every `period` samples (rounded to the nearest sample), the first at sample 0.
inline std::vector<float> PulseTrain(double period, int length, double amplitude = 0.5)
{
    std::vector<float> signal(static_cast<std::size_t>(length), 0.0f);
    for (double t = 0.0; t < length; t += period)
        signal[static_cast<std::size_t>(std::lround(t)) % signal.size()] = static_cast<float>(amplitude);
    return signal;
}

// A band-limited sawtooth-like wave of a fractional period: harmonics 1/h up to a quarter of
// the rate, so that the period is exact whatever its fraction.
inline std::vector<float> HarmonicWave(double period, int length, double amplitude = 0.3)
{
    std::vector<float> signal(static_cast<std::size_t>(length));
    const int harmonics = static_cast<int>(period / 4.0) + 1;
    for (int n = 0; n < length; ++n) {
        double sum = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            sum += std::sin(2.0 * std::numbers::pi * h * n / period) / h;
        signal[static_cast<std::size_t>(n)] = static_cast<float>(amplitude * sum);
    }
    return signal;
}

// A two-pole resonator at a formant frequency and bandwidth, unity gain at its peak region.
inline biQuad_Filter Formant(double frequency, double bandwidth, double rate)
{
    const double r = std::exp(-std::numbers::pi * bandwidth / rate);
    const double theta = 2.0 * std::numbers::pi * frequency / rate;
    biQuad_Filter filter;
    filter.SetCoefficients(1.0 - r, 0.0, 0.0, 1.0, -2.0 * r * std::cos(theta), r * r);
    return filter;
}

// The vowel /a/: a glottal-like source (a harmonic wave) through three formants in cascade,
// steady from its first sample (the formants' onset is cut off).
inline std::vector<float> Vowel(double period, int length, double rate = 44100.0,
                                double amplitude = 0.3)
{
    const int onset = 4096;
    std::vector<float> source = HarmonicWave(period, length + onset, 1.0);
    biQuad_Filter formants[3] = {Formant(700.0, 110.0, rate), Formant(1220.0, 120.0, rate),
                                 Formant(2600.0, 160.0, rate)};
    std::vector<float> signal(static_cast<std::size_t>(length));
    double peak = 0.0;
    std::vector<double> wide(source.size());
    for (std::size_t n = 0; n < source.size(); ++n) {
        double x = static_cast<double>(source[n]);
        for (auto& formant : formants)
            x = formant.Process(x);
        wide[n] = x;
        peak = std::max(peak, std::abs(x));
    }
    for (std::size_t n = 0; n < signal.size(); ++n)
        signal[n] = static_cast<float>(amplitude * wide[n + onset] / peak);
    return signal;
}

// A sawtooth whose period glides exponentially from `from` to `to` samples over its length.
inline std::vector<float> SawtoothGlide(double from, double to, int length, double amplitude = 0.5)
{
    std::vector<float> signal(static_cast<std::size_t>(length));
    double phase = 0.0;
    for (int n = 0; n < length; ++n) {
        phase += 1.0 / (from * std::pow(to / from, static_cast<double>(n) / length));
        signal[static_cast<std::size_t>(n)] = static_cast<float>(amplitude * (phase - std::floor(phase) - 0.5));
    }
    return signal;
}

// Uniform white noise from -amplitude to amplitude, the same for every run.
inline std::vector<float> WhiteNoise(int length, double amplitude = 0.5)
{
    std::vector<float> signal(static_cast<std::size_t>(length));
    unsigned state = 12345u;
    for (float& x : signal) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<float>(amplitude * (2.0 * (state >> 8) / 16777216.0 - 1.0));
    }
    return signal;
}

// How alike two signals are in shape, whatever their levels: 1 for the same, 0 for unrelated.
inline double Correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += static_cast<double>(a[i]) * static_cast<double>(b[i]);
        aa += static_cast<double>(a[i]) * static_cast<double>(a[i]);
        bb += static_cast<double>(b[i]) * static_cast<double>(b[i]);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace laryne_test
