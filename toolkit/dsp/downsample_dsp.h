#pragma once

#include <atomic>

#include "toolkit/dsp/engine_requests.h"
#include "toolkit/dsp/random.h"

// Rate adapter and block driver, the base of the voice engines.
// Up to 50000 Hz the engine runs at the host rate; above, the block is low-pass filtered and
// decimated by 2 (above 100000 Hz by 4), the engine runs at the reduced rate, and its output is
// zero-stuffed, filtered back and limited as the engine limited it. Both cascades are
// twelfth-order elliptic low-passes in six sections with b0 = b2 = a0 = 1. Channel c filters in
// work buffers c and 2 + c.
//
// Threads: Process runs on the audio thread, the set-up calls before audio starts; a reset or a
// rate change may arrive from the user-interface thread at any time and is carried out by
// whichever thread holds the engine (EngineRequests), never under a running block.
class Downsample_DSP {
public:
    Downsample_DSP();
    virtual ~Downsample_DSP();
    Downsample_DSP(const Downsample_DSP&) = delete;
    Downsample_DSP& operator=(const Downsample_DSP&) = delete;

    // User-interface thread: asks for the host's reset, which Reset carries out as soon as no
    // block is running (at once when no audio runs).
    void RequestReset();
    // User-interface thread, on every rate the host announces: throws the int 0 for a rate the
    // engine cannot run at (PrepareInternalSampleRate), then asks for it. Carrying it out chooses
    // the factor and its cascade and calls SetInternalSampleRate; the cascade states and the
    // phase stay (the engine decides whether to reset).
    void SetSampleRate(double rate)
    {
        SetSampleRate(rate, [](double) {});
    }
    // The same, with designSets(internal rate) in between: the owner hands over what it designs
    // for the rate (a process's glottal filters) before the rate is asked for, so that the block
    // that carries the rate out finds them. A throw from it leaves the rate unasked.
    template <class DesignSets>
    void SetSampleRate(double rate, DesignSets&& designSets)
    {
        const double internalRate = InternalRateFor(rate);
        PrepareInternalSampleRate(internalRate);
        designSets(internalRate);
        AskForRate(rate);
    }
    // Set-up: sizes the work buffers (they never shrink) and tells the engine its internal block size.
    void SetBlockSize(int n);
    // Set-up and the start of an offline render (on its thread): on = two channels.
    void SetStereoInput(bool on) { stereoInput = on; }
    void SetStereoOutput(bool on) { stereoOutput = on; }
    // Audio thread, once per chunk: in and out hold one or two channel pointers (by the stereo
    // flags). Carries out pending requests first. Passes audio through unchanged before a rate
    // is set, for empty blocks and for blocks over the capacity; with mono input both outputs
    // then copy the one input channel. A non-finite input sample reaches the engine as 0.
    void Process(float** in, float** out, int n) noexcept;

    // The factor a host rate gives: 1 up to 50000 Hz, 2 up to 100000 Hz, 4 above.
    static int FactorFor(double hostRate);
    static double InternalRateFor(double hostRate) { return hostRate / FactorFor(hostRate); }
    // The delay, in host samples, that the two cascades add at a factor, as a voice meets it.
    // Their group delay rises with frequency (7.47 samples at 100 Hz, 7.65 at 3 kHz, 8.7 at 8 kHz
    // at 96000 Hz; 17.6, 18.3 and 20.2 at 192000 Hz), and a misalignment costs more the higher
    // the frequency, so a recorded voice lines up best at 8 and 19 (the error at 7 and 18 is
    // 2 to 12 dB larger). Engines add it to the latency they report.
    static int CascadeDelay(int factor) { return factor == 4 ? 19 : factor == 2 ? 8 : 0; }

    // Any thread: the host rate of the last SetSampleRate (0 before the first) and its factor.
    double GetHostRate() const { return requestedHostRate.load(std::memory_order_relaxed); }
    int GetFactor() const { return FactorFor(GetHostRate()); }
    // Audio thread.
    int GetPhase() const { return phase; }

protected:
    static constexpr int kSections = 6;
    // The engines' output limit.
    static constexpr double kOutputLimit = 0.99999;
    // Request bits of the adapter; engines number theirs from kFirstEngineRequest.
    static constexpr unsigned kResetRequest = 1u;
    static constexpr unsigned kRateRequest = 2u;
    static constexpr unsigned kFirstEngineRequest = 4u;

    // Carried out by whichever thread holds the engine (see EngineRequests): clears the cascade
    // states (factor above 1) and the phase; engines extend it.
    virtual void Reset();
    // Carried out like Reset, for a rate PrepareInternalSampleRate accepted: must not throw.
    virtual void SetInternalSampleRate(double rate) = 0;
    // User-interface thread, before a rate is asked for: throws the int 0 for an internal rate the
    // engine cannot run at, and hands over what can only be designed on this side.
    virtual void PrepareInternalSampleRate(double rate);
    // Set-up: the engine's largest block at the internal rate.
    virtual void SetInternalBlockSize(int n) = 0;
    // Audio thread: the engine's block operation at the internal rate. Reads the inputs the
    // stereo-input flag declares and writes the outputs the stereo-output flag declares.
    virtual void ProcessSamples(float** in, float** out, int n) noexcept = 0;
    // Audio thread, for a block that finds the engine held by the user-interface thread (and for
    // one whose sets were not made for its rate, TakeRateSets): may touch nothing that a request
    // rewrites. Passes the input through by default.
    virtual void ProcessWhileBusy(float** in, float** out, int n) noexcept;
    // Audio thread, after ProcessSamples at a factor above 1: whether the engine limited the
    // block's output to +-kOutputLimit. The interpolation overshoots that limit (a full-scale
    // square by some 3.5 dB), so the adapter limits such a block again at the host rate. Engines
    // whose bypass passes the input unlimited answer false for a block they passed whole.
    virtual bool LimitedBlockOutput() const noexcept;
    // Audio thread, at the start of every block the engine holds, after the requests: takes the
    // sets made for the rate the engine runs at (RateHandover) that arrived since the last block,
    // and answers whether every set the engine runs with was made for that rate. Where one was not
    // (two later rates' sets overtook it, or it comes only after the rate) the block is left to
    // ProcessWhileBusy, and so are the next until the sets of their rate are there. Answers true
    // by default.
    virtual bool TakeRateSets() noexcept;
    // Audio thread, at the start of every block the engine holds: an engine that passes this block
    // at the host rate itself, around the cascades, writes every output and answers true; the
    // cascades and the phase then stand still. For a pass that must stay in time with the input
    // where no reported latency covers the cascades' delay (the bypass of an engine that reports
    // none). Answers false by default.
    virtual bool ProcessAtHostRate(float** in, float** out, int n) noexcept;
    // Carries out pending request bits (the adapter's: rate first, then reset); engines that post
    // requests of their own extend it.
    virtual void CarryOut(unsigned requests);
    // User-interface thread: posts engine requests (bits from kFirstEngineRequest).
    void PostRequest(unsigned bits);
    EngineRequests& Requests() { return requests; }

    int capacity = 0;
    float* work[4] = {nullptr, nullptr, nullptr, nullptr};
    double hostRate = 0.0;
    int factor = 1;
    int phase = 0;
    bool stereoInput = false;
    bool stereoOutput = false;
    double coefficients[kSections][6] = {}; // b0, b1, b2, a0, a1, a2
    int sectionCount = 0;
    double gain = 0.0;
    // [cascade: 0 decimation, 1 interpolation][y1, y2, x1, x2][channel][section]
    double state[2][4][2][kSections] = {};
    // The engine's own rand(): its dither, noise and random movement at the internal rate.
    RandomStream random;

private:
    enum Cascade : int { kDecimation = 0, kInterpolation = 1 };

    void AskForRate(double rate);
    void ApplySampleRate(double rate);
    void ProcessHeld(float** in, float** out, int n);
    void PassThrough(float** in, float** out, int n) const;
    // Runs the six sections over n samples, ping-ponging between the two buffers of the channel;
    // the result ends in `first` again.
    void RunCascade(Cascade cascade, int channel, float* first, float* second, int n);
    int Decimate(const float* filtered, float* decimated, int n, int startPhase) const;
    void ZeroStuff(const float* engineOutput, float* stuffed, int n, int startPhase) const;

    EngineRequests requests;
    std::atomic<double> requestedHostRate{0.0};
    // The dither before the decimation draws per host sample: from the engine's stream it would
    // interleave with the engine's draws block by block, and the host's block size would steer
    // the engine's randomness.
    RandomStream dither;
};
