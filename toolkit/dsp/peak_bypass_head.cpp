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
}

void PeakAndBypassHead::PublishBlock(double blockIn, double blockOut)
{
    if (peaksZeroed.exchange(false, std::memory_order_acq_rel)) {
        peaks.Publish({blockIn, blockOut});
        return;
    }
    peaks.PublishMerged({blockIn, blockOut}, [](const Peaks& last, const Peaks& block) {
        return Peaks{std::max(last.in, block.in), std::max(last.out, block.out)};
    });
}
