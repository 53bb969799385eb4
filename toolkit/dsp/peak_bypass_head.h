#pragma once

// The peak-and-bypass head that the de-essing engine (lispa::DS_DSPObject) and the enhancer engine
// (korde::MX_DSPObject) both begin with: the input and output peaks their meters read, with
// their restart, and the bypass flag.
// The two engines share no base class: each holds a head as its first field.
//
// Peaks are magnitudes (linear, full scale 1.0) of the samples the engine measured since the
// last restart. The audio thread publishes them once per processed block, and a read restarts
// them: a block whose predecessor's peaks the reader has taken publishes its own peaks, any other
// block raises the published ones to its own where larger. Taking and restarting are one
// exchange (Handover::PublishMerged), so every published peak reaches a read: a block published
// just after a read is merged into what the next read takes. A read followed by one processed
// sample gives that sample's magnitudes alone, and two reads with no processing between give the
// same values. A pair is always read as the audio thread published it, never one peak from one
// block and one from the next, and neither side waits for the other.
//
// Threads: SetBypass and ReadPeaks on the user-interface thread; IsBypassed and PublishBlock on
// the audio thread. ReadPeaks may also come from the offline render's thread, never while another
// read runs (the platform library's meter list lets one read in at a time).

#include <atomic>

#include "toolkit/dsp/handover.h"

class PeakAndBypassHead {
public:
    // User-interface thread: zeroes both peaks and stores the flag. The zero is what a reader
    // sees from now on; the audio thread restarts the peaks from its next processed block.
    void SetBypass(bool on);
    // User-interface thread: copies both peaks; the next processed block restarts them.
    void ReadPeaks(double* in, double* out);

    // Audio thread, once per block: the engine only delays (DS) or passes (MX) the signal and
    // measures nothing.
    bool IsBypassed() const { return bypass.load(std::memory_order_relaxed); }
    // Audio thread, after a block processed without bypass: the block's largest input and output
    // magnitudes.
    void PublishBlock(double blockIn, double blockOut);

private:
    struct Peaks {
        double in = 0.0;
        double out = 0.0;
    };

    // From the audio thread to the user-interface thread; what the reader took is restarted.
    Handover<Peaks> peaks;
    std::atomic<bool> bypass{false};
    // Set by SetBypass: the peaks read 0 until a processed block restarts them.
    std::atomic<bool> peaksZeroed{false};
};
