#include "toolkit/dsp/peak_bypass_head.h"

#include <algorithm>

void PeakAndBypassHead::SetBypass(bool on)
{
    // Zeroed before the flag changes, so that a reader never sees a peak from before the switch.
    peaksZeroed.store(true, std::memory_order_release);
    bypass.store(on, std::memory_order_release);
}

void PeakAndBypassHead::ReadPeaks(double* in, double* out)
{
    double i = 0.0;
    double o = 0.0;
    // While bypassed nothing is measured, and a block that was still running when the bypass
    // came on may have published after the zero: the peaks read 0 all the same.
    if (!peaksZeroed.load(std::memory_order_acquire) && !bypass.load(std::memory_order_acquire)) {
        peaks.Take();
        i = peaks.Current().in;
        o = peaks.Current().out;
    }
    *in = i;
    *out = o;
    resetPeaks.store(true, std::memory_order_release);
}

void PeakAndBypassHead::PublishBlock(double blockIn, double blockOut)
{
    // Both flags are taken even when the first is set, so neither outlives this restart.
    const bool zeroed = peaksZeroed.exchange(false, std::memory_order_acq_rel);
    const bool restart = resetPeaks.exchange(false, std::memory_order_acq_rel);
    if (!(zeroed || restart)) {
        blockIn = std::max(blockIn, peaks.Published().in);
        blockOut = std::max(blockOut, peaks.Published().out);
    }
    peaks.Publish({blockIn, blockOut});
}
