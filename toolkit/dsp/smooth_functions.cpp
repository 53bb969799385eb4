/*
 * Keeps a ring of the last `frames` vectors and a running sum of them, so each Average call adds
 * one vector and returns the ring's mean in place; a restart or a length change clears the sum and
 * the count.
 */
#include "toolkit/dsp/smooth_functions.h"

#include <algorithm>

#include "toolkit/dsp/check.h"

smooth_functions::smooth_functions(int frames_, int capacity_)
    : frames(frames_),
      capacity(capacity_),
      sum(std::make_unique<double[]>(static_cast<std::size_t>(capacity_))),
      ring(std::make_unique<std::unique_ptr<double[]>[]>(static_cast<std::size_t>(frames_)))
{
    for (int f = 0; f < frames; ++f)
        ring[f] = std::make_unique<double[]>(static_cast<std::size_t>(capacity));
}

smooth_functions::~smooth_functions() = default;

void smooth_functions::Average(double* v, int n)
{
    CheckOrThrow(n <= capacity);
    // A new length starts over, since the old sums cover other positions; with frames 4, the first
    // call after it divides by a count of 1, and the fourth and later ones by 4.
    if (restart || n != length) {
        position = 0;
        count = 0;
        length = n;
        restart = false;
        std::fill_n(sum.get(), std::max(n, 0), 0.0);
    }

    double* slot = ring[position].get();
    // Once the ring is full, the slot about to be overwritten holds the oldest vector, so it
    // leaves the sum before the new one enters.
    if (count == frames) {
        for (int j = 0; j < n; ++j)
            sum[j] -= slot[j];
    }
    for (int j = 0; j < n; ++j) {
        slot[j] = v[j];
        sum[j] += v[j];
    }
    if (count < frames)
        ++count;

    // The running sum is cleared only at a restart, never recomputed from the ring.
    const double scale = 1.0 / count;
    for (int j = 0; j < n; ++j)
        v[j] = scale * sum[j];
    if (++position == frames)
        position = 0;
}
