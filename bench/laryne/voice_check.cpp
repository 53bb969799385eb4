// Neutral resynthesis of a recorded voice: the neutral tract shape, one glottal type for source
// and model at that type's pulse width, no breath. Prints the signal-to-error ratio of the
// output against the input delayed by the synthesis delay (1600 internal samples), over the
// whole file and over the samples where the tracker held a period.
//
// usage: laryne_voice_check [file.wav]   (default: Debian's alsa-utils sample voice)

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/laryne/laryne_rig.h"

namespace {

struct Ratio {
    double signal = 0.0;
    double error = 0.0;
    void Add(double reference, double output)
    {
        signal += reference * reference;
        error += (output - reference) * (output - reference);
    }
    double Decibels() const { return 10.0 * std::log10(signal / error); }
};

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "/usr/share/sounds/alsa/Front_Center.wav";
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> voice(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = interleaved[i * static_cast<std::size_t>(info.channels)];
    // Room for the delayed tail.
    voice.resize(voice.size() + 8 * 1600, 0.0f);

    std::printf("%s: %d Hz, %zu samples\n", path, info.samplerate, static_cast<std::size_t>(info.frames));
    const char* names[] = {"soft", "medium", "loud", "intense"};
    for (int range = 0; range < 4; ++range) {
        for (int type = 0; type < 4; ++type) {
            laryne_test::LaryneRig rig(info.samplerate);
            rig.engine.SetVocalRange(range);
            rig.SetNeutralGlottal(type);
            const int delay = 1600 * rig.engine.GetFactor();
            Ratio whole, voiced, offByOne;
            std::vector<double> held(voice.size());
            std::vector<float> out(voice.size());
            for (std::size_t i = 0; i < voice.size(); i += 256) {
                const std::size_t n = std::min<std::size_t>(256, voice.size() - i);
                float* in[1] = {voice.data() + i};
                float* outputs[1] = {out.data() + i};
                rig.engine.Process(in, outputs, static_cast<int>(n));
                held[i] = rig.engine.GetHeldPeriod();
            }
            for (std::size_t i = static_cast<std::size_t>(delay); i < voice.size(); ++i) {
                const double reference = static_cast<double>(voice[i - static_cast<std::size_t>(delay)]);
                whole.Add(reference, static_cast<double>(out[i]));
                offByOne.Add(static_cast<double>(voice[i - static_cast<std::size_t>(delay) - 1]), static_cast<double>(out[i]));
                if (held[(i - static_cast<std::size_t>(delay)) / 256 * 256] != 0.0)
                    voiced.Add(reference, static_cast<double>(out[i]));
            }
            std::printf("range %d, %-7s: SER %6.1f dB, voiced %6.1f dB (one sample off: %5.1f dB)\n",
                        range, names[type], whole.Decibels(), voiced.Decibels(), offByOne.Decibels());
        }
    }
    return 0;
}
