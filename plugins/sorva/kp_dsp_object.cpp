/*
 * Turns one input voice into up to 32 delayed, pitch-wobbled copies, mixed to one or two outputs.
 * Each sample is dithered and written to two rings, then band-limited for the pitch tracker, which
 * either acquires a period or tracks one. Each tracker update moves every voice's drift and
 * vibrato. The voice kernels then read the rings and the per-sample held periods, and the sum is
 * scaled by outputGain and limited. Setters store atomics or hand-overs that the next block reads,
 * or post requests that CarryOut applies between blocks; ClearBuffers, Reset and
 * SetInternalSampleRate rebuild the shared ring, tap and filter state.
 */
#include "plugins/sorva/kp_dsp_object.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dsp/finite_input.h"
#include "toolkit/dsp/voice_kernels.h"

namespace sorva {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Amplitude of the centred random noise added to every input sample before it reaches the rings
// and the tracker's filters.
constexpr double kDitherAmplitude = 1e-12;
// Bound applied by Limit to every output sample, on both the processed and the passed-through
// paths.
constexpr double kLimit = 0.99999;
// The tracker's low-pass sections are those of this vocal range.
constexpr int kAltoTenor = 1;
// Bound on each voice's drift; UpdateVoices clamps the leaky random walk to plus or minus this.
constexpr double kDriftLimit = 0.3;
// These slightly-off values of two pi and pi/4 are the ones the ensemble was tuned with.
constexpr double kTwoPi = 6.28318530852;
constexpr double kQuarterPi = 0.785398163565;
// kQuarterPi / 100, so a spread of 100 turns the outer voices' pan angle by a full pi/4 away from
// the centre.
constexpr double kQuarterPiPerHundred = 0.00785398163565;
// SetPitchVariation's 0.05 x 0.0005, as the tuned factor was stored.
constexpr double kDriftStepFactor = 0.0004999999999999449;

// Per voice: the base delay at Timing Variation 200, and the number whose vibrato rate is
// 4 + 2 A[k] Hz; the depth of voice k comes from A[(k + 16) mod 32].
constexpr int kBaseDelay[KP_DSPObject::kVoices] = {
    4510, 7856, 35,   3444, 4627, 6404, 2048, 8470, 6739, 8732, 653,  7662, 3546, 474,  5759, 2198,
    4550, 382,  2654, 3329, 6827, 2883, 1993, 7650, 1258, 6048, 7557, 6183, 1565, 4365, 7960, 5042};
constexpr double kVibratoNumber[KP_DSPObject::kVoices] = {
    0.863658681, 0.109668296, 0.605162238, 0.40952997,  0.042643132, 0.840671145, 0.419166006,
    0.942399739, 0.856290711, 0.06747225,  0.17909135,  0.491799996, 0.901423528, 0.045014774,
    0.27673696,  0.493235456, 0.471569281, 0.926408741, 0.394991863, 0.610262057, 0.946206999,
    0.762115353, 0.224473148, 0.001325033, 0.315995316, 0.506313478, 0.154270949, 0.542627323,
    0.808810844, 0.338722888, 0.89119106,  0.622199355};

// Ties the header's kLongestDelay, which sizes kLongestPeriod, to this table's largest entry, so
// editing the table cannot silently push reads outside the rings.
static_assert(*std::max_element(std::begin(kBaseDelay), std::end(kBaseDelay)) == KP_DSPObject::kLongestDelay);
static_assert(KP_DSPObject::kMaximumBaseLag + PitchTracker::kPeriodAboveBaseLag <= KP_DSPObject::kLongestPeriod,
              "every period the tracker refines must keep the voices' reads inside the rings");
static_assert(KP_DSPObject::kRingSize % 2 == 0, "the tracking ring splits its entries by parity");
static_assert(KP_DSPObject::kRingSize % PitchTracker::kAcquisitionDecimation == 0,
              "the acquisition keeps its every-eighth-sample rhythm across the wrap");

// Clamps to plus or minus kLimit; a NaN fails both comparisons and is returned unchanged.
inline double Limit(double v)
{
    if (v < -kLimit)
        return -kLimit;
    if (v > kLimit)
        return kLimit;
    return v;
}

} // namespace

KP_DSPObject::KP_DSPObject() : heldPeriodRing(std::make_unique<double[]>(kRingSize))
{
    for (int k = 0; k < kVoices; ++k) {
        vibratoRate[k] = 4.0 + 2.0 * kVibratoNumber[k];
        // Voice 0 takes entry 16 (0.4716): 1 - 2^(0.6179/12) is about -0.0363. As voice 0 is even,
        // it is stored as +0.0363.
        const double depth = 1.0 - std::pow(2.0, (0.5 + 0.25 * kVibratoNumber[(k + 16) % kVoices]) / 12.0);
        // sin(-phase) is -sin(phase) exactly: the even voices' backward phases go into the sign.
        vibratos.signedDepth[k] = k % 2 == 0 ? -depth : depth;
        // A lone voice sits in the middle; the spread places voices only from two on.
        ensemble.panCosine[k] = std::cos(kQuarterPi);
        ensemble.panSine[k] = std::sin(kQuarterPi);
    }
    // UpdateVocalRangeFilters returns early here because internalRate is still 0; the filters are
    // loaded once a rate is set.
    UpdateVocalRangeFilters();
    ClearBuffers();
    Downsample_DSP::Reset();
}

KP_DSPObject::~KP_DSPObject() = default;

void KP_DSPObject::Reset()
{
    ClearBuffers();
    tracker.Reset();
    Downsample_DSP::Reset();
}

void KP_DSPObject::PrepareInternalSampleRate(double rate)
{
    biQuad_Filter design;
    PitchTracker::DesignHighPass(design, rate);
    highPassDesign.Publish(rate, design.GetCoefficients());
}

void KP_DSPObject::SetInternalSampleRate(double rate)
{
    internalRate = rate;
    for (int k = 0; k < kVoices; ++k) {
        // Voice 0 at 5.727 Hz and a rate of 48000 gives 5.727 / 9600, about 5.97e-4 cycles per
        // update.
        vibratoCycles[k] = vibratoRate[k] / (rate * 0.2);
        vibratos.turnSine[k] = std::sin(vibratoCycles[k] * kTwoPi);
        vibratos.turnCosine[k] = std::cos(vibratoCycles[k] * kTwoPi);
    }
    // The clock is kept; only the phases are recomputed for the new cycles, so the vibrato
    // continues from where it was.
    AnchorVibrato(0, voiceCount);
    UpdateVocalRangeFilters();
}

void KP_DSPObject::SetInternalBlockSize(int) {}

void KP_DSPObject::UpdateVocalRangeFilters()
{
    if (internalRate == 0.0)
        return;
    TakeHighPass();
    PitchTracker::LoadLowPass(kAltoTenor, lowPass[0], lowPass[1]);
}

void KP_DSPObject::TakeHighPass()
{
    // Take yields null unless a design for exactly internalRate has arrived; the old coefficients
    // stay until it does.
    if (const BiquadCoefficients* design = highPassDesign.Take(internalRate))
        highPass.SetCoefficients(*design);
}

void KP_DSPObject::ClearBuffers()
{
    sourceRing.Clear();
    trackingRing.Clear();
    std::fill_n(heldPeriodRing.get(), kRingSize, 0.0);
    ringPosition = 0;
    for (int k = 0; k < kVoices; ++k) {
        ensemble.tap1Fraction[k] = 0.0;
        ensemble.tap2Fraction[k] = 0.0;
        // With ringPosition 0 the taps start at negative positions; for example, delay 4510 puts
        // both taps at -4545.
        ensemble.tap1Position[k] = ringPosition - ensemble.delay[k] - kTapLead;
        ensemble.tap2Position[k] = ringPosition - ensemble.delay[k] - kTapLead;
        ensemble.crossFade[k] = 1.0;
        drift[k] = 0.0;
        vibratos.value[k] = 0.0;
        ensemble.deviation[k] = 0.0;
    }
    tracker.ClearHold();
    highPass.ClearState();
    lowPass[0].ClearState();
    lowPass[1].ClearState();
}

// ---- set-up and requests ----

void KP_DSPObject::SetVibratoVariation(float x)
{
    // Stored as a fraction of the table depths: 50 becomes 0.5.
    requestedVibratoScale.store(static_cast<double>(x) * 0.01, kRelaxed);
}

void KP_DSPObject::SetPitchVariation(float x)
{
    // The leak is fixed; the step scales with x. At x = 100 the step is 100 x 0.05 x 0.0005 =
    // 0.0025, and the pair crosses together.
    requestedDrift.Publish({0.9995, static_cast<double>(x) * 0.05 * kDriftStepFactor});
}

void KP_DSPObject::SetTimingVariation(float x)
{
    requestedTiming.store(static_cast<double>(x), kRelaxed);
    // Only flagged here; CarryOut applies it while no block runs.
    PostRequest(kTimingRequest);
}

void KP_DSPObject::SetStereoSpread(float x)
{
    requestedSpread.store(static_cast<double>(x), kRelaxed);
    PostRequest(kSpreadRequest);
}

void KP_DSPObject::SetBypass(bool on)
{
    bypass.store(on, kRelaxed);
    // The reset is requested, not run, so it never happens under a running block.
    if (on)
        RequestReset();
}

void KP_DSPObject::SetVoiceCount(int n)
{
    requestedVoiceCount.store(std::clamp(n, 1, kVoices), kRelaxed);
    PostRequest(kVoiceCountRequest);
}

void KP_DSPObject::CarryOut(unsigned bits)
{
    // New delays first, so that a reset carried out with them places the taps at them.
    if ((bits & kTimingRequest) != 0)
        ApplyTimingVariation(requestedTiming.load(kRelaxed));
    if ((bits & kVoiceCountRequest) != 0)
        ApplyVoiceCount(requestedVoiceCount.load(kRelaxed));
    if ((bits & kSpreadRequest) != 0)
        ApplyStereoSpread(requestedSpread.load(kRelaxed));
    // The base class handles its own bits (reset, rate) after these, so a reset places the taps at
    // the delays just set.
    Downsample_DSP::CarryOut(bits);
}

void KP_DSPObject::ApplyTimingVariation(double x)
{
    // The controls give 20 to 200; anything else is kept to the delays the rings were sized for.
    if (!(x >= 0.0))
        x = 0.0;
    // The check above also catches NaN, since !(NaN >= 0) is true. Values above 200 are capped, so
    // no delay exceeds its base value.
    x = std::min(x, 200.0);
    // The delay is base x x / 200, truncated: at 100, voice 0 gets 2255; at 200, 4510.
    for (int k = 0; k < kVoices; ++k)
        ensemble.delay[k] = std::min(static_cast<int>(kBaseDelay[k] * x * 0.005), kLongestDelay);
}

void KP_DSPObject::ApplyVoiceCount(int n)
{
    // Only voices being switched on are touched; they copy voice 0's taps and cross-fade but keep
    // their own delay.
    for (int k = voiceCount; k < n; ++k) {
        ensemble.tap1Fraction[k] = ensemble.tap1Fraction[0];
        ensemble.tap1Position[k] = ensemble.tap1Position[0];
        ensemble.tap2Fraction[k] = ensemble.tap2Fraction[0];
        ensemble.tap2Position[k] = ensemble.tap2Position[0];
        ensemble.crossFade[k] = ensemble.crossFade[0];
    }
    // Voices that were off pick their vibrato phases up at the clock.
    const int first = voiceCount;
    voiceCount = n;
    if (n > first)
        AnchorVibrato(first, n);
    // Re-spreads with the stored spread, because the pan positions depend on the new count.
    ApplyStereoSpread(stereoSpread);
    // The sum is normalised by the square root of the count: four voices get 0.5.
    outputGain = 1.0 / std::sqrt(static_cast<double>(n));
}

void KP_DSPObject::ApplyStereoSpread(double x)
{
    stereoSpread = x;
    const int n = voiceCount;
    // With a single voice the pans are left as they stand.
    if (n < 2)
        return;
    for (int i = 0; i < n; ++i) {
        // p runs evenly from -1 to 1; with three voices it is -1, 0 and 1.
        const double p = 2.0 * i / (n - 1) - 1.0;
        // At x = 100 and p = -1 the angle is pi/2: cosine 0 and sine 1, so voice 0 sounds on the
        // second channel only.
        const double angle = kQuarterPi - p * x * kQuarterPiPerHundred;
        ensemble.panCosine[i] = std::cos(angle);
        ensemble.panSine[i] = std::sin(angle);
    }
}

KP_DSPObject::VoiceState KP_DSPObject::GetVoice(int i) const
{
    const VoiceBank& v = ensemble;
    return {static_cast<int>(v.tap1Position[i]), v.tap1Fraction[i], static_cast<int>(v.tap2Position[i]),
            v.tap2Fraction[i], v.crossFade[i], v.delay[i], drift[i], vibratos.value[i], v.deviation[i],
            v.panCosine[i], v.panSine[i]};
}

// ---- audio ----

KP_DSPObject::BlockSettings KP_DSPObject::ReadBlockSettings()
{
    // Take adopts the newest published pair, if any. Current then holds it, so every sample of the
    // block uses the same leak and step.
    requestedDrift.Take();
    const DriftSettings& requested = requestedDrift.Current();
    return {requestedVibratoScale.load(kRelaxed), requested.leak, requested.step};
}

void KP_DSPObject::ProcessWhileBusy(float** in, float** out, int n) noexcept
{
    PassLimited(in, out, n);
}

bool KP_DSPObject::TakeRateSets() noexcept
{
    TakeHighPass();
    // False while the high-pass for the current rate has not arrived; such a block is passed
    // through limited, as the header describes.
    return highPassDesign.Holds(internalRate);
}

bool KP_DSPObject::ProcessAtHostRate(float** in, float** out, int n) noexcept
{
    // False leaves the block to the normal processing at the internal rate.
    if (!bypass.load(kRelaxed))
        return false;
    PassLimited(in, out, n);
    return true;
}

void KP_DSPObject::PassLimited(float** in, float** out, int n) const
{
    const float* source = in[0];
    for (int i = 0; i < n; ++i) {
        // Non-finite input becomes 0 before limiting, so NaN or infinity never reaches an output.
        const auto v = static_cast<float>(Limit(static_cast<double>(FiniteOrZero(source[i]))));
        out[0][i] = v;
        if (stereoOutput)
            out[1][i] = v;
    }
}

void KP_DSPObject::ProcessSamples(float** in, float** out, int n) noexcept
{
    block = ReadBlockSettings();
    const float* source = in[0];
    float* left = out[0];
    float* right = stereoOutput ? out[1] : nullptr;
    if (fourLanes)
        RunBlockFourLanes(source, left, right, n);
    else
        RunBlockPlain(source, left, right, n);
}

template <bool kFourLanes>
__attribute__((always_inline)) inline void KP_DSPObject::ProcessSample(double x, float& left, float* right)
{
    const double d = x + random.RandCentred() * kDitherAmplitude;

    // The position advances before writing. On a wrap, the tracking ring and every tap are shifted
    // down by kRingSize, so distances behind the new sample stay the same.
    if (++ringPosition == kRingSize) {
        ringPosition = 0;
        trackingRing.Wrapped();
        ShiftTaps(ensemble);
    }
    const int w = ringPosition;
    sourceRing.Write(w, d);
    trackingRing.Write(w, d);

    // Two low-pass sections, then the high-pass, feed only the tracker; the voices read the
    // unfiltered dithered sample d.
    const double f = highPass.Process(lowPass[1].Process(lowPass[0].Process(d)));
    if (!tracker.Locked()) {
        // While unlocked, only every kAcquisitionDecimation-th position feeds the acquisition.
        if (w % PitchTracker::kAcquisitionDecimation == 0)
            AcquirePeriod(f);
    } else if (tracker.Track(TrackingHistory(), trackingRing.EveryOther(w))) {
        UpdateVoices<kFourLanes>();
    }
    const double heldPeriod = tracker.Hold();
    // Each sample's held period is kept, so a voice reads the period that was current at its own
    // read point.
    heldPeriodRing[w] = heldPeriod;

    const int n = voiceCount;
    const double* held = heldPeriodRing.get();
    const bool stereo = right != nullptr;
    VoiceSums sums;
    if constexpr (kFourLanes)
        sums = RunVoices(ensemble, n, sourceRing, held, w, heldPeriod, stereo);
    else
        sums = RunVoicesPlain(ensemble, n, sourceRing, held, w, heldPeriod, stereo);
    // The gain is applied before the limit, so the clipping point does not depend on the voice
    // count.
    left = static_cast<float>(Limit(sums.left * outputGain));
    if (right != nullptr)
        *right = static_cast<float>(Limit(sums.right * outputGain));
}

void KP_DSPObject::RunBlockFourLanes(const float* source, float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i)
        ProcessSample<true>(static_cast<double>(source[i]), left[i], right != nullptr ? &right[i] : nullptr);
}

void KP_DSPObject::RunBlockPlain(const float* source, float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i)
        ProcessSample<false>(static_cast<double>(source[i]), left[i], right != nullptr ? &right[i] : nullptr);
}

// ---- tracker ----

void KP_DSPObject::AcquirePeriod(double sample)
{
    // The vibrato clock goes back to 0 before this acquisition step when the tracker is
    // restarting.
    if (tracker.Restarting())
        RestartVibrato();
    tracker.Acquire(sample, TrackingHistory());
}

void KP_DSPObject::RestartVibrato()
{
    vibratoClock = 0.0;
    updatesSinceAnchor = 0;
    AnchorVibrato(0, voiceCount);
}

template <bool kFourLanes>
void KP_DSPObject::UpdateVoices()
{
    const int n = voiceCount;
    for (int i = 0; i < n; ++i) {
        // A leaky random walk: with drift 0.2 and leak 0.9995 the carried part is 0.1999, and the
        // scaled centred noise is added to it.
        const double walk = random.RandCentred() * block.driftStep + block.driftLeak * drift[i];
        drift[i] = std::min(std::max(walk, -kDriftLimit), kDriftLimit);
    }
    vibratoClock += 1.0;
    // On the 64th update the rotation step is skipped (!anchor) and the phases are recomputed
    // directly below, which also resets the count.
    const bool anchor = ++updatesSinceAnchor == kVibratoAnchor;
    if constexpr (kFourLanes)
        UpdateVibratos(vibratos, drift, block.vibratoScale, ensemble.deviation, n, !anchor);
    else
        UpdateVibratosPlain(vibratos, drift, block.vibratoScale, ensemble.deviation, n, !anchor);
    if (anchor) {
        updatesSinceAnchor = 0;
        AnchorVibrato(0, n);
    }
}

// The vibrato's phase at the clock, 2 pi x rate x 5 x clock / internal rate, computed afresh for
// voices first to last - 1; between two anchors the phases turn by one rotation per update, which
// keeps each sine within some 1e-14 of its direct value at a fraction of the cost.
void KP_DSPObject::AnchorVibrato(int first, int last)
{
    for (int i = first; i < last; ++i) {
        const double angle = vibratoCycles[i] * vibratoClock * kTwoPi;
        vibratos.sine[i] = std::sin(angle);
        vibratos.cosine[i] = std::cos(angle);
    }
}

} // namespace sorva
