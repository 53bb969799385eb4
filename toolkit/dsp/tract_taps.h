#pragma once

#include <algorithm>

#include "toolkit/dsp/voice_kernels.h"

// The tract filters of the resynthesis as the audio thread runs them: LARYNE's engine and BIV's
// timbre stage lay out, glide and run ahead their filters alike.
//
// Threads: the audio thread, and whoever carries out a reset.

// The coefficients a tract filter applies, laid out for a forward dot product over its ring: of
// m taps, tap i multiplies the sample m - i places back, so the newest sample's tap is last. m is
// the coefficient count rounded up to a multiple of 4 (at most Capacity); the taps in front of
// the coefficients are 0, so that the dot product has no odd tail. While a glide runs they hold
// the previous frame's coefficients, and each of its steps adds the glide steps laid out the same
// way (value for value the additions that step the frame itself); on landing they take the
// current frame's.
template <int Capacity>
struct TractTaps {
    static_assert(Capacity % 4 == 0, "the rounded count must stay within the taps and the rings' guards");

    double taps[Capacity] = {};
    double steps[Capacity] = {};
    int count = 0;

    // The n coefficients, and with them the glide's steps (null: no glide).
    void LayOut(const double* coefficients, const double* glideSteps, int n)
    {
        count = (n + 3) / 4 * 4;
        const int padding = count - n;
        std::fill_n(taps, padding, 0.0);
        Reverse(coefficients, taps + padding, n);
        std::fill_n(steps, padding, 0.0);
        if (glideSteps != nullptr)
            Reverse(glideSteps, steps + padding, n);
    }

    void StepGlide() { AddInPlace(taps, steps, count); }
};

// The inverse filter's outputs for the samples ahead, computed together while the measured tract
// stands still.
template <int Length>
struct InverseRun {
    double values[Length] = {};
    int count = 0;
    int next = 0;

    void Clear()
    {
        count = 0;
        next = 0;
    }
    bool Spent() const { return next == count; }
    double Next() { return values[next++]; }

    // The inverse filter over n samples (1 to Length) from index t of a ring of ringSize entries,
    // whose guard repeats the last tract.count entries before index 0 so that every window is
    // contiguous.
    template <int Capacity>
    void Fill(const TractTaps<Capacity>& tract, const double* ring, int ringSize, int t, int n)
    {
        const int m = tract.count;
        const int beforeWrap = std::min(n, ringSize - t);
        InverseFilterRun(tract.taps, m, ring + t - m, beforeWrap, values);
        if (n > beforeWrap)
            InverseFilterRun(tract.taps, m, ring - m, n - beforeWrap, values + beforeWrap);
        count = n;
        next = 0;
    }
};
