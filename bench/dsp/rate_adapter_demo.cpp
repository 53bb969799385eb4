// Round trip of test tones through the rate adapter with an engine that changes nothing:
// what the decimation and interpolation filters alone do to a signal at high host rates.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bench/dsp/identity_engine.h"

namespace {

constexpr double kPeak = 0.5;

// Output RMS over input RMS in dB. Both are taken over exactly one second after 0.1 s of
// settling: every whole-Hz tone (and its alias) then fills whole periods, so the RMS is exact
// and the filters' group delay does not matter.
double RoundTripLevelDb(double hostRate, double frequency)
{
    IdentityEngine engine(hostRate);
    const int settle = static_cast<int>(hostRate / 10);
    const int window = static_cast<int>(hostRate);
    std::vector<float> in(1024), out(1024);
    double inSquares = 0.0, outSquares = 0.0;
    long position = 0;
    while (position < settle + window) {
        for (int i = 0; i < 1024; ++i)
            in[static_cast<std::size_t>(i)] = static_cast<float>(
                kPeak * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(position + i) / hostRate));
        float* inPtr[1] = {in.data()};
        float* outPtr[1] = {out.data()};
        engine.Process(inPtr, outPtr, 1024);
        for (int i = 0; i < 1024; ++i, ++position) {
            if (position < settle || position >= settle + window)
                continue;
            inSquares += static_cast<double>(in[static_cast<std::size_t>(i)]) * static_cast<double>(in[static_cast<std::size_t>(i)]);
            outSquares += static_cast<double>(out[static_cast<std::size_t>(i)]) * static_cast<double>(out[static_cast<std::size_t>(i)]);
        }
    }
    return 10.0 * std::log10(outSquares / inSquares);
}

} // namespace

int main()
{
    const double hostRates[] = {96000.0, 192000.0};
    const double passband[] = {100, 1000, 5000, 10000, 15000, 20000};
    // Above the engine's Nyquist frequency of 24000 Hz at both host rates.
    const double stopband[] = {30000, 40000, 60000, 90000};

    std::printf("Rate adapter round trip: host rate down to the engine rate and back, through an\n"
                "engine that changes nothing. Tones of %.1f peak; level = output RMS / input RMS.\n\n",
                kPeak);
    std::printf("%-20s", "host rate");
    for (double rate : hostRates)
        std::printf("%16.0f Hz", rate);
    std::printf("\n%-20s", "engine rate");
    for (double rate : hostRates)
        std::printf("%16.0f Hz", rate / IdentityEngine(rate).GetFactor());
    std::printf("\n");

    double passbandError[2] = {0.0, 0.0};
    for (double f : passband) {
        std::printf("%-9s %7.0f Hz", f == passband[0] ? "passband" : "", f);
        for (int r = 0; r < 2; ++r) {
            const double db = RoundTripLevelDb(hostRates[r], f);
            passbandError[r] = std::max(passbandError[r], std::fabs(db));
            std::printf("%16.4f dB", db);
        }
        std::printf("\n");
    }
    double worstRejection[2] = {1e9, 1e9};
    for (double f : stopband) {
        std::printf("%-9s %7.0f Hz", f == stopband[0] ? "stopband" : "", f);
        for (int r = 0; r < 2; ++r) {
            if (f >= hostRates[r] / 2) {
                std::printf("%19s", "-");
                continue;
            }
            const double db = RoundTripLevelDb(hostRates[r], f);
            worstRejection[r] = std::min(worstRejection[r], -db);
            std::printf("%16.1f dB", db);
        }
        std::printf("\n");
    }

    std::printf("\n%-20s%16.4f dB%16.4f dB   (design: twice 0.0117 and twice 0.096 dB)\n",
                "passband error", passbandError[0], passbandError[1]);
    std::printf("%-20s%16.1f dB%16.1f dB   (design: at least 90.8 and 90.7 dB)\n", "stopband rejection",
                worstRejection[0], worstRejection[1]);
    return 0;
}
