#pragma once

// The long inner loops of the voice engines, vectorised: four lanes side by side, with a copy
// for processors with AVX2 chosen when the module loads. The lanes are fixed by the code, not
// by the vector width, so both copies give the same results. The tract filters' sums and the
// tracker's direct lag sums (DotProduct) go in orders of their own, which differ from the plain
// left-to-right sum only by rounding; everything else does per lane exactly what the plain loop
// does.

// r[k] = the sum of frame[i] x frame[i + k] over i < n, for every lag k < lags, each summed in
// the plain order (i from 0 up): the lags lie side by side in the lanes, so every lane is a plain
// sum of its own. Reads frame[0] to frame[n + lags - 2].
void Autocorrelation(const double* frame, int n, double* r, int lags);

// The voiced analysis frame, newest first, as the plain loop makes it: for i < n, with c the ring
// index (p - i) modulo size and h = held[c]: frame[i] = 0.5 (pre[c] + pre[u]), u the ring index
// floor(c - h + 0.5) modulo size (the sample one local period earlier), where h is not 0, and
// pre[c] where it is. The windows pre[p - i] and held[p - i] (i < n) must be contiguous, and
// every held value 0 or a period between 0 and size.
void AverageOverTwoPeriods(const double* pre, const double* held, int p, int size, double* frame, int n);

// The same sum for n a multiple of 4, with less set-up: the tract filters' taps are padded to
// fours. Its own summation order, again within rounding of the plain sum.
double DotProductOfFours(const double* a, const double* b, int n);

// The inverse filter over `count` consecutive samples with one set of taps (m of them, a
// multiple of 4): out[s] = window[m + s] - the sum over i < m of taps[i] x window[s + i].
// Each sum adds its taps four lanes at a time, quad after quad, then the lanes: an order of its
// own, within rounding of the plain sum, and the same for every count. Sixteen samples share
// each load of the taps, and the window's quads serve four samples each.
void InverseFilterRun(const double* taps, int m, const double* window, int count, double* out);

// The sum of a[i] x b[i] over i < n, any n: four lanes, then the lanes and the last few
// products, an order of its own within rounding of the plain sum.
double DotProduct(const double* a, const double* b, int n);

// The scans of the period acquisition, each the plain loop's answer: the first index i from
// `from` below `to` at which C[i] + t x E[i] < 0 (FirstNegative) or C[i] + t x E[i] > 0
// (FirstPositive), or `to` where there is none. Every value is computed as the plain loop does.
int FirstNegative(const double* C, const double* E, double t, int from, int to);
int FirstPositive(const double* C, const double* E, double t, int from, int to);
// The first index m from `from` (at least 1) below `to` at which d(m) = 0.5 x E[m] - C[m] is not
// at most d(m - 1) (a value that is not a number included), or `to` where there is none.
int FirstRise(const double* E, const double* C, int from, int to);

// The pitch acquisition's search over its lag sums E and C (lags below `limit`), from `cursor`:
// the first anticorrelated lag (C + t E < 0 with t the anticorrelation threshold), then the
// first lag past it that correlates again (C + (dip threshold - 0.5) E > 0), then the lowest
// point of d(k) = E/2 - C after that, refined by a parabola through its neighbours. On success
// `dip` is that lag and `estimate` the period in samples of a signal `decimation` times faster,
// rounded; `cursor` moves past whatever was examined, as the search left it.
bool FindFirstDip(const double* E, const double* C, int limit, double anticorrelationThreshold,
                  double dipCoefficient, int decimation, int lags, int& cursor, int& dip, int& estimate);

// target[j] += steps[j] for j < n, n a multiple of 4: one step of a coefficient glide.
void AddInPlace(double* target, const double* steps, int n);

// reversed[n - 1 - j] = from[j] for j < n.
void Reverse(const double* from, double* reversed, int n);

// Slides the sums of `lags` consecutive lags (a multiple of 4) by the newest sample x(0), with
// x(m) the sample m places back: history[m] = x(m) and everyOther[L] = x(2L). For lag
// L = base + k: energy[k] += x(0)^2 - x(2L)^2 and correlation[k] += x(0) x(L) - x(L) x(2L), as the
// plain loop computes them. Reads history[base] to history[base + lags - 1] and everyOther over
// the same lags.
void SlideLagSums(double* energy, double* correlation, const double* history, const double* everyOther,
                  int base, int lags);

// SlideLagSums for `count` consecutive samples in turn, the oldest first: histories[s] and
// everyOthers[s] are sample s's history and everyOther. The same sums as count calls, with the
// sums loaded and stored once.
void SlideLagSumsOver(double* energy, double* correlation, const double* const* histories,
                      const double* const* everyOthers, int count, int base, int lags);

// The tracker's window of lag sums, lag base + k at index k, over the history x (x[m] the sample
// m places back): energy[k] the sum of x(m)^2 over m < 2L, correlation[k] the sum of x(m) x(m + L)
// over m < L. FillLagWindow fills it from energy[0], which the caller has summed; the shifts move
// it one lag down or up (base is the new base lag): the sums move one place, the entering lag's
// energy follows from its neighbour's and its correlation is summed afresh.
void FillLagWindow(double* energy, double* correlation, int lags, const double* history, int base);
void ShiftLagWindowDown(double* energy, double* correlation, int lags, const double* history, int base);
void ShiftLagWindowUp(double* energy, double* correlation, int lags, const double* history, int base);

// The lowest index k < lags (a multiple of 4) at which 0.5 x energy[k] - correlation[k] is
// smallest, as the plain search finds it: starting from index 0, a later index replaces the best
// only when its value is strictly smaller (so 0 when the value at 0 is not a number).
int FirstSmallestDifference(const double* energy, const double* correlation, int lags);
