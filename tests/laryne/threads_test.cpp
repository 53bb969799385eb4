// The user-interface thread meets LARYNE's engine while blocks run: every set it makes must reach
// the audio whole, and what it designs for a rate only with that rate, so that every block runs
// the sets of the rate it runs at, which ThreadSanitizer alone cannot see.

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
    // Once per block that runs the engine, with the block's sets taken.
    void BeginSynthesisBlock() override
    {
        RW_DSPObject::BeginSynthesisBlock();
        if (checkBlock)
            checkBlock(*this);
    }
    // The user-interface thread in the middle of a rate change: the breath for the rate published,
    // the rate not yet asked for.
    void PublishBreathFor(double rate) { PrepareInternalSampleRate(rate); }
    // Stands in for a block that holds the engine.
    void Hold(bool on)
    {
        if (on)
            Requests().TryHold();
        else
            Requests().Release();
    }
    const GlottalFilterPair& Glottal() const { return glottal; }
    bool BreathOn() const { return block.breath; }
    double BreathMix() const { return breath.mix; }
    BiquadCoefficients BreathFilter() const { return breathFilter.GetCoefficients(); }

    std::function<void(const Probe&)> check;
    std::function<void(const Probe&)> checkBlock;
};

// Counts the blocks that run, and those whose breath filter or glottal filters were designed for
// another rate than the one they run at (of the two rates given).
struct RateCount {
    RateCount(const double (&r)[2], double frequency)
        : rates{r[0], r[1]},
          breath{BreathDesign(r[0], frequency), BreathDesign(r[1], frequency)},
          glottal{MediumPulse(r[0]), MediumPulse(r[1])}
    {
    }
    void Check(const Probe& e)
    {
        const int r = e.GetInternalSampleRate() == rates[0] ? 0 : 1;
        ++blocks;
        otherBreath += Equal(e.BreathFilter(), breath[r]) ? 0 : 1;
        otherGlottal += SameTaps(e.Glottal(), glottal[r]) ? 0 : 1;
    }

    double rates[2];
    BiquadCoefficients breath[2];
    GlottalFilterPair glottal[2];
    long blocks = 0;
    long otherBreath = 0;
    long otherGlottal = 0;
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

// 48000 Hz is asked for, with its breath and glottal filters, while a block holds the engine;
// before the next block the user-interface thread publishes those of the rate after (44100 Hz),
// not yet asked for: the next block, which carries out 48000 Hz, runs 48000 Hz's breath filter and
// glottal filters.
TEST(LaryneThreads, TheBlockThatCarriesOutARateRunsItsSets)
{
    const double rates[2] = {44100.0, 48000.0};
    Probe engine;
    RateCount count(rates, 4000.0);
    engine.SetGlottalFilters(count.glottal[0], rates[0]);
    engine.RunBlock();
    engine.Hold(true);
    engine.SetGlottalFilters(count.glottal[1], rates[1]);
    engine.SetSampleRate(rates[1]);
    engine.Hold(false);
    engine.PublishBreathFor(rates[0]);
    engine.SetGlottalFilters(count.glottal[0], rates[0]);
    engine.checkBlock = [&](const Probe& e) { count.Check(e); };
    engine.RunBlock();
    EXPECT_EQ(engine.GetInternalSampleRate(), rates[1]);
    EXPECT_EQ(count.blocks, 1);
    EXPECT_EQ(count.otherBreath, 0) << "the breath filter of 44100 Hz at 48000 Hz";
    EXPECT_EQ(count.otherGlottal, 0) << "the glottal filters of 44100 Hz at 48000 Hz";
}

// One thread switches the rate between 44100 and 48000 Hz as fast as it can, handing over the
// glottal filters designed for each rate as the process does, while blocks of 64 samples run:
// every block runs the breath filter and the glottal filters designed for its rate, and once the
// switching stops the engine runs those of the last rate.
TEST(LaryneThreads, EveryBlockRunsTheSetsOfItsRate)
{
    const double rates[2] = {44100.0, 48000.0};
    Probe engine;
    RateCount count(rates, 4000.0);
    engine.SetGlottalFilters(count.glottal[0], rates[0]);
    engine.checkBlock = [&](const Probe& e) { count.Check(e); };
    AudioThread audio([&] { engine.RunBlock(); });
    audio.WaitForBlocks(2);
    const auto end = std::chrono::steady_clock::now() + 1s;
    unsigned k = 1;
    for (; std::chrono::steady_clock::now() < end; ++k)
        engine.SetSampleRate(rates[k % 2], [&](double rate) { engine.SetGlottalFilters(count.glottal[k % 2], rate); });
    audio.WaitForBlocks(2);
    audio.Stop();
    EXPECT_EQ(count.otherBreath, 0) << "of " << count.blocks << " blocks, with another rate's breath filter";
    EXPECT_EQ(count.otherGlottal, 0) << "of " << count.blocks << " blocks, with another rate's glottal filters";
    const int last = (k - 1) % 2;
    EXPECT_EQ(engine.GetInternalSampleRate(), rates[last]);
    EXPECT_TRUE(Equal(engine.BreathFilter(), count.breath[last]));
    EXPECT_TRUE(SameTaps(engine.Glottal(), count.glottal[last]));
}

} // namespace
