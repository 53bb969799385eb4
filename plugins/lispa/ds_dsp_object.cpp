#include "plugins/lispa/ds_dsp_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/dsp/envelope_follower.h"
#include "toolkit/dsp/finite_input.h"

namespace lispa {

namespace {

// The degree-to-radian factor the gain curve was tuned with (a little off pi / 180).
constexpr double kRadiansPerDegree = 0.017453292473666667;
constexpr double kOutputLimit = 0.99999;
constexpr double kDitherScale = 1e-12;

double Limit(double v)
{
    return std::clamp(v, -kOutputLimit, kOutputLimit);
}

} // namespace

DS_DSPObject::DS_DSPObject()
    : sideChainFilter(std::make_unique<biQuad_Filter>()), tableHandover(BuildGainTables(thresholdDb, slopeAngle))
{
    designer.SetSampleRate(sampleRate);
    designer.DesignHighPass(highPassHz, kHighPassQ);
    *sideChainFilter = designer;
    rateSets.Publish({EnvelopeWeight(attackMs, sampleRate), EnvelopeWeight(releaseMs, sampleRate),
                      designer.GetCoefficients(), LookAhead(sampleRate)});
    ClearRunningState();
}

DS_DSPObject::~DS_DSPObject() = default;

void DS_DSPObject::SetSampleRate(double rate)
{
    // Designed aside first: a rate that fails leaves the engine as it was.
    biQuad_Filter design = designer;
    design.SetSampleRate(rate);
    design.DesignHighPass(highPassHz, kHighPassQ);

    sampleRate = rate;
    designer = design;
    rateSets.Publish({EnvelopeWeight(attackMs, rate), EnvelopeWeight(releaseMs, rate), designer.GetCoefficients(),
                      LookAhead(rate)});
}

int DS_DSPObject::LookAhead(double rate) const
{
    // Limited before the conversion, so that no rate can make it overflow.
    return static_cast<int>(std::min(lookAheadMs * rate * 0.001, static_cast<double>(kLongestDelay)));
}

void DS_DSPObject::SetThreshold(double dB)
{
    thresholdDb = dB;
    RebuildGainTables();
}

void DS_DSPObject::SetSlopeAngle(double degrees)
{
    slopeAngle = degrees;
    RebuildGainTables();
}

void DS_DSPObject::SetHighPassFrequency(double hz)
{
    highPassHz = hz;
    designer.DesignHighPass(highPassHz, kHighPassQ);
    RateSet set = rateSets.Published();
    set.sideChain = designer.GetCoefficients();
    rateSets.Publish(set);
}

void DS_DSPObject::SetAttack(double ms)
{
    attackMs = ms;
    RateSet set = rateSets.Published();
    set.attack = EnvelopeWeight(attackMs, sampleRate);
    rateSets.Publish(set);
}

void DS_DSPObject::SetRelease(double ms)
{
    releaseMs = ms;
    RateSet set = rateSets.Published();
    set.release = EnvelopeWeight(releaseMs, sampleRate);
    rateSets.Publish(set);
}

void DS_DSPObject::Reset()
{
    requests.Post(kResetRequest, [this](unsigned bits) { CarryOut(bits); });
}

GainTables DS_DSPObject::BuildGainTables(double threshold, double angle)
{
    GainTables t{};
    const double a = std::tan(angle * kRadiansPerDegree);
    const double c = (1.0 - a) * threshold;
    for (int k = 0; k < kTableEntries; ++k) {
        const double level = -k;
        double y = level * a + c;
        if (y > level)
            y = level;
        t.levelTable[k] = std::pow(10.0, level / 20.0);
        t.gainTable[k] = std::pow(10.0, (y - level) / 20.0);
    }
    // The last segment reaches down to silence.
    t.levelTable[0] = 1.0;
    t.levelTable[kTableEntries - 1] = 0.0;
    return t;
}

void DS_DSPObject::RebuildGainTables()
{
    tableHandover.Publish(BuildGainTables(thresholdDb, slopeAngle));
}

void DS_DSPObject::CarryOut(unsigned bits)
{
    if ((bits & kResetRequest) != 0)
        ClearRunningState();
}

void DS_DSPObject::ClearRunningState()
{
    envelope = 0.0;
    tableIndex = kTableEntries - 1;
    sideChainFilter->ClearState();
    std::memset(delayLine, 0, sizeof delayLine);
}

void DS_DSPObject::Process(float** in, float** out, int n, bool replace) noexcept
{
    if (n <= 0)
        return;
    if (!requests.BeginBlock([this](unsigned bits) { CarryOut(bits); })) {
        // The user-interface thread is clearing the ring: nothing in it can be played.
        if (replace)
            std::fill_n(out[0], n, 0.0f);
        return;
    }
    if (rateSets.Take())
        sideChainFilter->SetCoefficients(rateSets.Current().sideChain);
    const RateSet& set = rateSets.Current();
    if (head.BeginBlock())
        ProcessBypassed(in[0], out[0], n, replace, set.delaySamples);
    else
        ProcessActive(in[0], out[0], n, replace, set);
    requests.EndBlock();
}

void DS_DSPObject::ProcessBypassed(const float* in, float* out, int n, bool replace, int delay)
{
    int w = writeIndex;
    for (int s = 0; s < n; ++s) {
        const double x = static_cast<double>(FiniteOrZero(in[s])) + random.RandCentred() * kDitherScale;
        delayLine[w] = x;
        const int p = w - delay < 0 ? w - delay + kRingSize : w - delay;
        w = w + 1 == kRingSize ? 0 : w + 1;
        const double d = delayLine[p];
        out[s] = replace ? static_cast<float>(d) : static_cast<float>(static_cast<double>(out[s]) + d);
    }
    writeIndex = w;
}

void DS_DSPObject::ProcessActive(const float* in, float* out, int n, bool replace, const RateSet& set)
{
    tableHandover.Take();
    const GainTables& t = tableHandover.Current();
    const EnvelopeWeights weights(set.attack, set.release);
    const int delay = set.delaySamples;
    // Local copies that the ring's stores cannot alias, so that the loop keeps them in registers.
    biQuad_Filter sideChain = *sideChainFilter;
    RandomStream dither = random;
    double env = envelope;
    int i = tableIndex;
    int w = writeIndex;
    double blockIn = 0.0;
    double blockOut = 0.0;

    for (int s = 0; s < n; ++s) {
        // Dither.
        const double x = static_cast<double>(FiniteOrZero(in[s])) + dither.RandCentred() * kDitherScale;
        // Side chain.
        const double h = std::fabs(sideChain.Process(x));
        // Envelope; a level that holds counts as falling.
        env = FollowEnvelope(env, h, weights);
        // At most one table step. The bounds hold for any envelope, also one that nonsensical
        // (negative) times have driven below 0.
        if (env > t.levelTable[i - 1]) {
            if (i > 1)
                --i;
        } else if (env < t.levelTable[i]) {
            if (i < kTableEntries - 1)
                ++i;
        }
        // Gain, the weight held within the segment (a NaN weight counts as 0).
        double e = (env - t.levelTable[i - 1]) / (t.levelTable[i] - t.levelTable[i - 1]);
        e = e > 0.0 ? (e < 1.0 ? e : 1.0) : 0.0;
        const double g = (1.0 - e) * t.gainTable[i - 1] + e * t.gainTable[i];
        // Look-ahead: the slot is written before it is read, so a delay of 0 plays x itself.
        delayLine[w] = x;
        const int p = w - delay < 0 ? w - delay + kRingSize : w - delay;
        w = w + 1 == kRingSize ? 0 : w + 1;
        const double d = delayLine[p];
        // Gain and limit.
        const double y = Limit(g * d);
        // Peaks of the block, published below.
        blockIn = std::max(blockIn, std::fabs(d));
        blockOut = std::max(blockOut, std::fabs(y));
        // Output.
        out[s] = replace ? static_cast<float>(y) : static_cast<float>(static_cast<double>(out[s]) + y);
    }
    *sideChainFilter = sideChain;
    random = dither;
    envelope = env;
    tableIndex = i;
    writeIndex = w;
    head.PublishBlock(blockIn, blockOut);
}

} // namespace lispa
