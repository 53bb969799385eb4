// The timbre stage at scale 1 ("Vocal Timbre" at 0), the process's glottal filters: how closely its
// output follows its input 3200 internal samples earlier, as a signal-to-error ratio, on a
// synthetic vowel and on the recorded voices named on the command line (WAV files; their first
// channel). The ratio is taken at the engine's internal rate, over the whole signal.
//
// usage: biv_timbre_check [file.wav ...]

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/biv/biv_rig.h"
#include "tests/support/test_signals.h"

namespace {

void Report(const char* name, const std::vector<float>& voice, double rate)
{
    biv_test::BasicBivRig<biv_test::TimbreRecorder> rig(rate);
    rig.engine.Restart();
    std::vector<float> padded(voice);
    padded.resize(voice.size() + static_cast<std::size_t>(3200 * rig.engine.GetFactor()), 0.0f);
    rig.Run(padded, biv_test::BivRig::kBlockSize, [&rig] { rig.engine.Record(); });
    double signal = 0.0;
    double error = 0.0;
    double peak = 0.0;
    for (std::size_t i = 3200; i < rig.engine.stage.size(); ++i) {
        const double reference = rig.engine.dithered[i - 3200];
        signal += reference * reference;
        error += (rig.engine.stage[i] - reference) * (rig.engine.stage[i] - reference);
        peak = std::max(peak, std::abs(rig.engine.stage[i]));
    }
    std::printf("%-40s %6.0f Hz: signal-to-error %6.1f dB, stage peak %.3f\n", name, rate,
                10.0 * std::log10(signal / error), peak);
}

} // namespace

int main(int argc, char** argv)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        Report("synthetic vowel, 220.5 Hz", laryne_test::Vowel(rate / 220.5, static_cast<int>(4 * rate), rate), rate);
    for (int a = 1; a < argc; ++a) {
        SF_INFO info{};
        SNDFILE* file = sf_open(argv[a], SFM_READ, &info);
        if (file == nullptr) {
            std::fprintf(stderr, "cannot read %s\n", argv[a]);
            return 1;
        }
        std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, interleaved.data(), info.frames);
        sf_close(file);
        std::vector<float> voice(static_cast<std::size_t>(info.frames));
        for (std::size_t i = 0; i < voice.size(); ++i)
            voice[i] = interleaved[i * static_cast<std::size_t>(info.channels)];
        Report(argv[a], voice, info.samplerate);
    }
    return 0;
}
