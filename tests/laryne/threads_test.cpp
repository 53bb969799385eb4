// The user-interface thread meets LARYNE's engine while blocks run: every set it makes must reach
// the audio whole, and what it designs for a new rate only with that rate, which ThreadSanitizer
// alone cannot see.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "plugins/laryne/rw_dsp_object.h"
#include "tests/support/audio_thread.h"
#include "toolkit/dsp/glottal.h"

namespace {

using namespace std::chrono_literals;

bool Equal(const BiquadCoefficients& x, const BiquadCoefficients& y)
{
    return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
}

bool SameTaps(const GlottalFilterPair& x, const GlottalFilterPair& y)
{
    for (int j = 0; j < GlottalFilterPair::kMaximumTaps; ++j)
        if (x.source[j] != y.source[j] || x.model[j] != y.model[j])
            return false;
    return x.sourceCount == y.sourceCount && x.modelCount == y.modelCount;
}

BiquadCoefficients BreathDesign(double rate, double frequency)
{
    biQuad_Filter design;
    design.SetSampleRate(rate);
    design.DesignHighPass(frequency, 0.707);
    return design.GetCoefficients();
}

// The "medium" pulse as source and model, designed at `rate` as the process designs it.
GlottalFilterPair MediumPulse(double rate)
{
    glottal_subset models;
    models.SetSampleRate(rate);
    return GlottalFilterPair::Design(models, 1, 1, 0.64);
}

// Silence keeps the tracker acquiring, so AcquirePeriod runs on every eighth sample, in the middle
// of a block: there the probe looks at the breath and the glottal filters the block works with.
class Probe : public laryne::RW_DSPObject {
public:
    Probe()
    {
        SetBlockSize(1024);
        SetBreath(0.5, 4000);
    }
    // Designed for the rate last asked for, as the process designs them.
    void SetGlottal(const GlottalFilterPair& pair) { SetGlottalFilters(pair, InternalRateFor(GetHostRate())); }
    void RunBlock()
    {
        float input[64] = {};
        float output[64] = {};
        float* in[1] = {input};
        float* out[1] = {output};
        Process(in, out, 64);
    }
    void AcquirePeriod(double sample) override
    {
        RW_DSPObject::AcquirePeriod(sample);
        if (check)
            check(*this);
    }
    const GlottalFilterPair& Glottal() const { return glottal; }
    bool BreathOn() const { return block.breath; }
    double BreathMix() const { return breath.mix; }
    BiquadCoefficients BreathFilter() const { return breathFilter.GetCoefficients(); }

    std::function<void(const Probe&)> check;
};

// One thread pushes two glottal pairs by turns as fast as it can while blocks run: every block
// filters with the source and the model filter of one push.
TEST(LaryneThreads, EveryBlockRunsTheGlottalFiltersOfOnePush)
{
    GlottalFilterPair pairs[2];
    const double first[3] = {0.1, 0.2, 0.3};
    const double second[4] = {0.4, 0.3, 0.2, 0.1};
    pairs[0] = GlottalFilterPair{}.WithSource(3, first).WithModel(3, first);
    pairs[1] = GlottalFilterPair{}.WithSource(4, second).WithModel(4, second);
    Probe engine;
    long mixed = 0;
    long blocks = 0;
    AudioThread audio([&] {
        engine.RunBlock();
        ++blocks;
        const GlottalFilterPair& g = engine.Glottal();
        mixed += (g.sourceCount != 0 && !SameTaps(g, pairs[0]) && !SameTaps(g, pairs[1])) ? 1 : 0;
    });
    const auto end = std::chrono::steady_clock::now() + 1s;
    for (unsigned k = 0; std::chrono::steady_clock::now() < end; ++k)
        engine.SetGlottal(pairs[k % 2]);
    audio.Stop();
    EXPECT_EQ(mixed, 0) << "of " << blocks << " blocks ran with a source and a model filter of two pushes";
}

// One thread switches the breath on and off by turns (with another frequency each time) while
// blocks run: wherever a block mixes breath, the mix and the filter are the ones set with it.
TEST(LaryneThreads, TheBreathSwitchItsMixAndItsFilterCrossAsOneSet)
{
    Probe engine;
    const BiquadCoefficients on = BreathDesign(44100.0, 4000.0);
    long checks = 0;
    long mismatched = 0;
    engine.check = [&](const Probe& e) {
        ++checks;
        if (e.BreathOn() && (e.BreathMix() != 0.5 || !Equal(e.BreathFilter(), on)))
            ++mismatched;
    };
    AudioThread audio([&] { engine.RunBlock(); });
    audio.WaitForBlocks(2);
    const auto end = std::chrono::steady_clock::now() + 1s;
    for (unsigned k = 0; std::chrono::steady_clock::now() < end; ++k) {
        if (k % 2 == 0)
            engine.SetBreath(0.005, 2000);
        else
            engine.SetBreath(0.5, 4000);
    }
    audio.Stop();
    EXPECT_EQ(mismatched, 0) << "of " << checks << " checks saw the breath on with another set's mix or filter";
}

// One thread switches the rate between 44100 and 48000 Hz and pushes the glottal filters designed
// for the new rate, as the process does, while blocks run: a block takes a breath filter or
// glottal filters only when they were designed for the rate it runs at, never those for a rate
// not yet carried out; and once the switching stops, the engine runs those of the last rate.
TEST(LaryneThreads, WhatIsDesignedForARateIsTakenOnlyAtThatRate)
{
    Probe engine;
    const double rates[2] = {44100.0, 48000.0};
    const BiquadCoefficients breath[2] = {BreathDesign(rates[0], 4000.0), BreathDesign(rates[1], 4000.0)};
    const GlottalFilterPair glottal[2] = {MediumPulse(rates[0]), MediumPulse(rates[1])};
    engine.SetGlottal(glottal[0]);
    BiquadCoefficients lastBreath = breath[0];
    GlottalFilterPair lastGlottal = glottal[0];
    long takes = 0;
    long otherBreath = 0;
    long otherGlottal = 0;
    long staleAtRest = 0;
    std::atomic<bool> atRest{false};
    engine.check = [&](const Probe& e) {
        const int r = e.GetInternalSampleRate() == rates[0] ? 0 : 1;
        if (!Equal(e.BreathFilter(), lastBreath)) {
            ++takes;
            lastBreath = e.BreathFilter();
            otherBreath += Equal(lastBreath, breath[r]) ? 0 : 1;
        }
        if (!SameTaps(e.Glottal(), lastGlottal)) {
            ++takes;
            lastGlottal = e.Glottal();
            otherGlottal += SameTaps(lastGlottal, glottal[r]) ? 0 : 1;
        }
        if (atRest.load() && !(Equal(lastBreath, breath[r]) && SameTaps(lastGlottal, glottal[r])))
            ++staleAtRest;
    };
    AudioThread audio([&] { engine.RunBlock(); });
    audio.WaitForBlocks(2);
    const auto end = std::chrono::steady_clock::now() + 1s;
    for (unsigned k = 1; std::chrono::steady_clock::now() < end; ++k) {
        engine.SetSampleRate(rates[k % 2]);
        engine.SetGlottal(glottal[k % 2]);
        std::this_thread::sleep_for(20us);
    }
    audio.WaitForBlocks(2);
    atRest.store(true);
    audio.WaitForBlocks(2);
    audio.Stop();
    EXPECT_EQ(otherBreath, 0) << "of " << takes << " filters taken, breath filters for another rate";
    EXPECT_EQ(otherGlottal, 0) << "of " << takes << " filters taken, glottal filters for another rate";
    EXPECT_EQ(staleAtRest, 0);
}

} // namespace
