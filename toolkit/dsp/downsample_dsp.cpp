#include "toolkit/dsp/downsample_dsp.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "toolkit/dsp/check.h"
#include "toolkit/dsp/finite_input.h"

namespace {

// One twelfth-order elliptic low-pass in six sections whose zeros lie on the unit circle, so that
// b0 = b2 = a0 = 1 and only b1, a1, a2 differ. The gain sets the passband peak to unity.
struct CascadeDesign {
    double gain;
    struct Section {
        double b1, a1, a2;
    } sections[6];
};

// Host rate above 100000 Hz: passband 0 to -0.096 dB up to 0.1134 of the host rate,
// at least 90.7 dB down from one eighth of it.
constexpr CascadeDesign kFactor4Design = {
    0.0002122827195,
    {{-1.410804747, -1.49736541, 0.9856205258},
     {-1.379147097, -1.492263232, 0.9509358736},
     {-1.292268992, -1.499809951, 0.897414746},
     {-1.07144329, -1.519001234, 0.814859921},
     {-0.442924856, -1.545983295, 0.7105914205},
     {1.320099097, -1.567670635, 0.6291846373}},
};

// Host rate above 50000 Hz up to 100000 Hz: passband 0 to -0.0117 dB up to 0.2268 of the host
// rate, at least 90.8 dB down from one quarter of it.
constexpr CascadeDesign kFactor2Design = {
    0.003149371217,
    {{0.00822668406, -0.251343453, 0.9660374715},
     {0.079700426, -0.2883883958, 0.8875409393},
     {0.2550741758, -0.3777721558, 0.7731012213},
     {0.6057944156, -0.5287450823, 0.6033529891},
     {1.209601614, -0.7234794681, 0.3924426748},
     {1.877885814, -0.8773823336, 0.2276199937}},
};

// Size of the dither added before the decimation filters, so that silence never runs the
// recursions into denormals.
constexpr double kDitherScale = 1e-16;

// The cascades keep each section's output in a float, and their sections gain up to a few
// thousand times before the final gain: beyond this an input's intermediate values could leave
// the float range and lodge an infinity in the state. No audio comes near it.
constexpr float kLargestCascadeInput = 1e30f;

float CascadeInput(float x)
{
    return std::clamp(FiniteOrZero(x), -kLargestCascadeInput, kLargestCascadeInput);
}

enum StateVariable : int { kY1 = 0, kY2 = 1, kX1 = 2, kX2 = 3 };

} // namespace

Downsample_DSP::Downsample_DSP() = default;

Downsample_DSP::~Downsample_DSP()
{
    for (float* buffer : work)
        delete[] buffer;
}

// Carried out for the host's reset, by the engine's Reset override.
void Downsample_DSP::Reset()
{
    if (factor > 1) {
        for (auto& cascade : state)
            for (auto& variable : cascade)
                for (auto& channel : variable)
                    for (int section = 0; section < sectionCount; ++section)
                        channel[section] = 0.0;
    }
    phase = 0;
}

void Downsample_DSP::RequestReset()
{
    requests.Post(kResetRequest, [this](unsigned bits) { CarryOut(bits); });
}

void Downsample_DSP::AskForRate(double rate)
{
    requestedHostRate.store(rate, std::memory_order_relaxed);
    requests.Post(kRateRequest, [this](unsigned bits) { CarryOut(bits); });
}

void Downsample_DSP::PostRequest(unsigned bits)
{
    requests.Post(bits, [this](unsigned pending) { CarryOut(pending); });
}

void Downsample_DSP::PrepareInternalSampleRate(double) {}

void Downsample_DSP::CarryOut(unsigned bits)
{
    if ((bits & kRateRequest) != 0)
        ApplySampleRate(requestedHostRate.load(std::memory_order_relaxed));
    if ((bits & kResetRequest) != 0)
        Reset();
}

int Downsample_DSP::FactorFor(double rate)
{
    return rate > 100000.0 ? 4 : rate > 50000.0 ? 2 : 1;
}

void Downsample_DSP::ApplySampleRate(double rate)
{
    hostRate = rate;
    // States the other factor's cascade left would ring through this one's sections (up to ten
    // times full scale): a new factor starts its cascades from rest.
    if (FactorFor(rate) != factor) {
        for (auto& cascade : state)
            for (auto& variable : cascade)
                for (auto& channel : variable)
                    for (double& section : channel)
                        section = 0.0;
    }
    factor = FactorFor(rate);
    sectionCount = 0;
    const CascadeDesign* design = factor == 4 ? &kFactor4Design : factor == 2 ? &kFactor2Design : nullptr;
    if (design != nullptr) {
        sectionCount = kSections;
        gain = design->gain;
        for (int s = 0; s < kSections; ++s) {
            const auto& section = design->sections[s];
            double* c = coefficients[s];
            c[0] = 1.0;
            c[1] = section.b1;
            c[2] = 1.0;
            c[3] = 1.0;
            c[4] = section.a1;
            c[5] = section.a2;
        }
    }
    SetInternalSampleRate(hostRate / factor);
}

// Called by: set-up (the process, once with 1024).
void Downsample_DSP::SetBlockSize(int n)
{
    if (capacity < n) {
        // Allocate all four before releasing the old ones, so a failed allocation leaves the
        // buffers and the capacity as they were.
        std::unique_ptr<float[]> fresh[4];
        for (auto& buffer : fresh)
            buffer = std::make_unique<float[]>(static_cast<std::size_t>(n));
        for (int b = 0; b < 4; ++b) {
            delete[] work[b];
            work[b] = fresh[b].release();
        }
        capacity = n;
    }
    SetInternalBlockSize((n + factor - 1) / factor);
}

// Called by: the audio thread (real-time or offline render), once per chunk of host samples.
void Downsample_DSP::Process(float** in, float** out, int n) noexcept
{
    if (!requests.BeginBlock([this](unsigned bits) { CarryOut(bits); })) {
        ProcessWhileBusy(in, out, n);
        return;
    }
    ProcessHeld(in, out, n);
    requests.EndBlock();
}

void Downsample_DSP::ProcessWhileBusy(float** in, float** out, int n) noexcept
{
    PassThrough(in, out, n);
}

bool Downsample_DSP::LimitedBlockOutput() const noexcept
{
    return true;
}

bool Downsample_DSP::ProcessAtHostRate(float**, float**, int) noexcept
{
    return false;
}

bool Downsample_DSP::TakeRateSets() noexcept
{
    return true;
}

void Downsample_DSP::ProcessHeld(float** in, float** out, int n)
{
    if (n <= 0 || capacity < n || hostRate == 0.0) {
        PassThrough(in, out, n);
        return;
    }
    if (!TakeRateSets()) {
        ProcessWhileBusy(in, out, n);
        return;
    }
    if (ProcessAtHostRate(in, out, n))
        return;
    const int inputs = stereoInput ? 2 : 1;
    const int outputs = stereoOutput ? 2 : 1;
    if (factor == 1) {
        // The engine reads the host's buffers unless one holds a non-finite sample; then it reads
        // a cleaned copy in the work buffers.
        float* cleaned[2] = {in[0], stereoInput ? in[1] : nullptr};
        float** engineIn = in;
        for (int c = 0; c < inputs; ++c) {
            if (AnyNonFinite(in[c], n)) {
                CopyFinite(in[c], work[c], n);
                cleaned[c] = work[c];
                engineIn = cleaned;
            }
        }
        ProcessSamples(engineIn, out, n);
        return;
    }

    // The phase stays below the factor unless the rate changed without a reset; reducing it keeps
    // the internal count equal to the number of positions with (phase + i) mod factor = 0.
    const int startPhase = phase % factor;
    // Channel c filters in work[c] and work[2 + c]; undeclared engine entries stay null.
    float* engineIn[2] = {nullptr, nullptr};
    float* engineOut[2] = {nullptr, nullptr};

    // The dither draws sample by sample, across the channels, so that its values do not depend on
    // where the blocks end.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < inputs; ++c)
            work[c][i] = static_cast<float>(static_cast<double>(CascadeInput(in[c][i]))
                                            + dither.RandCentred() * kDitherScale);
    int internalCount = 0;
    for (int c = 0; c < inputs; ++c) {
        float* first = work[c];
        RunCascade(kDecimation, c, first, work[2 + c], n);
        internalCount = Decimate(first, work[2 + c], n, startPhase);
        engineIn[c] = work[2 + c];
    }
    for (int c = 0; c < outputs; ++c)
        engineOut[c] = work[c];

    ProcessSamples(engineIn, engineOut, internalCount);

    // Samples within the limit keep their bits.
    const double ceiling = LimitedBlockOutput() ? kOutputLimit : std::numeric_limits<double>::infinity();
    for (int c = 0; c < outputs; ++c) {
        float* stuffed = work[2 + c];
        ZeroStuff(work[c], stuffed, n, startPhase);
        RunCascade(kInterpolation, c, stuffed, work[c], n);
        float* target = out[c];
        for (int i = 0; i < n; ++i)
            target[i] = static_cast<float>(std::clamp(static_cast<double>(stuffed[i]) * gain, -ceiling, ceiling));
    }

    phase = (startPhase + n) % factor;
}

void Downsample_DSP::PassThrough(float** in, float** out, int n) const
{
    if (n <= 0)
        return;
    const int outputs = stereoOutput ? 2 : 1;
    for (int c = 0; c < outputs; ++c) {
        // With mono input the caller declared only one input pointer: both outputs copy it.
        const float* source = stereoInput ? in[c] : in[0];
        if (AnyNonFinite(source, n))
            CopyFinite(source, out[c], n);
        else if (out[c] != source)
            std::memmove(out[c], source, static_cast<std::size_t>(n) * sizeof(float));
    }
}

void Downsample_DSP::RunCascade(Cascade cascade, int channel, float* first, float* second, int n)
{
    auto& s = state[cascade];
    for (int section = 0; section < kSections; ++section) {
        const float* source = section % 2 == 0 ? first : second;
        float* target = section % 2 == 0 ? second : first;
        const double b1 = coefficients[section][1];
        const double a1 = coefficients[section][4];
        const double a2 = coefficients[section][5];
        double y1 = s[kY1][channel][section];
        double y2 = s[kY2][channel][section];
        double x1 = s[kX1][channel][section];
        double x2 = s[kX2][channel][section];
        for (int i = 0; i < n; ++i) {
            const double x = static_cast<double>(source[i]);
            const double y = x + b1 * x1 + x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            target[i] = static_cast<float>(y);
        }
        s[kY1][channel][section] = y1;
        s[kY2][channel][section] = y2;
        s[kX1][channel][section] = x1;
        s[kX2][channel][section] = x2;
    }
}

int Downsample_DSP::Decimate(const float* filtered, float* decimated, int n, int startPhase) const
{
    int p = startPhase;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (p == 0)
            decimated[count++] = static_cast<float>(static_cast<double>(filtered[i]) * gain);
        if (++p == factor)
            p = 0;
    }
    return count;
}

void Downsample_DSP::ZeroStuff(const float* engineOutput, float* stuffed, int n, int startPhase) const
{
    // The k-th engine output lands where the k-th decimated input was taken; the factor restores
    // the level that the zeros take away.
    const float scale = static_cast<float>(factor);
    int p = startPhase;
    int next = 0;
    for (int i = 0; i < n; ++i) {
        stuffed[i] = p == 0 ? engineOutput[next++] * scale : 0.0f;
        if (++p == factor)
            p = 0;
    }
}
