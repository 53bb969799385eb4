// How much of a second take the double is: reads a two-channel render in which the first channel
// holds the dry voice and the second the double alone (BIV's 'MSRT' at its default pans: input
// pan -100, output pan 100) and reports, window by window over the voiced stretches, the delay
// of the double against the dry voice (the lag of the largest normalised cross-correlation) and
// the double's pitch against the dry voice's in cents (each from its own pitch track, the
// double's taken that delay later, so that both windows hold the same stretch of the voice).
//
// usage: biv_double_check render.wav [hop_ms]   (hop 250 ms by default)

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The pitch of x[start, start + n) in Hz by the cumulative mean normalised difference (the YIN
// measure), searched from 70 to 600 Hz; 0 where the minimum stays above 0.2 (unvoiced) or the
// window is too quiet.
double Pitch(const std::vector<float>& x, std::size_t start, std::size_t n, double rate)
{
    const auto shortest = static_cast<std::size_t>(rate / 600.0);
    const auto longest = static_cast<std::size_t>(rate / 70.0);
    if (start + n + longest > x.size())
        return 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        energy += static_cast<double>(x[start + i]) * static_cast<double>(x[start + i]);
    if (energy / static_cast<double>(n) < 1e-5)
        return 0.0;
    std::vector<double> d(longest + 2, 0.0);
    double running = 0.0;
    std::size_t best = 0;
    double bestValue = 0.2;
    for (std::size_t lag = 1; lag <= longest + 1; ++lag) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double diff = static_cast<double>(x[start + i]) - static_cast<double>(x[start + i + lag]);
            sum += diff * diff;
        }
        running += sum;
        d[lag] = sum * static_cast<double>(lag) / running;
    }
    for (std::size_t lag = shortest; lag <= longest; ++lag) {
        if (d[lag] < bestValue && d[lag] <= d[lag - 1] && d[lag] <= d[lag + 1]) {
            best = lag;
            bestValue = d[lag];
            break; // the first dip below the threshold: the period, not a multiple of it
        }
    }
    if (best == 0)
        return 0.0;
    // Parabolic refinement of the dip.
    const double a = d[best - 1], b = d[best], c = d[best + 1];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return rate / (static_cast<double>(best) + (std::isfinite(shift) ? shift : 0.0));
}

// The lag (samples, 0..maxLag) at which y[start + lag ..] best matches x[start ..] over n samples.
std::size_t Delay(const std::vector<float>& x, const std::vector<float>& y, std::size_t start, std::size_t n,
                  std::size_t maxLag, double& correlation)
{
    std::size_t best = 0;
    correlation = -2.0;
    for (std::size_t lag = 0; lag <= maxLag && start + lag + n <= y.size(); ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto a = static_cast<double>(x[start + i]);
            const auto b = static_cast<double>(y[start + lag + i]);
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        const double r = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
        if (r > correlation) {
            correlation = r;
            best = lag;
        }
    }
    return best;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s render.wav [hop_ms]\n", argv[0]);
        return 2;
    }
    const double hopMs = argc > 2 ? std::atof(argv[2]) : 250.0;
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (file == nullptr || info.channels != 2) {
        std::fprintf(stderr, "cannot read %s as a two-channel file\n", argv[1]);
        return 1;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> dry(static_cast<std::size_t>(info.frames)), twin(dry.size());
    for (std::size_t i = 0; i < dry.size(); ++i) {
        dry[i] = interleaved[2 * i];
        twin[i] = interleaved[2 * i + 1];
    }
    const double rate = info.samplerate;
    const auto window = static_cast<std::size_t>(0.04 * rate);
    const auto hop = static_cast<std::size_t>(hopMs * 0.001 * rate);
    const auto maxLag = static_cast<std::size_t>(0.08 * rate);

    std::printf("%s: %d Hz, %.2f s\n", argv[1], info.samplerate, static_cast<double>(info.frames) / rate);
    std::printf("  time s   dry Hz  double Hz   cents   delay ms  (corr)\n");
    std::vector<double> cents, delays;
    for (std::size_t start = 0; start + window + maxLag < dry.size(); start += hop) {
        double correlation = 0.0;
        const std::size_t lag = Delay(dry, twin, start, window, maxLag, correlation);
        const double p = Pitch(dry, start, window, rate);
        const double q = Pitch(twin, start + lag, window, rate);
        if (p == 0.0 || q == 0.0)
            continue;
        const double c = 1200.0 * std::log2(q / p);
        // Octave errors of either track are not the double's pitch.
        if (std::abs(c) > 300.0)
            continue;
        cents.push_back(c);
        if (correlation > 0.5)
            delays.push_back(1000.0 * static_cast<double>(lag) / rate);
        std::printf("  %6.2f  %7.1f  %9.1f  %+6.1f   %6.1f    (%.2f)\n", static_cast<double>(start) / rate, p, q, c,
                    1000.0 * static_cast<double>(lag) / rate, correlation);
    }
    std::vector<double> magnitudes;
    for (double c : cents)
        magnitudes.push_back(std::abs(c));
    std::printf("voiced windows: %zu; pitch deviation of the double: median %+.1f cents, |median| %.1f, "
                "90th percentile of |deviation| %.1f, range %+.1f to %+.1f\n",
                cents.size(), Percentile(cents, 0.5), Percentile(magnitudes, 0.5), Percentile(magnitudes, 0.9),
                cents.empty() ? 0.0 : *std::min_element(cents.begin(), cents.end()),
                cents.empty() ? 0.0 : *std::max_element(cents.begin(), cents.end()));
    std::printf("delay of the double behind the dry voice (correlation above 0.5, %zu windows): median %.1f ms, "
                "range %.1f to %.1f ms\n",
                delays.size(), Percentile(delays, 0.5), delays.empty() ? 0.0 : *std::min_element(delays.begin(), delays.end()),
                delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));
    return 0;
}
