#include "toolkit/dsp/peak_bypass_head.h"

#include <algorithm>

void PeakAndBypassHead::SetBypass(bool on)
{
    const unsigned count = switches.load(std::memory_order_relaxed) & ~kBypassed;
    switches.store((count + kSwitch) | (on ? kBypassed : 0u), std::memory_order_release);
}

void PeakAndBypassHead::ReadPeaks(double* in, double* out)
{
    double i = 0.0;
    double o = 0.0;
    // The peaks first, the switch after: a switch whose first block published in between is then
    // the one found, and its peaks are shown; taken the other way round, they were consumed under
    // the switch before and dropped. Peaks of an older switch than the one found never count, nor
    // any while bypassed.
    peaks.Take();
    const Peaks& p = peaks.Current();
    const unsigned now = switches.load(std::memory_order_acquire);
    if ((now & kBypassed) == 0 && p.measuredUnder == now) {
        i = p.in;
        o = p.out;
    }
    *in = i;
    *out = o;
}

void PeakAndBypassHead::PublishBlock(double blockIn, double blockOut)
{
    // Peaks from before a switch that no read took are dropped, not raised.
    peaks.PublishMerged({blockIn, blockOut, blockSwitch}, [](const Peaks& last, const Peaks& block) {
        if (last.measuredUnder != block.measuredUnder)
            return block;
        return Peaks{std::max(last.in, block.in), std::max(last.out, block.out), block.measuredUnder};
    });
}
