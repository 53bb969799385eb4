#pragma once

// The long inner loops of the voice engine, vectorised: four lanes side by side, with a copy
// for processors with AVX2 chosen when the module loads. The lanes are fixed by the code, not
// by the vector width, so both copies give the same results. The dot products sum in an order
// of their own, which differs from the plain left-to-right sum only by rounding; the lag sums
// do per lag exactly what the plain loop does.

// The sum of a[j] x b[j] for j < n.
double DotProduct(const double* a, const double* b, int n);

// The sum of a[j] x newest[-j] for j < n: a predictor applied to a history that runs backwards
// from its newest sample.
double DotProductBackwards(const double* a, const double* newest, int n);

// target[j] += steps[j] for j < n.
void AddInPlace(double* target, const double* steps, int n);

// The predictor sum over a ring of ringSize entries: a[j] x ring[newest - j] for j < n, the
// index wrapping from 0 to ringSize - 1. n must not exceed ringSize.
double RingPrediction(const double* ring, int ringSize, int newest, const double* a, int n);

// Slides the sums of `lags` consecutive lags (a multiple of 4) by the newest sample now[0]: for
// lag L = base + k, energy[k] += now[0]^2 - now[-2L]^2 and
// correlation[k] += now[0] now[-L] - now[-L] now[-2L]. Reads now[-2 (base + lags - 1)] to now[0].
void SlideLagSums(double* energy, double* correlation, const double* now, int base, int lags);

// The lowest index k < lags (a multiple of 4) at which 0.5 x energy[k] - correlation[k] is
// smallest; 0 when no value is a number.
int FirstSmallestDifference(const double* energy, const double* correlation, int lags);
