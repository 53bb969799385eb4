#pragma once

// Dot products for the long filters and the autocorrelation of the voice engine. Their
// summation order is free, so they keep eight partial sums side by side, which the compiler
// holds in vector registers; the results differ from the plain left-to-right sum only by
// rounding.

// The sum of a[j] x b[j] for j < n.
inline double DotProduct(const double* a, const double* b, int n)
{
    double s[8] = {};
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int lane = 0; lane < 8; ++lane)
            s[lane] += a[j + lane] * b[j + lane];
    for (int lane = 0; j < n; ++j, ++lane)
        s[lane] += a[j] * b[j];
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// The sum of a[j] x newest[-j] for j < n: a predictor applied to a history that runs backwards
// from its newest sample.
inline double DotProductBackwards(const double* a, const double* newest, int n)
{
    double s[8] = {};
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int lane = 0; lane < 8; ++lane)
            s[lane] += a[j + lane] * newest[-(j + lane)];
    for (int lane = 0; j < n; ++j, ++lane)
        s[lane] += a[j] * newest[-j];
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// The predictor sum over a ring of ringSize entries: a[j] x ring[newest - j] for j < n, the
// index wrapping from 0 to ringSize - 1. n must not exceed ringSize.
inline double RingPrediction(const double* ring, int ringSize, int newest, const double* a, int n)
{
    if (newest + 1 >= n)
        return DotProductBackwards(a, ring + newest, n);
    const int head = newest + 1;
    return DotProductBackwards(a, ring + newest, head)
         + DotProductBackwards(a + head, ring + ringSize - 1, n - head);
}
