#include "plugins/korde/mx_dsp_object.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dsp/envelope_follower.h"
#include "toolkit/dsp/finite_input.h"

namespace korde {

namespace {

constexpr double kOutputLimit = 0.99999;
constexpr double kDitherScale = 1e-12;

double Limit(double v)
{
    return std::clamp(v, -kOutputLimit, kOutputLimit);
}

// atan(z) for the drive times a sample. Below 1e-9 the arctangent is z to the last bit (the
// cubic term is under a millionth of an ulp), which spares the call for a channel that carries
// only its dither.
double Saturate(double z)
{
    return std::fabs(z) < 1e-9 ? z : std::atan(z);
}

} // namespace

MX_DSPObject::MX_DSPObject()
    : weights(Weights{EnvelopeWeight(attackMs, sampleRate), EnvelopeWeight(fastReleaseMs, sampleRate),
                      EnvelopeWeight(slowReleaseMs, sampleRate)}),
      ceiling(std::pow(10.0, -3.0 / 20.0))
{
}

MX_DSPObject::~MX_DSPObject() = default;

void MX_DSPObject::SetGain(double dB)
{
    gain.store(std::pow(10.0, dB / 20.0), std::memory_order_relaxed);
}

void MX_DSPObject::SetCeiling(double dB)
{
    ceiling.store(std::pow(10.0, dB / 20.0), std::memory_order_relaxed);
}

void MX_DSPObject::SetImpact(double ms)
{
    fastReleaseMs = ms;
    Weights w = weights.Published();
    w.fastRelease = EnvelopeWeight(fastReleaseMs, sampleRate);
    weights.Publish(w);
}

void MX_DSPObject::SetSampleRate(double rate)
{
    sampleRate = rate;
    weights.Publish({EnvelopeWeight(attackMs, rate), EnvelopeWeight(fastReleaseMs, rate),
                     EnvelopeWeight(slowReleaseMs, rate)});
}

void MX_DSPObject::Reset()
{
    requests.Post(kResetRequest, [this](unsigned bits) { CarryOut(bits); });
}

void MX_DSPObject::CarryOut(unsigned bits)
{
    if ((bits & kResetRequest) != 0)
        fastEnvelope = slowEnvelope = 0.0;
}

void MX_DSPObject::PassInput(const float* left, const float* right, float* outLeft, float* outRight, int n) const
{
    for (int s = 0; s < n; ++s) {
        const float r = right != nullptr ? FiniteOrZero(right[s]) : 0.0f;
        outLeft[s] = FiniteOrZero(left[s]);
        if (outRight != nullptr)
            outRight[s] = r;
    }
}

void MX_DSPObject::Process(float** in, float** out, int n) noexcept
{
    if (n <= 0)
        return;
    const float* left = in[0];
    const float* right = stereoInput.load(std::memory_order_relaxed) ? in[1] : nullptr;
    float* outLeft = out[0];
    float* outRight = stereoOutput.load(std::memory_order_relaxed) ? out[1] : nullptr;
    if (!requests.BeginBlock([this](unsigned bits) { CarryOut(bits); })) {
        PassInput(left, right, outLeft, outRight, n);
        return;
    }
    if (head.BeginBlock()) {
        PassInput(left, right, outLeft, outRight, n);
        requests.EndBlock();
        return;
    }

    weights.Take();
    const Weights& w = weights.Current();
    const EnvelopeWeights fastWeights(w.attack, w.fastRelease);
    const EnvelopeWeights slowWeights(w.attack, w.slowRelease);
    const double g = gain.load(std::memory_order_relaxed);
    const double scale = ceiling.load(std::memory_order_relaxed);
    double fast = fastEnvelope;
    double slow = slowEnvelope;
    double blockIn = 0.0;
    double blockOut = 0.0;

    for (int s = 0; s < n; ++s) {
        // Input and dither, L first, then R (dithered also when there is no second channel).
        double l = static_cast<double>(FiniteOrZero(left[s]));
        double r = right != nullptr ? static_cast<double>(FiniteOrZero(right[s])) : 0.0;
        l += random.RandCentred() * kDitherScale;
        r += random.RandCentred() * kDitherScale;
        // Envelopes of the summed magnitude; a level that holds counts as falling.
        const double t = std::fabs(l) + std::fabs(r);
        fast = FollowEnvelope(fast, t, fastWeights);
        slow = FollowEnvelope(slow, t, slowWeights);
        // Drive. The dither keeps the fast envelope above 0 from the first sample on.
        double ratio = slow / fast;
        ratio = ratio > kLargestRatio ? kLargestRatio : ratio;
        const double drive = ratio * g;
        // Saturation and limit.
        const double yl = Limit(scale * Saturate(drive * l));
        const double yr = Limit(scale * Saturate(drive * r));
        // Peaks of the block, published below.
        blockIn = std::max(blockIn, std::max(std::fabs(l), std::fabs(r)));
        blockOut = std::max(blockOut, std::max(std::fabs(yl), std::fabs(yr)));
        // Output.
        outLeft[s] = static_cast<float>(yl);
        if (outRight != nullptr)
            outRight[s] = static_cast<float>(yr);
    }
    fastEnvelope = fast;
    slowEnvelope = slow;
    head.PublishBlock(blockIn, blockOut);
    requests.EndBlock();
}

} // namespace korde
