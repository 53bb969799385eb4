// The work that bench/sorva/count_instructions.sh counts under callgrind: the SORVA engine at
// 48000 Hz, mono in and stereo out, on the benchmark's sung vowel, or the biquad yardstick. Only
// the function named Measured* is counted (callgrind --toggle-collect), so the set-up, the signal
// and the warm-up stay out. Instruction counts do not move with the load of the machine, which
// makes them the figure to compare two versions of the engine by.
//
// usage: sorva_instruction_count engine VOICES BLOCKS | biquad BLOCKS
// Prints the number of host samples (or biquad steps) that the counted function processed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/common/yardstick.h"
#include "tests/sorva/sorva_rig.h"
#include "tests/support/test_signals.h"
#include "toolkit/dsp/biquad_filter.h"

namespace {

constexpr int kChunk = 1024;
constexpr int kVoiceChunks = 64;
constexpr double kRate = 48000.0;

__attribute__((noinline)) void MeasuredEngineBlocks(sorva_test::SorvaRig& rig, std::vector<float>& voice,
                                                    std::vector<float>& left, std::vector<float>& right, int blocks)
{
    for (int block = 0; block < blocks; ++block) {
        float* in[1] = {voice.data() + (block % kVoiceChunks) * kChunk};
        float* out[2] = {left.data(), right.data()};
        rig.Process(in, out, kChunk);
    }
}

__attribute__((noinline)) void MeasuredBiquadBlocks(biQuad_Filter& filter, const std::vector<float>& in,
                                                    std::vector<float>& out, int blocks)
{
    for (int block = 0; block < blocks; ++block)
        orma_bench::RunBiquadSteps(filter, in.data(), out.data(), kChunk);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "engine") == 0) {
        const int voices = std::atoi(argv[2]);
        const int blocks = std::atoi(argv[3]);
        // As in sorva_bench: a vowel sung at 220 Hz, run once so that every voice follows it.
        sorva_test::SorvaRig rig(kRate, true, voices);
        std::vector<float> voice = laryne_test::Vowel(kRate / 220.0, kVoiceChunks * kChunk, kRate);
        std::vector<float> left(kChunk), right(kChunk);
        rig.Run(voice);
        MeasuredEngineBlocks(rig, voice, left, right, blocks);
        std::printf("%d %s\n", blocks * kChunk, rig.IsLocked() ? "locked" : "unlocked");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "biquad") == 0) {
        const int blocks = std::atoi(argv[2]);
        biQuad_Filter filter;
        filter.SetSampleRate(kRate);
        filter.DesignHighPass(30.0, 0.707);
        std::vector<float> in(kChunk), out(kChunk);
        for (int i = 0; i < kChunk; ++i)
            in[static_cast<std::size_t>(i)] = static_cast<float>((i * 7919 % 2001) - 1000) * 1e-3f;
        MeasuredBiquadBlocks(filter, in, out, blocks);
        std::printf("%d\n", blocks * kChunk);
        return 0;
    }
    std::fprintf(stderr, "usage: %s engine VOICES BLOCKS | biquad BLOCKS\n", argv[0]);
    return 2;
}
