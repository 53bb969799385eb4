#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/laryne/laryne_rig.h"
#include "tests/support/test_signals.h"
#include "toolkit/dsp/lpc.h"

namespace {

using namespace laryne;

using namespace laryne_test;

// Signal-to-error ratio in dB of out against in delayed by `delay`, from sample `from` on.
double SignalToError(const std::vector<float>& in, const std::vector<float>& out, int delay,
                     std::size_t from)
{
    double signal = 0.0;
    double error = 0.0;
    for (std::size_t i = from; i < out.size(); ++i) {
        const double reference = static_cast<double>(in[i - static_cast<std::size_t>(delay)]);
        const double difference = static_cast<double>(out[i]) - reference;
        signal += reference * reference;
        error += difference * difference;
    }
    return 10.0 * std::log10(signal / error);
}

// With the neutral shape, one glottal type for source and model and no breath, the chain is the
// identity whenever the filters stand still, and the glides after each analysis leave nothing
// that the model glottal filter could blow up: the output aligned by the reported latency gives
// back the input, for a steady vowel, a glide and a sine that starts from silence.
TEST(Resynthesis, NeutralSettingGivesBackTheInputAtTheReportedLatency)
{
    struct Signal {
        const char* name;
        std::vector<float> (*make)(double rate);
    };
    const Signal signals[] = {
        {"vowel", [](double rate) { return Vowel(rate / 220.0, static_cast<int>(2 * rate), rate); }},
        {"glide", [](double rate) { return SawtoothGlide(rate / 330.0, rate / 140.0, static_cast<int>(2 * rate), 0.4); }},
        {"sine at -6 dBFS from silence", [](double rate) {
             std::vector<float> sine(static_cast<std::size_t>(rate));
             for (std::size_t i = 0; i < sine.size(); ++i)
                 sine[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / rate));
             return sine;
         }},
    };
    for (const double rate : {44100.0, 48000.0}) {
        for (const Signal& signal : signals) {
            for (const int type : {0, 1, 3}) {
                SCOPED_TRACE(std::string(signal.name) + " at " + std::to_string(rate) + ", type " + std::to_string(type));
                LaryneRig rig(rate);
                rig.SetNeutralGlottal(type);
                std::vector<float> input = signal.make(rate);
                const int latency = rig.engine.GetLatency();
                ASSERT_EQ(latency, 1630);
                input.resize(input.size() + static_cast<std::size_t>(latency), 0.0f);
                const std::vector<float> out = rig.Run(input);
                const std::size_t last = input.size();
                EXPECT_GT(SignalToError(input, out, latency, static_cast<std::size_t>(latency)), 100.0);
                EXPECT_LT(SignalToError(input, out, latency - 1, static_cast<std::size_t>(latency)), 40.0);
                const auto atLimit = std::count_if(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(last),
                                                   [](float y) { return std::abs(y) >= 0.99999f; });
                EXPECT_EQ(atLimit, 0);
            }
        }
    }
}

// The reported latency: 1630 internal samples times the rate factor, and above 50000 Hz the rate
// adapter's own delay; the bypass path, delayed by it, lines up with the input. The adapter's
// filters delay the higher frequencies more and its figure suits recorded voices (the module test
// HighRates): this darker synthetic vowel matches within a sample, best a sample earlier.
TEST(Resynthesis, LatencyIs1630InternalSamplesTimesTheRateFactorAndTheAdaptersDelay)
{
    struct Case {
        double hostRate;
        int latency;
    };
    for (const Case c : {Case{44100, 1630}, Case{50000, 1630}, Case{96000, 3268}, Case{100000, 3268},
                         Case{192000, 6539}}) {
        SCOPED_TRACE(c.hostRate);
        LaryneRig rig(c.hostRate);
        EXPECT_EQ(rig.engine.GetLatency(), c.latency);
        EXPECT_EQ(rig.engine.GetExtraLatency(), 1600);
        rig.engine.SetBypass(true);
        std::vector<float> vowel = Vowel(c.hostRate / 180.0, static_cast<int>(c.hostRate), c.hostRate);
        const std::vector<float> out = rig.Run(vowel);
        const auto from = static_cast<std::size_t>(c.hostRate / 2);
        const double aligned = SignalToError(vowel, out, c.latency, from);
        EXPECT_GT(aligned, c.hostRate > 50000 ? 25.0 : 200.0);
        int best = c.latency;
        for (int delay = c.latency - 2; delay <= c.latency + 2; ++delay) {
            if (SignalToError(vowel, out, delay, from) > SignalToError(vowel, out, best, from))
                best = delay;
        }
        EXPECT_LE(std::abs(best - c.latency), c.hostRate > 50000 ? 1 : 0);
    }
}

// A known tube (areas relative to a unit area in front of section 1) made into its all-pole
// filter and driven by a pulse train: the analysis must measure those areas back.
TEST(Analysis, MeasuresTheAreasOfAKnownTube)
{
    constexpr int kOrder = 50;
    double areas[kOrder];
    for (int i = 0; i < kOrder; ++i)
        areas[i] = 1.0 + 0.6 * std::sin(3.0 * std::numbers::pi * (i + 0.5) / kOrder) * std::exp(-i / 60.0);
    double reflection[kOrder];
    double predictor[kOrder];
    double work[kOrder];
    AreasToReflection(kOrder, reflection, areas);
    ReflectionToPredictor(kOrder, reflection, predictor, work);

    struct Case {
        double period;
        double largestError;
    };
    for (const Case c : {Case{200.0, 0.04}, Case{400.0, 0.012}}) {
        const std::vector<float> pulses = PulseTrain(c.period, 2 * 44100, 1.0);
        std::vector<double> tube(pulses.size());
        double peak = 0.0;
        for (std::size_t t = 0; t < tube.size(); ++t) {
            double y = static_cast<double>(pulses[t]);
            for (std::size_t j = 0; j < kOrder && j < t; ++j)
                y += predictor[j] * tube[t - 1 - j];
            tube[t] = y;
            peak = std::max(peak, std::abs(y));
        }
        std::vector<float> voice(tube.size());
        for (std::size_t t = 0; t < tube.size(); ++t)
            voice[t] = static_cast<float>(0.3 * tube[t] / peak);

        LaryneRig rig;
        rig.engine.SetVocalRange(2);
        // A flat source: the tube alone shapes the voice.
        const GlottalFilterPair pair = GlottalFilterPair::Design(rig.glottals, rig.sourceType, rig.modelType,
                                                                 rig.pulseWidth * 0.01);
        rig.engine.SetGlottalFilters(pair.WithSource(0, nullptr), rig.glottals.GetSampleRate());
        rig.Run(voice);
        ASSERT_NEAR(rig.engine.GetHeldPeriod(), c.period, 0.3);
        for (int i = 0; i < kOrder; ++i)
            EXPECT_NEAR(rig.engine.GetMeasuredArea(i) / areas[i], 1.0, c.largestError)
                << "section " << i << ", period " << c.period;
    }
}

// Opens the analysis frame to the test.
class AnalysisProbe : public RW_DSPObject {
public:
    const double* Frame() const { return frame.get(); }
};

// In host chunks of `chunk` samples, calling afterChunk() after each.
template <class AfterChunk>
std::vector<float> RunProbe(AnalysisProbe& probe, const std::vector<float>& input, int chunk, AfterChunk afterChunk)
{
    std::vector<float> in(input);
    std::vector<float> out(input.size());
    for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(chunk)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), in.size() - start));
        float* inputs[1] = {in.data() + start};
        float* outputs[1] = {out.data() + start};
        probe.Process(inputs, outputs, n);
        afterChunk();
    }
    return out;
}
std::vector<float> RunProbe(AnalysisProbe& probe, const std::vector<float>& input)
{
    return RunProbe(probe, input, 1024, [] {});
}

// Each analysis makes the older coefficient frame current: run one sample at a time, the frame
// changes on the samples that analyse.
TEST(Analysis, RunsOnTheFirstSampleAfterAClearAndThenEvery201Samples)
{
    AnalysisProbe probe;
    probe.SetBlockSize(1024);
    probe.RequestReset();
    std::vector<int> analyses;
    int sample = 0;
    int frame = probe.GetCurrentFrame();
    RunProbe(probe, Vowel(200.0, 1000), 1, [&] {
        if (probe.GetCurrentFrame() != frame)
            analyses.push_back(sample);
        frame = probe.GetCurrentFrame();
        ++sample;
    });
    EXPECT_EQ(analyses, (std::vector<int>{0, 201, 402, 603, 804}));
}

// A voiced frame shorter than the order (a period under 49.5 samples) repeats itself to fill the
// lags that reach past its end.
TEST(Analysis, AFrameShorterThanTheOrderRepeatsCircularly)
{
    AnalysisProbe probe;
    probe.SetBlockSize(1024);
    probe.SetVocalRange(0);
    RunProbe(probe, HarmonicWave(40.0, 20000, 0.3));
    ASSERT_NEAR(probe.GetHeldPeriod(), 40.0, 0.2);
    const int length = static_cast<int>(probe.GetHeldPeriod() + 0.5);
    ASSERT_EQ(length, 40);
    const double* frame = probe.Frame();
    for (int j = 0; j < probe.GetOrder(); ++j)
        ASSERT_EQ(frame[length + j], frame[j % length]) << j;
}

TEST(Analysis, ResamplesTheMeasuredAreasThroughTheMap)
{
    AnalysisProbe probe;
    probe.SetBlockSize(1024);
    const double positions[] = {49.0, 50.0, 10.25};
    const double multipliers[] = {1.0, 1.0, 2.0};
    probe.SetAreaMap(3, positions, multipliers, 1.0);
    RunProbe(probe, Vowel(200.0, 2000));

    ASSERT_EQ(probe.GetModelCount(), 3);
    const double a48 = probe.GetMeasuredArea(48);
    const double a49 = probe.GetMeasuredArea(49);
    EXPECT_EQ(probe.GetModelArea(0), a49) << "k is limited to 48, f = 1";
    EXPECT_DOUBLE_EQ(probe.GetModelArea(1), 2.0 * a49 - a48);
    EXPECT_DOUBLE_EQ(probe.GetModelArea(2),
                     2.0 * (0.75 * probe.GetMeasuredArea(10) + 0.25 * probe.GetMeasuredArea(11)));
}

TEST(Resynthesis, BreathSwitchesOnAboveOnePercentAndChecksItsFrequency)
{
    RW_DSPObject engine;
    EXPECT_FALSE(engine.SetBreath(0.01, 4000));
    EXPECT_TRUE(engine.SetBreath(0.0101, 4000));
    EXPECT_THROW(engine.SetBreath(0.5, 22050), int) << "half the internal rate";
    EXPECT_THROW(engine.SetBreath(0.5, 0), int);
    engine.SetSampleRate(16000.0);
    engine.SetSampleRate(44100.0);
    engine.SetBreath(0.5, 8000);
    EXPECT_THROW(engine.SetSampleRate(16000.0), int) << "8000 Hz is half of 16000 Hz";
    EXPECT_EQ(engine.GetInternalSampleRate(), 44100.0) << "checked before anything changed";
}

TEST(Resynthesis, RejectsAnOrderBeyondItsArraysAndARateThatIsNotPositive)
{
    EXPECT_THROW(RW_DSPObject{101}, int);
    EXPECT_THROW(RW_DSPObject{1}, int);
    EXPECT_EQ(RW_DSPObject{100}.GetOrder(), 100);
    RW_DSPObject engine;
    EXPECT_EQ(engine.GetOrder(), 50);
    EXPECT_THROW(engine.SetSampleRate(0.0), int);
}

// Periods at the tracker's bound reach the analysis frame; noise and glides must keep every
// read and write inside the rings and the frame (the sanitizer build checks the memory).
TEST(Resynthesis, StaysBoundedForGlidesBeyondTheRangeAndForNoise)
{
    struct Case {
        const char* name;
        std::vector<float> signal;
        int range;
    };
    const Case cases[] = {{"glide to a period of 1300", SawtoothGlide(560.0, 1300.0, 8 * 44100), 2},
                          {"glide to a period of 4", SawtoothGlide(120.0, 4.0, 2 * 44100), 3},
                          {"noise", WhiteNoise(2 * 44100, 0.9), 1}};
    for (const Case& c : cases) {
        LaryneRig rig;
        rig.engine.SetVocalRange(c.range);
        rig.engine.SetBreath(0.3, 4000);
        double longest = 0.0;
        for (std::size_t start = 0; start < c.signal.size(); start += 4410) {
            const std::vector<float> piece(c.signal.begin() + static_cast<std::ptrdiff_t>(start),
                                           c.signal.begin() + static_cast<std::ptrdiff_t>(std::min(start + 4410, c.signal.size())));
            for (float y : rig.Run(piece))
                ASSERT_LE(std::abs(y), 0.99999f) << c.name;
            longest = std::max(longest, rig.engine.GetHeldPeriod());
        }
        EXPECT_LT(longest, 1266.25) << c.name;
    }
}

// A non-finite sample is read as 0: the output is bit for bit that of the same voice with zeros
// in those places, so nothing lodges in the tracker's sums, the filters or the rings.
TEST(Resynthesis, NonFiniteInputIsReadAsZero)
{
    for (const double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        std::vector<float> spoilt = Vowel(rate / 200.0, static_cast<int>(2 * rate), rate);
        std::vector<float> zeroed = spoilt;
        for (std::size_t i = 20000; i < spoilt.size(); i += 9973) {
            spoilt[i] = (i / 9973) % 2 == 0 ? NAN : (i / 9973) % 3 == 0 ? INFINITY : -INFINITY;
            zeroed[i] = 0.0f;
        }
        LaryneRig a(rate);
        LaryneRig b(rate);
        const std::vector<float> fromSpoilt = a.Run(spoilt);
        const std::vector<float> fromZeroed = b.Run(zeroed);
        for (std::size_t i = 0; i < spoilt.size(); ++i)
            ASSERT_EQ(fromSpoilt[i], fromZeroed[i]) << i;
    }
}

} // namespace
