#pragma once

// De-essing engine of LISPA: a mono look-ahead gain computer at the host rate. A high-passed
// copy of the input (the side chain) drives an envelope follower with its own attack and release
// half-lives; the envelope is looked up in a 90-entry table of gains for the levels 0 dB down to
// -89 dB (the last entry stands for silence), and the gain applied to the input delayed by the
// look-ahead, so that it is already down when a sibilant reaches the output.
//
// Units: times in ms, frequencies and the rate in Hz, levels in dB relative to full scale 1.0,
// the compression angle in degrees (45 is 1:1, 0 holds everything above the threshold at it).
// An envelope weight for t ms is 0.5^(1 / (t * rate / 1000)): what an old value keeps after one
// sample, so that it halves in t ms. Table index i names the segment between entries i - 1 and
// i. The look-ahead is 20 ms truncated to samples and at most 1999 (the ring has 2000 slots);
// it is also the latency the plug-in reports, bypassed or not.
//
// Two deliberate departures from the plain formulas: the gain's interpolation weight stays
// within 0 to 1, so a fast-moving envelope gives a gain between the segment's two table entries
// instead of an extrapolated one (which could fall below 0 and flip the polarity) while the index
// still moves one entry per sample; and a rate that cannot be designed changes nothing.
//
// Threads: Process runs on the audio thread. Every setter, Reset, ReadPeaks and GetDelaySamples
// run on the user-interface thread. The setters compute finished values there and hand them
// over whole on hand-overs (handover.h): the envelope weights, the side-chain design and the
// look-ahead as one set, since a rate change renews all three, and the gain tables; the audio
// thread takes them at the start of its next block.
// Reset is a request carried out by whichever thread holds the engine (EngineRequests); a block
// that finds it held outputs silence. The peaks cross back on the head's hand-over.

#include <memory>

#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/engine_requests.h"
#include "toolkit/dsp/handover.h"
#include "toolkit/dsp/peak_bypass_head.h"
#include "toolkit/dsp/random.h"

namespace lispa {

struct GainTables {
    static constexpr int kEntries = 90;
    // Input level of entry k, linear: falls strictly from 1.0 (0 dB) to 0.0.
    double levelTable[kEntries];
    // Gain for the input level of entry k, linear, within (0, 1].
    double gainTable[kEntries];
};

class DS_DSPObject {
public:
    static constexpr int kRingSize = 2000;
    static constexpr int kLongestDelay = kRingSize - 1;
    static constexpr int kTableEntries = GainTables::kEntries;
    static constexpr double kHighPassQ = 0.707;

    // What a rate change renews, crossing as one set: a block runs all of it from one rate.
    struct RateSet {
        double attack = 0.0;  // envelope weight while the side-chain level rises
        double release = 0.0; // while it falls or holds
        BiquadCoefficients sideChain;
        int delaySamples = 0; // the look-ahead
    };

    DS_DSPObject();
    virtual ~DS_DSPObject();
    DS_DSPObject(const DS_DSPObject&) = delete;
    DS_DSPObject& operator=(const DS_DSPObject&) = delete;

    // User-interface thread: the rate, both weights, the side-chain design and the look-ahead.
    // Throws the int 0, changing nothing, for a rate that is not positive or at which the
    // high-pass cannot be designed. The ring, the envelope and the table index are kept.
    void SetSampleRate(double rate);
    // User-interface thread: rebuild the gain tables.
    void SetThreshold(double dB);
    void SetSlopeAngle(double degrees);
    // User-interface thread: stores the frequency, then designs the side chain, which throws the
    // int 0 outside the open range from 0 to half the rate and keeps its previous design.
    void SetHighPassFrequency(double hz);
    // User-interface thread: half-lives of the envelope.
    void SetAttack(double ms);
    void SetRelease(double ms);
    // User-interface thread: head operations (peak_bypass_head.h).
    void SetBypass(bool on) { head.SetBypass(on); }
    void ReadPeaks(double* in, double* out) { head.ReadPeaks(in, out); }
    // User-interface thread: the look-ahead in samples, which is the latency.
    int GetDelaySamples() const { return rateSets.Published().delaySamples; }
    // User-interface thread: clears the envelope, the table index, the side-chain state and the
    // ring; keeps the ring position, the peaks, the bypass and every parameter.
    void Reset();

    // Audio thread: n samples of the first channel, written to (replace) or added to the first
    // output buffer; other channels are not touched. A non-finite input sample reads as 0.
    void Process(float** in, float** out, int n, bool replace) noexcept;

    // User-interface thread: the values as last set.
    double GetSampleRate() const { return sampleRate; }
    double GetAttackCoefficient() const { return rateSets.Published().attack; }
    double GetReleaseCoefficient() const { return rateSets.Published().release; }
    const GainTables& GetGainTables() const { return tableHandover.Published(); }
    const biQuad_Filter& GetSideChainDesign() const { return designer; }
    // Audio thread (tests between blocks): the running state, and the set the last block ran.
    double GetEnvelope() const { return envelope; }
    int GetTableIndex() const { return tableIndex; }
    const RateSet& GetBlockRateSet() const { return rateSets.Current(); }

private:
    static constexpr unsigned kResetRequest = 1u;

    static GainTables BuildGainTables(double threshold, double angle);
    // The look-ahead of 20 ms at `rate`, truncated, at most kLongestDelay.
    int LookAhead(double rate) const;
    // User-interface thread: builds the tables from the threshold and angle and publishes them.
    void RebuildGainTables();
    void CarryOut(unsigned requests);
    void ClearRunningState();
    void ProcessBypassed(const float* in, float* out, int n, bool replace, int delay);
    void ProcessActive(const float* in, float* out, int n, bool replace, const RateSet& set);

    // The peak-and-bypass head comes first, as in the enhancer engine.
    PeakAndBypassHead head;
    // User-interface thread's values.
    double sampleRate = 44100.0;
    double releaseMs = 20.0;
    double attackMs = 2.0;
    double thresholdDb = 0.0;
    double slopeAngle = 45.0;
    // Audio thread: the side-chain envelope, linear.
    double envelope = 0.0;
    double highPassHz = 5000.0;
    // Audio thread: the side chain, loaded from the designs the user-interface thread hands over.
    std::unique_ptr<biQuad_Filter> sideChainFilter;
    // Audio thread: ring of dithered input samples; writeIndex is the next slot written.
    double delayLine[kRingSize] = {};
    int writeIndex = 0;
    double lookAheadMs = 20.0;
    // Audio thread: the current segment, 1 to 89.
    int tableIndex = kTableEntries - 1;

    biQuad_Filter designer; // user-interface thread's design of the side chain
    // From the user-interface thread to the audio thread, whole.
    Handover<RateSet> rateSets;
    Handover<GainTables> tableHandover;
    EngineRequests requests;
    RandomStream random; // audio thread: the dither
};

} // namespace lispa
