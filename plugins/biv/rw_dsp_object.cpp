#include "plugins/biv/rw_dsp_object.h"

#include "plugins/biv/kp_dsp_object_loop.h"

namespace biv {

namespace {

// The longest frames that the tracker's period bound allows fit the frame buffer, which reads the
// held periods of a whole frame back as one window.
static_assert(TractResynthesis::FrameHolds(RW_DSPObject::kFrameSize, KP_DSPObject::kMaximumPeriod,
                                           RW_DSPObject::kMaximumOrder));
static_assert(RW_DSPObject::kFrameSize <= KP_DSPObject::kHeldPeriodRingGuard);
// The source glottal filter reads that many inputs back.
static_assert(TractResynthesis::kMaximumGlottalCoefficients <= KP_DSPObject::kInputHistoryReach);
// The stage's delay leaves room in the rings for the timing depth and the dry offset.
static_assert(RW_DSPObject::kSynthesisDelay + KP_DSPObject::kMaximumTimingDepth < KP_DSPObject::kRingSize);

} // namespace

RW_DSPObject::RW_DSPObject(int order)
    : TractResynthesis({.ringSize = kRingSize, .maximumOrder = kMaximumOrder, .order = order, .frameSize = kFrameSize,
                        .analysisInterval = kAnalysisInterval, .frames = kFrames})
{
    Downsample_DSP::SetSampleRate(44100.0);
}

RW_DSPObject::~RW_DSPObject() = default;

void RW_DSPObject::Reset()
{
    KP_DSPObject::Reset();
    ClearBuffers();
}

void RW_DSPObject::ClearBuffers()
{
    KP_DSPObject::ClearBuffers();
    Clear(internalRate.load(std::memory_order_relaxed));
}

bool RW_DSPObject::TakeRateSets() noexcept
{
    return TakeGlottalFilters();
}

int RW_DSPObject::GetExtraLatency()
{
    return kSynthesisDelay;
}

// The input history runs newest first; the filters of the newest analysis shape the sample 3200
// places earlier.
__attribute__((always_inline)) inline double RW_DSPObject::Resynthesize(const double* inputHistory,
                                                                        const double* heldPeriods, int p)
{
    const double e = Excite<1>(inputHistory, heldPeriods, p, RingIndex(p - kSynthesisDelay));
    return Shape(e, p) * MapGain();
}

double RW_DSPObject::Synthesize(const double* inputHistory, const double* heldPeriods, int p)
{
    return Resynthesize(inputHistory, heldPeriods, p);
}

// The hook is final, so the loop calls the resynthesis inline instead of through its slot.
void RW_DSPObject::ProcessSamples(float** in, float** out, int n) noexcept
{
    TakeSettings();
    RunSamples(in, out, n, [this](const double* input, const double* heldPeriods, int position) {
        return Resynthesize(input, heldPeriods, position);
    });
}

} // namespace biv
