// The user-interface thread meets SORVA's engine while blocks run: what it designs for a new rate
// reaches the audio only with that rate, which ThreadSanitizer alone cannot see.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plugins/sorva/kp_dsp_object.h"
#include "tests/support/audio_thread.h"

namespace {

using namespace std::chrono_literals;

// After each block's own work, still inside the block: whether the tracker's high-pass changed
// and to what, against the design for the rate the block ran at.
class Probe : public sorva::KP_DSPObject {
public:
    Probe()
    {
        SetBlockSize(1024);
        SetSampleRate(44100.0);
    }
    void ProcessSamples(float** in, float** out, int n) noexcept override
    {
        KP_DSPObject::ProcessSamples(in, out, n);
        const BiquadCoefficients& d = GetInternalSampleRate() == 44100.0 ? designs[0] : designs[1];
        const BiquadCoefficients c = GetTrackerHighPass();
        if (!Equal(c, last)) {
            ++takes;
            otherRate += Equal(c, d) ? 0 : 1;
            last = c;
        }
        if (atRest.load() && !Equal(c, d))
            ++staleAtRest;
    }
    void RunBlock()
    {
        float input[32] = {};
        float output[32] = {};
        float* in[1] = {input};
        float* out[1] = {output};
        Process(in, out, 32);
    }
    static bool Equal(const BiquadCoefficients& x, const BiquadCoefficients& y)
    {
        return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
    }

    BiquadCoefficients designs[2];
    BiquadCoefficients last;
    long takes = 0;
    long otherRate = 0;
    long staleAtRest = 0;
    std::atomic<bool> atRest{false};
};

BiquadCoefficients TrackerHighPass(double rate)
{
    biQuad_Filter design;
    PitchTracker::DesignHighPass(design, rate);
    return design.GetCoefficients();
}

// One thread switches the rate between 44100 and 48000 Hz while blocks run: a block takes the
// tracker's high-pass only when it was designed for the rate the block runs at, and once the
// switching stops the engine runs the one for the last rate.
TEST(SorvaThreads, TheHighPassForARateIsTakenOnlyAtThatRate)
{
    Probe engine;
    engine.designs[0] = TrackerHighPass(44100.0);
    engine.designs[1] = TrackerHighPass(48000.0);
    engine.last = engine.designs[0];
    AudioThread audio([&] { engine.RunBlock(); });
    audio.WaitForBlocks(2);
    const auto end = std::chrono::steady_clock::now() + 1s;
    for (unsigned k = 1; std::chrono::steady_clock::now() < end; ++k) {
        engine.SetSampleRate(k % 2 == 0 ? 44100.0 : 48000.0);
        std::this_thread::sleep_for(20us);
    }
    audio.WaitForBlocks(2);
    engine.atRest.store(true);
    audio.WaitForBlocks(2);
    audio.Stop();
    EXPECT_EQ(engine.otherRate, 0) << "of " << engine.takes << " high-passes taken, designed for another rate";
    EXPECT_EQ(engine.staleAtRest, 0);
}

} // namespace
