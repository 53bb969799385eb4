#pragma once

#include <atomic>

#include "toolkit/dsp/biquad_filter.h"

// A biquad design handed from the user-interface thread, where it is made (and where a design
// that cannot be made throws), to the audio thread, which loads it into its own filter and keeps
// the filter's state. A change count says when there is something new; a load that overlaps a
// second publication is simply loaded again at the next check.
class CoefficientHandover {
public:
    // User-interface thread: publishes the designed filter's coefficients.
    void Publish(const biQuad_Filter& designed)
    {
        b0.store(designed.b0, kRelaxed);
        b1.store(designed.b1, kRelaxed);
        b2.store(designed.b2, kRelaxed);
        a1.store(designed.a1, kRelaxed);
        a2.store(designed.a2, kRelaxed);
        changes.fetch_add(1, std::memory_order_release);
    }

    // Audio thread: loads the newest coefficients into `filter` when they changed since `taken`.
    void TakeInto(biQuad_Filter& filter, unsigned& taken) const
    {
        const unsigned now = changes.load(std::memory_order_acquire);
        if (now == taken)
            return;
        taken = now;
        filter.SetCoefficients(b0.load(kRelaxed), b1.load(kRelaxed), b2.load(kRelaxed), 1.0, a1.load(kRelaxed),
                               a2.load(kRelaxed));
    }

private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;

    std::atomic<double> b0{1.0}, b1{0.0}, b2{0.0}, a1{0.0}, a2{0.0};
    std::atomic<unsigned> changes{0};
};
