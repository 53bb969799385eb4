#include "plugins/laryne/rw_dsp_object.h"

#include "plugins/laryne/kp_dsp_object_loop.h"
#include "toolkit/dsp/check.h"

namespace laryne {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr double kBreathQ = 0.707;
constexpr double kBreathOnThreshold = 0.01;
constexpr double kVoicedBreathAmplitude = 4.0;
constexpr double kUnvoicedBreathAmplitude = 0.5;
constexpr int kBreathTaps = TractResynthesis::kMaximumGlottalCoefficients;

// Throws the int 0 for a frequency outside the open range from 0 to half the rate.
BiquadCoefficients BreathHighPass(double rate, double frequency)
{
    biQuad_Filter design;
    design.SetSampleRate(rate);
    design.DesignHighPass(frequency, kBreathQ);
    return design.GetCoefficients();
}

// The longest frames that the tracker's period bound allows fit the frame buffer, which reads the
// held periods of a whole frame back as one window.
static_assert(TractResynthesis::FrameHolds(RW_DSPObject::kFrameSize, KP_DSPObject::kMaximumPeriod,
                                           RW_DSPObject::kMaximumOrder));
static_assert(RW_DSPObject::kFrameSize <= KP_DSPObject::kHeldPeriodRingGuard);
// The source glottal filter reads that many dry samples back.
static_assert(TractResynthesis::kMaximumGlottalCoefficients <= KP_DSPObject::kDryRingGuard);

} // namespace

RW_DSPObject::RW_DSPObject(int order)
    : TractResynthesis({.ringSize = kRingSize, .maximumOrder = kMaximumOrder, .order = order, .frameSize = kFrameSize,
                        .analysisInterval = kAnalysisInterval, .frames = kFrames}),
      breathRing(kRingSize, kBreathTaps)
{
    Downsample_DSP::SetSampleRate(44100.0);
}

RW_DSPObject::~RW_DSPObject() = default;

void RW_DSPObject::Reset()
{
    KP_DSPObject::Reset();
    ClearBuffers();
}

void RW_DSPObject::PrepareInternalSampleRate(double rate)
{
    CheckOrThrow(rate > 0.0);
    Breath b = breathSettings.Published();
    // Nothing to design before the breath is first set.
    if (b.frequency != 0.0)
        b.design = BreathHighPass(rate, b.frequency);
    breathSettings.Publish(rate, b);
}

void RW_DSPObject::ClearBuffers()
{
    KP_DSPObject::ClearBuffers();
    Clear(internalRate.load(kRelaxed));
    breathRing.Clear();
    breathWasOn = false;
    breathFilter.ClearState();
}

int RW_DSPObject::GetExtraLatency()
{
    return kSynthesisDelay;
}

bool RW_DSPObject::TakeRateSets() noexcept
{
    const double rate = internalRate.load(kRelaxed);
    if (const Breath* b = breathSettings.Take(rate)) {
        breath = *b;
        breathFilter.SetCoefficients(breath.design);
    }
    const bool glottalHeld = TakeGlottalFilters();
    return glottalHeld && breathSettings.Holds(rate);
}

void RW_DSPObject::BeginSynthesisBlock()
{
    TakeSettings();
    block.breath = breath.on;
    if (!block.breath)
        breathWasOn = false;
    block.synthesisDelay = extraLatency.load(kRelaxed);
    block.resultDelay = latency.load(kRelaxed) - block.synthesisDelay;
}

bool RW_DSPObject::SynthesisDrawsRandom() const
{
    return block.breath;
}

// The dry ring runs oldest first; the filters of the newest analysis shape the sample 1600 places
// earlier.
__attribute__((always_inline)) inline double RW_DSPObject::Resynthesize(const double* dry,
                                                                        const double* heldPeriods, int p)
{
    const int t = RingIndex(p - block.synthesisDelay);
    double e = Excite<-1>(dry + p, heldPeriods, p, t);
    if (block.breath)
        e = MixBreath(e, heldPeriods, t, p);
    Shape(e, p);
    // The bypass path waits the whole reported latency; so does this one.
    return Shaped(RingIndex(p - block.resultDelay)) * MapGain();
}

double RW_DSPObject::Synthesize(const double* dry, const double* heldPeriods, int p)
{
    return Resynthesize(dry, heldPeriods, p);
}

// The hook is final, so the loop calls the resynthesis inline instead of through its slot.
void RW_DSPObject::ProcessSamples(float** in, float** out, int n) noexcept
{
    RunSamples(in, out, n, [this](const double* dry, const double* heldPeriods, int position) {
        return Resynthesize(dry, heldPeriods, position);
    });
}

double RW_DSPObject::MixBreath(double e, const double* heldPeriods, int t, int p)
{
    const double amplitude =
        heldPeriods[t] != 0.0 ? kVoicedBreathAmplitude : kUnvoicedBreathAmplitude;
    // The noise follows the delayed signal's own level.
    const double noise = random.RandCentred() * amplitude * prefilteredRing[t];
    const double b = breathFilter.Process(noise);
    // Breath that has just come on starts its pre-compensation from silence.
    if (!breathWasOn) {
        for (int j = 1; j <= kBreathTaps; ++j)
            breathRing.Write(RingIndex(p - j), 0.0);
        breathWasOn = true;
    }
    breathRing.Write(p, b);
    // The model glottal filter (all-pole) follows the model tract; its inverse, a short FIR, taken
    // first leaves the breath shaped by the model tract alone.
    const double* B = breathRing.data();
    double c = b;
#pragma GCC unroll 10
    for (int j = 0; j < kBreathTaps; ++j) {
        if (j == glottal.modelCount)
            break;
        c -= glottal.model[j] * B[p - 1 - j];
    }
    return (1.0 - breath.mix) * e + breath.mix * c;
}

bool RW_DSPObject::SetBreath(double mix, int frequency)
{
    // For the rate asked for last, whether or not it is carried out yet.
    const double rate = InternalRateFor(GetHostRate());
    const bool on = mix > kBreathOnThreshold;
    breathSettings.Publish(rate, {mix, static_cast<double>(frequency), on, BreathHighPass(rate, frequency)});
    return on;
}

} // namespace laryne
