#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// A small stand-in for sibilant speech: a steady voiced vowel with bursts of noise band-passed
// around 7 kHz laid over it, the kind of "s" a de-esser is for. Made at any rate; the bursts are
// listed in samples so that tests can measure inside and outside them.
namespace lispa_test {

struct Span {
    int begin;
    int end; // one past the last sample
};

struct SibilantSpeech {
    std::vector<float> samples;
    std::vector<Span> bursts;
};

// RBJ band-pass with 0 dB at its centre, direct form I.
class BandPass {
public:
    BandPass(double centre, double q, double rate)
    {
        const double w = 2.0 * std::numbers::pi * centre / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double Process(double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// A vowel at 150 Hz: harmonics up to 4 kHz shaped by three formant peaks, peak amplitude
// `amplitude`.
inline std::vector<double> Vowel(double rate, int length, double amplitude)
{
    std::vector<double> v(static_cast<std::size_t>(length));
    const double f0 = 150.0;
    const double formants[3] = {700.0, 1220.0, 2600.0};
    double peak = 0.0;
    for (int n = 0; n < length; ++n) {
        double sum = 0.0;
        for (int h = 1; h * f0 <= 4000.0; ++h) {
            double weight = 0.0;
            for (double f : formants)
                weight += 1.0 / (1.0 + std::pow((h * f0 - f) / 150.0, 2.0));
            sum += weight / h * std::sin(2.0 * std::numbers::pi * h * f0 * n / rate);
        }
        v[static_cast<std::size_t>(n)] = sum;
        peak = std::max(peak, std::fabs(sum));
    }
    for (double& x : v)
        x *= amplitude / peak;
    return v;
}

// `seconds` of vowel at peak 0.3 with a 120 ms burst of band-passed noise (peak about
// `burstAmplitude`, ramped over 5 ms at either end) every half second from 0.25 s on, each with
// a quarter second or more of vowel after it.
inline SibilantSpeech MakeSibilantSpeech(double rate, double seconds = 2.0, double burstAmplitude = 0.25)
{
    const int length = static_cast<int>(seconds * rate);
    SibilantSpeech speech;
    std::vector<double> mix = Vowel(rate, length, 0.3);
    const int burstLength = static_cast<int>(0.12 * rate);
    const int ramp = static_cast<int>(0.005 * rate);
    std::uint32_t seed = 12345u;
    for (double start = 0.25; start + 0.5 <= seconds; start += 0.5) {
        const int begin = static_cast<int>(start * rate);
        speech.bursts.push_back({begin, begin + burstLength});
        BandPass first(7000.0, 2.0, rate);
        BandPass second(7000.0, 2.0, rate);
        for (int n = 0; n < burstLength; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const double white = static_cast<double>(seed >> 8) / 16777216.0 * 2.0 - 1.0;
            const double envelope = std::min({1.0, static_cast<double>(n) / ramp,
                                              static_cast<double>(burstLength - n) / ramp});
            // The two sections leave noise of about a third of the white noise's peak.
            mix[static_cast<std::size_t>(begin + n)] +=
                burstAmplitude * 2.5 * envelope * second.Process(first.Process(white));
        }
    }
    speech.samples.resize(mix.size());
    std::transform(mix.begin(), mix.end(), speech.samples.begin(),
                   [](double x) { return static_cast<float>(x); });
    return speech;
}

} // namespace lispa_test
