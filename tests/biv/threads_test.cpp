// The user-interface thread meets BIV's engine while blocks run: what it sets must reach the
// audio whole and stay, which ThreadSanitizer alone cannot see.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "plugins/biv/rw_dsp_object.h"
#include "tests/support/audio_thread.h"

namespace {

// Busy for some n loop turns.
void Spin(unsigned n)
{
    volatile unsigned turns = 0;
    while (turns < n)
        turns = turns + 1;
}

// A vocal range set while a block carries out a rate change is the one the engine runs with
// afterwards: its fallback delay (3200 less the range's longest lag) too, not the range's before.
// The range arrives at a random moment just after the block that carries out the rate began.
TEST(BivThreads, ARangeSetWhileARateChangeIsCarriedOutIsTheOneThatStays)
{
    constexpr int kFallbacks[2] = {2400, 2200}; // soprano, alto/tenor
    biv::RW_DSPObject engine;
    engine.SetBlockSize(1024);
    float input[16] = {};
    float output[16] = {};
    std::atomic<long> begun{0};
    AudioThread audio([&] {
        begun.fetch_add(1, std::memory_order_relaxed);
        float* in[1] = {input};
        float* out[1] = {output};
        engine.Process(in, out, 16);
    });
    std::minstd_rand random(7);
    int rounds = 0;
    int stale = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    for (; std::chrono::steady_clock::now() < end; ++rounds) {
        const int range = rounds % 2;
        engine.SetSampleRate(range == 0 ? 44100.0 : 48000.0);
        const long before = begun.load(std::memory_order_relaxed);
        while (begun.load(std::memory_order_relaxed) == before)
            ;
        Spin(static_cast<unsigned>(random() % 400));
        engine.SetVocalRange(range);
        audio.WaitForBlocks(2);
        stale += engine.GetFallbackDelay() != kFallbacks[range] ? 1 : 0;
    }
    audio.Stop();
    EXPECT_EQ(stale, 0) << "of " << rounds << " rounds ran on with the other range's fallback delay";
}

} // namespace
