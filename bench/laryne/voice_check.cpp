// LARYNE on recorded voices and on a sine, as a listener would check it. For the neutral setting
// (defaults: neutral tract shape, source and model glottal type medium at pulse width 64, no
// breath) and for every model voice type and a range of pulse widths: the output aligned by the
// reported latency against the input (signal-to-error ratio), the output level against the input
// and the samples at the output limit. Also a 220 Hz sine at -6 dBFS from silence.
//
// usage: laryne_voice_check [file.wav ...]   (default: the alsa-utils voices joined, 18.4 s)
// Files given are joined and played at their own rate (give them all at one rate).

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tests/laryne/laryne_rig.h"

namespace {

constexpr double kLimit = 0.99999;

std::vector<float> ReadVoice(const std::string& path, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> voice(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = interleaved[i * static_cast<std::size_t>(info.channels)];
    rate = info.samplerate;
    return voice;
}

struct Figures {
    double ser = 0.0;      // dB, output against the input delayed by the reported latency
    double level = 0.0;    // dB, output RMS against input RMS
    long atLimit = 0;      // output samples at or beyond the limit
};

// Runs `input` through a rig set up by `setUp` at `rate`, in blocks of 256, with the reported
// latency's worth of zeros after it, and measures the aligned output.
template <class SetUp>
Figures Measure(const std::vector<float>& input, double rate, SetUp setUp)
{
    laryne_test::LaryneRig rig(rate);
    setUp(rig);
    const auto latency = static_cast<std::size_t>(rig.engine.GetLatency());
    std::vector<float> in(input);
    in.resize(input.size() + latency, 0.0f);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); i += 256) {
        const int n = static_cast<int>(std::min<std::size_t>(256, in.size() - i));
        float* inputs[1] = {in.data() + i};
        float* outputs[1] = {out.data() + i};
        rig.engine.Process(inputs, outputs, n);
    }
    double signal = 0.0, error = 0.0, power = 0.0;
    Figures f;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double x = static_cast<double>(input[i]);
        const double y = static_cast<double>(out[i + latency]);
        signal += x * x;
        error += (y - x) * (y - x);
        power += y * y;
        if (std::abs(y) >= kLimit - 1e-7)
            ++f.atLimit;
    }
    f.ser = 10.0 * std::log10(signal / error);
    f.level = 10.0 * std::log10(power / signal);
    return f;
}

void Print(const char* what, const Figures& f)
{
    std::printf("  %-34s SER %7.1f dB  level %+6.2f dB  at limit %6ld\n", what, f.ser, f.level, f.atLimit);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
        paths.emplace_back(argv[i]);
    if (paths.empty()) {
        const std::string folder = "/usr/share/sounds/alsa/";
        for (int round = 0; round < 2; ++round)
            for (const char* name : {"Front_Center", "Rear_Left", "Side_Right", "Front_Left", "Rear_Right", "Side_Left"})
                paths.push_back(folder + name + ".wav");
        paths.push_back(folder + "Front_Center.wav");
    }
    std::vector<float> voice;
    int fileRate = 0;
    for (const std::string& path : paths) {
        const std::vector<float> part = ReadVoice(path, fileRate);
        voice.insert(voice.end(), part.begin(), part.end());
    }
    std::printf("%zu files joined: %.1f s at %d Hz\n", paths.size(), static_cast<double>(voice.size()) / fileRate,
                fileRate);

    const char* types[] = {"soft", "medium", "loud", "intense"};
    // The rates the voice is played at: the files' own, or for the default voices (48000 Hz) also
    // 44100 and 96000 Hz (their samples taken as samples of that rate).
    std::vector<double> rates = {static_cast<double>(fileRate)};
    if (argc == 1)
        rates = {44100.0, 48000.0, 96000.0};
    for (const double rate : rates) {
        std::printf("at %.0f Hz:\n", rate);
        Print("neutral (defaults)", Measure(voice, rate, [](laryne_test::LaryneRig&) {}));
        if (rate != fileRate)
            continue;
        for (int type = 0; type < 4; ++type) {
            for (const int width : {1, 30, 64, 100}) {
                const std::string what = std::string("model ") + types[type] + ", pulse width " + std::to_string(width);
                Print(what.c_str(), Measure(voice, rate, [type, width](laryne_test::LaryneRig& rig) {
                          rig.modelType = type;
                          rig.pulseWidth = width;
                          rig.PushGlottals();
                      }));
            }
        }
    }

    // A 220 Hz sine at -6 dBFS, 3 s from silence, at 48000 Hz with the defaults.
    std::vector<float> sine(3 * 48000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 48000.0));
    std::printf("220 Hz sine at -6 dBFS, 48000 Hz:\n");
    Print("neutral (defaults)", Measure(sine, 48000.0, [](laryne_test::LaryneRig&) {}));
    return 0;
}
