// The BIV engine's work for callgrind: the benchmark's sung vowel through the rate adapter, mono
// in and stereo out. Only the function named Measured* is counted (callgrind --toggle-collect),
// so the set-up, the signal and the warm-up stay out; instruction counts do not move with the
// load of the machine. Divide by bench/laryne's biquad count for the yardstick:
//   valgrind --tool=callgrind --toggle-collect='*Measured*' biv_instruction_count RATE BLOCKS
//
// usage: biv_instruction_count RATE BLOCKS   (prints the number of host samples counted)

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/biv/biv_rig.h"
#include "tests/support/test_signals.h"

namespace {

constexpr int kChunk = 1024;
constexpr int kVoiceChunks = 64;

__attribute__((noinline)) void MeasuredEngineBlocks(biv_test::BivRig& rig, std::vector<float>& voice,
                                                    std::vector<float>& left, std::vector<float>& right,
                                                    int blocks)
{
    for (int block = 0; block < blocks; ++block) {
        float* in[1] = {voice.data() + (block % kVoiceChunks) * kChunk};
        float* outputs[2] = {left.data(), right.data()};
        rig.engine.Process(in, outputs, kChunk);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RATE BLOCKS\n", argv[0]);
        return 2;
    }
    const double rate = std::atof(argv[1]);
    const int blocks = std::atoi(argv[2]);
    // As in biv_bench.
    biv_test::BivRig rig(rate, true);
    rig.engine.SetPitchVariation(50.0f);
    rig.engine.SetVibratoVariation(0.5f);
    std::vector<float> voice = laryne_test::Vowel(rate / 220.0, kVoiceChunks * kChunk, rate);
    std::vector<float> left(kChunk), right(kChunk);
    rig.Run(voice);
    MeasuredEngineBlocks(rig, voice, left, right, blocks);
    std::printf("%d %s\n", blocks * kChunk, rig.engine.IsLocked() ? "locked" : "unlocked");
    return 0;
}
