// The LARYNE engine's output on a fixed comparison set, for checking that a change to the engine
// keeps its output bit for bit (or says how far it moved): every rate adapter factor, the
// neutral and a shaped voice, breath, level matching, gain and clip, a voice that stops, bypass
// and vocal-range changes between blocks, a reset, noise and odd chunk lengths.
//
// usage: laryne_output_digest write FILE     keeps every output sample in FILE
//        laryne_output_digest compare FILE   compares with a kept FILE, case by case
// Either way it prints a digest of each case's output.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/laryne/laryne_rig.h"
#include "tests/laryne/test_signals.h"

namespace {

using laryne_test::LaryneRig;

// A change between blocks: at the first chunk that starts at or after `at` (in seconds).
struct Event {
    // This is the event time in seconds. For example, 0.7 s at 48000 Hz is sample 33600; with
    // chunks of 333 the first chunk starting at or after it begins at 101 × 333 = 33633, and the
    // event is applied just before that chunk.
    double at;
    std::function<void(LaryneRig&)> apply;
};

struct Case {
    // The name appears in the printed line; output from the whole set is compared by position, not
    // by name.
    std::string name;
    int chunk;
    // setUp runs on a fresh rig before the signal is made and before any chunk is processed.
    std::function<void(LaryneRig&)> setUp;
    std::function<std::vector<float>(double rate)> signal;
    // Events must be listed in increasing time: Run applies them in order and stops at the first
    // that is not yet due, so an earlier one placed later would wait behind it.
    std::vector<Event> events;
};

// a is taken by value so it can be appended to and returned.
std::vector<float> Join(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int Samples(double seconds, double rate)
{
    // This truncates toward zero; for example, 1.5 s at 44100 Hz gives 66150 samples.
    return static_cast<int>(seconds * rate);
}

std::vector<Case> ComparisonSet()
{
    std::vector<Case> cases;
    cases.push_back({"neutral vowel", 1024, [](LaryneRig& rig) { rig.SetNeutralGlottal(1); },
                     [](double rate) { return laryne_test::Vowel(rate / 220.0, Samples(1.5, rate), rate); },
                     {}});
    cases.push_back({"shaped glide, breath, level matching", 333,
                     [](LaryneRig& rig) {
                         rig.sourceType = 0;
                         rig.modelType = 2;
                         rig.pulseWidth = 50;
                         rig.PushGlottals();
                         rig.shape.SetLength(1.15f);
                         rig.shape.SetWidth(0.8f);
                         rig.shape.SetPointFromControl(15, 0.3f);
                         rig.shape.Update();
                         rig.engine.SetBreath(0.3, 2000);
                         rig.engine.SetPrecision(35);
                         rig.engine.SetLevelMatching(true);
                     },
                     [](double rate) {
                         return laryne_test::SawtoothGlide(rate / 330.0, rate / 140.0, Samples(1.5, rate), 0.4);
                     },
                     {{0.7, [](LaryneRig& rig) { rig.engine.SetBreath(0.0, 2000); }}}});
    cases.push_back({"voice stops, range, bypass, gain", 512,
                     [](LaryneRig& rig) {
                         rig.SetNeutralGlottal(2);
                         rig.engine.SetOutputGain(3.0);
                     },
                     [](double rate) {
                         // The vowel lasts 0.9 s and is followed by 0.6 s of silence, so the
                         // bypass switched off at 0.62 s and the range change at 1.0 s fall in the
                         // silence.
                         return Join(laryne_test::Vowel(rate / 180.0, Samples(0.9, rate), rate, 0.5),
                                     std::vector<float>(static_cast<std::size_t>(Samples(0.6, rate)), 0.0f));
                     },
                     {{0.3, [](LaryneRig& rig) { rig.engine.SetVocalRange(2); }},
                      {0.5, [](LaryneRig& rig) { rig.engine.SetBypass(true); }},
                      {0.62, [](LaryneRig& rig) { rig.engine.SetBypass(false); }},
                      {1.0, [](LaryneRig& rig) { rig.engine.SetVocalRange(0); }}}});
    cases.push_back({"noise, pulses, reset", 700, [](LaryneRig& rig) { rig.SetNeutralGlottal(0); },
                     [](double rate) {
                         return Join(laryne_test::WhiteNoise(Samples(0.3, rate), 0.2),
                                     laryne_test::PulseTrain(rate / 150.0, Samples(1.2, rate), 0.6));
                     },
                     {{0.8, [](LaryneRig& rig) { rig.engine.RequestReset(); }}}});
    return cases;
}

std::vector<float> Run(const Case& c, double rate)
{
    // Each case gets a new rig, so no engine state carries from one case or rate to the next.
    LaryneRig rig(rate);
    c.setUp(rig);
    std::vector<float> in = c.signal(rate);
    std::vector<float> out(in.size());
    std::size_t next = 0;
    for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(c.chunk)) {
        while (next < c.events.size() && static_cast<double>(start) >= c.events[next].at * rate)
            c.events[next++].apply(rig);
        // The last chunk may be shorter. For example, 1.5 s at 48000 Hz is 72000 samples: 70
        // chunks of 1024, then one of 320.
        const int n = static_cast<int>(std::min(in.size() - start, static_cast<std::size_t>(c.chunk)));
        float* inputs[1] = {in.data() + start};
        float* outputs[1] = {out.data() + start};
        rig.engine.Process(inputs, outputs, n);
    }
    return out;
}

std::uint64_t Digest(const std::vector<float>& samples)
{
    // This is 64-bit FNV-1a. Each float's four bytes are fed in low byte first, so the digest
    // depends on the exact bits and not only on the values.
    std::uint64_t hash = 1469598103934665603ull;
    for (float x : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "compare") != 0)) {
        std::fprintf(stderr, "usage: %s write|compare FILE\n", argv[0]);
        return 2;
    }
    const bool writing = std::strcmp(argv[1], "write") == 0;
    // The kept file is raw native floats, one case after another, in rate order and then case
    // order. Compare reads it back in that same order, so changing the set or its order makes an
    // old file useless.
    std::FILE* file = std::fopen(argv[2], writing ? "wb" : "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    int differing = 0;
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        // ComparisonSet is built again for every rate because each signal function takes the rate.
        for (const Case& c : ComparisonSet()) {
            const std::vector<float> out = Run(c, rate);
            std::printf("%6.0f Hz  %-38s %016llx", rate, c.name.c_str(),
                        static_cast<unsigned long long>(Digest(out)));
            if (writing) {
                std::fwrite(out.data(), sizeof(float), out.size(), file);
                std::printf("\n");
                continue;
            }
            std::vector<float> kept(out.size());
            // A kept file shorter than this run's output stops the whole comparison with exit code
            // 1.
            if (std::fread(kept.data(), sizeof(float), kept.size(), file) != kept.size()) {
                std::printf("  (the kept file ends early)\n");
                return 1;
            }
            double largest = 0.0;
            double signal = 0.0;
            double error = 0.0;
            std::size_t first = out.size();
            for (std::size_t i = 0; i < out.size(); ++i) {
                const double difference = static_cast<double>(out[i]) - static_cast<double>(kept[i]);
                // Samples are compared bit for bit, so +0 against −0 counts as a difference even
                // though their difference is 0.
                if (std::memcmp(&out[i], &kept[i], sizeof(float)) != 0 && first == out.size())
                    first = i;
                largest = std::max(largest, std::abs(difference));
                signal += static_cast<double>(kept[i]) * static_cast<double>(kept[i]);
                error += difference * difference;
            }
            if (first == out.size()) {
                std::printf("  identical\n");
            } else {
                ++differing;
                // For example, an error energy one thousandth of the signal energy prints as 30.0
                // dB below the signal.
                std::printf("  differs from sample %zu: largest %.3g, %.1f dB below the signal\n", first,
                            largest, 10.0 * std::log10(signal / error));
            }
        }
    }
    std::fclose(file);
    // Exit codes are 0 when every case matches or the file was written, 3 when any case differs, 1
    // for open or short-file failures, and 2 for usage.
    return differing == 0 ? 0 : 3;
}
