// The user-interface thread meets SORVA's engine while blocks run: what it designs for a rate
// reaches the audio only with that rate, and every block runs the high-pass of the rate it runs
// at, which ThreadSanitizer alone cannot see.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plugins/sorva/kp_dsp_object.h"
#include "tests/support/audio_thread.h"

namespace {

using namespace std::chrono_literals;

BiquadCoefficients TrackerHighPass(double rate)
{
    biQuad_Filter design;
    PitchTracker::DesignHighPass(design, rate);
    return design.GetCoefficients();
}

bool Equal(const BiquadCoefficients& x, const BiquadCoefficients& y)
{
    return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
}

// After each block's own work, still inside the block: whether the tracker's high-pass is the one
// designed for the rate the block ran at.
class Probe : public sorva::KP_DSPObject {
public:
    static constexpr double kRates[2] = {44100.0, 48000.0};

    Probe()
    {
        SetBlockSize(1024);
        SetSampleRate(kRates[0]);
    }
    void ProcessSamples(float** in, float** out, int n) noexcept override
    {
        KP_DSPObject::ProcessSamples(in, out, n);
        ++blocks;
        otherRate += Equal(GetTrackerHighPass(), designs[GetInternalSampleRate() == kRates[0] ? 0 : 1]) ? 0 : 1;
    }
    void RunBlock()
    {
        float input[64] = {};
        float output[64] = {};
        float* in[1] = {input};
        float* out[1] = {output};
        Process(in, out, 64);
    }
    // The user-interface thread in the middle of a rate change: the set for the rate published,
    // the rate not yet asked for.
    void PublishSetFor(double rate) { PrepareInternalSampleRate(rate); }
    // Stands in for a block that holds the engine.
    void Hold(bool on)
    {
        if (on)
            Requests().TryHold();
        else
            Requests().Release();
    }

    const BiquadCoefficients designs[2] = {TrackerHighPass(kRates[0]), TrackerHighPass(kRates[1])};
    long blocks = 0;
    long otherRate = 0;
};

// 48000 Hz is asked for while a block holds the engine; before the next block the user-interface
// thread publishes the set for the rate after (44100 Hz), not yet asked for: the next block,
// which carries out 48000 Hz, runs 48000 Hz's high-pass. Where two more rates' sets were
// published, 48000 Hz's is gone: the block then runs nothing of the engine (it passes its input as
// a held block does) and the next rate asked for runs with its own.
TEST(SorvaThreads, TheBlockThatCarriesOutARateRunsItsHighPass)
{
    for (const int laterRates : {1, 2}) {
        Probe engine;
        engine.RunBlock();
        engine.Hold(true);
        engine.SetSampleRate(Probe::kRates[1]);
        engine.Hold(false);
        engine.PublishSetFor(Probe::kRates[0]);
        if (laterRates == 2)
            engine.PublishSetFor(32000.0);
        const long before = engine.blocks;
        engine.RunBlock();
        EXPECT_EQ(engine.GetInternalSampleRate(), Probe::kRates[1]);
        EXPECT_EQ(engine.otherRate, 0) << laterRates << " later rates: of " << engine.blocks
                                       << " blocks, with another rate's high-pass";
        EXPECT_EQ(engine.blocks - before, laterRates == 1 ? 1 : 0);
        engine.SetSampleRate(Probe::kRates[0]);
        engine.RunBlock();
        EXPECT_EQ(engine.GetInternalSampleRate(), Probe::kRates[0]);
        EXPECT_EQ(engine.blocks - before, laterRates == 1 ? 2 : 1);
        EXPECT_EQ(engine.otherRate, 0);
    }
}

// One thread switches the rate between 44100 and 48000 Hz as fast as it can while blocks of 64
// samples run: every block runs the high-pass designed for its rate, and once the switching
// stops the engine runs the one for the last rate.
TEST(SorvaThreads, EveryBlockRunsTheHighPassOfItsRate)
{
    Probe engine;
    AudioThread audio([&] { engine.RunBlock(); });
    audio.WaitForBlocks(2);
    const auto end = std::chrono::steady_clock::now() + 1s;
    unsigned k = 1;
    for (; std::chrono::steady_clock::now() < end; ++k)
        engine.SetSampleRate(Probe::kRates[k % 2]);
    audio.WaitForBlocks(2);
    audio.Stop();
    EXPECT_EQ(engine.otherRate, 0) << "of " << engine.blocks << " blocks, with another rate's high-pass";
    const int last = (k - 1) % 2;
    EXPECT_EQ(engine.GetInternalSampleRate(), Probe::kRates[last]);
    EXPECT_TRUE(Equal(engine.GetTrackerHighPass(), engine.designs[last]));
}

} // namespace
