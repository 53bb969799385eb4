// The work that bench/laryne/count_instructions.sh counts under callgrind: the LARYNE engine
// through the rate adapter on the benchmark's sung vowel, or the biquad yardstick. Only the
// function named Measured* is counted (callgrind --toggle-collect), so the set-up, the signal and
// the warm-up stay out. Instruction counts do not move with the load of the machine, which makes
// them the figure to compare two versions of the engine by.
//
// usage: laryne_instruction_count engine RATE BLOCKS | biquad BLOCKS
// Prints the number of host samples (or biquad steps) that the counted function processed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/common/yardstick.h"
#include "tests/laryne/laryne_rig.h"
#include "tests/support/test_signals.h"
#include "toolkit/dsp/biquad_filter.h"

namespace {

constexpr int kChunk = 1024;
constexpr int kVoiceChunks = 64;

__attribute__((noinline)) void MeasuredEngineBlocks(laryne_test::LaryneRig& rig, std::vector<float>& voice,
                                                    std::vector<float>& out, int blocks)
{
    for (int block = 0; block < blocks; ++block) {
        float* in[1] = {voice.data() + (block % kVoiceChunks) * kChunk};
        float* outputs[1] = {out.data()};
        rig.engine.Process(in, outputs, kChunk);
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
        const double rate = std::atof(argv[2]);
        const int blocks = std::atoi(argv[3]);
        // As in laryne_bench: a vowel sung at 220 Hz, run once so that the tracker is locked.
        laryne_test::LaryneRig rig(rate);
        std::vector<float> voice = laryne_test::Vowel(rate / 220.0, kVoiceChunks * kChunk, rate);
        std::vector<float> out(kChunk);
        rig.Run(voice);
        MeasuredEngineBlocks(rig, voice, out, blocks);
        std::printf("%d %s\n", blocks * kChunk, rig.engine.IsLocked() ? "locked" : "unlocked");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "biquad") == 0) {
        const int blocks = std::atoi(argv[2]);
        biQuad_Filter filter;
        filter.SetSampleRate(48000.0);
        filter.DesignHighPass(30.0, 0.707);
        std::vector<float> in(kChunk), out(kChunk);
        for (int i = 0; i < kChunk; ++i)
            in[static_cast<std::size_t>(i)] = static_cast<float>((i * 7919 % 2001) - 1000) * 1e-3f;
        MeasuredBiquadBlocks(filter, in, out, blocks);
        std::printf("%d\n", blocks * kChunk);
        return 0;
    }
    std::fprintf(stderr, "usage: %s engine RATE BLOCKS | biquad BLOCKS\n", argv[0]);
    return 2;
}
