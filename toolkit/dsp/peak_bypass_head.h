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
// Every SetBypass is a switch: the peaks read 0 from then on until a block that began after it
// publishes, and what blocks that began before it measured never reaches a read. Each block
// publishes its peaks with the switch it began under, and a read shows only those of the switch
// it finds.
//
// Threads: SetBypass on one thread at a time (the user-interface thread, or the host's automation
// while the interface reads the meters), ReadPeaks on one thread at a time (the user-interface
// thread, or the offline render's: the platform library's meter list lets one read in at a time);
// BeginBlock and PublishBlock on the audio thread.

#include <atomic>

#include "toolkit/dsp/handover.h"

class PeakAndBypassHead {
public:
    // User-interface thread: zeroes both peaks and stores the flag. The zero is what a reader
    // sees from now on; the peaks restart from the first block that begins after it.
    void SetBypass(bool on);
    // User-interface thread: copies both peaks; the next processed block restarts them.
    void ReadPeaks(double* in, double* out);

    // Audio thread, at the start of every block: whether it is bypassed (the engine then only
    // delays (DS) or passes (MX) the signal and measures nothing). The block's peaks belong to the
    // switch read here.
    bool BeginBlock()
    {
        blockSwitch = switches.load(std::memory_order_acquire);
        return (blockSwitch & kBypassed) != 0;
    }
    // Audio thread, after a block processed without bypass: the block's largest input and output
    // magnitudes.
    void PublishBlock(double blockIn, double blockOut);

private:
    // In `switches`: the flag, below the count of SetBypass calls.
    static constexpr unsigned kBypassed = 1;
    static constexpr unsigned kSwitch = 2;

    struct Peaks {
        double in = 0.0;
        double out = 0.0;
        // `switches` as the block that measured them began.
        unsigned measuredUnder = 0;
    };

    // From the audio thread to the user-interface thread; what the reader took is restarted.
    Handover<Peaks> peaks;
    // Written by SetBypass alone.
    std::atomic<unsigned> switches{0};
    // Audio thread: `switches` at the start of the running block.
    unsigned blockSwitch = 0;
};
