#pragma once

#include <memory>

// The long inner loops of the voice engine, vectorised: four lanes side by side, with a copy
// for processors with AVX2 chosen when the module loads. The lanes are fixed by the code, not
// by the vector width, so both copies give the same results. The dot products sum in an order
// of their own, which differs from the plain left-to-right sum only by rounding; the lag sums
// do per lag exactly what the plain loop does.

// The sum of a[j] x b[j] for j < n.
double DotProduct(const double* a, const double* b, int n);

// The same sum for n a multiple of 4, with less set-up: the tract filters' taps are padded to
// fours. Its own summation order, again within rounding of the plain sum.
double DotProductOfFours(const double* a, const double* b, int n);

// target[j] += steps[j], then reversed[n - 1 - j] = target[j], for j < n: one step of a
// coefficient glide, with the coefficients laid out for a forward dot product over the history.
void AddInPlaceAndReverse(double* target, const double* steps, double* reversed, int n);

// reversed[n - 1 - j] = from[j] for j < n.
void Reverse(const double* from, double* reversed, int n);

// Slides the sums of `lags` consecutive lags (a multiple of 4) by the newest sample now[0]: for
// lag L = base + k, energy[k] += now[0]^2 - now[-2L]^2 and
// correlation[k] += now[0] now[-L] - now[-L] now[-2L]. Reads now[-2 (base + lags - 1)] to now[0].
void SlideLagSums(double* energy, double* correlation, const double* now, int base, int lags);

// The lowest index k < lags (a multiple of 4) at which 0.5 x energy[k] - correlation[k] is
// smallest; 0 when no value is a number.
int FirstSmallestDifference(const double* energy, const double* correlation, int lags);

// A ring buffer of `size` entries whose last `guard` entries are repeated just before entry 0,
// so that a window reaching up to `guard` entries back from any entry is one contiguous run of
// memory: data()[i - j] is entry (i - j) modulo size for 0 <= i < size and 0 <= j <= guard.
// The modulo semantics stay those of a plain ring; the guard only saves splitting a window at
// the wrap.
class GuardedRing {
public:
    GuardedRing(int size, int guard);

    double* data() { return entries; }
    const double* data() const { return entries; }
    double operator[](int i) const { return entries[i]; }
    // i from 0 to size - 1.
    void Write(int i, double value)
    {
        entries[i] = value;
        if (i >= size - guard)
            entries[i - size] = value;
    }
    // Every entry, the guard's copies included, to 0.
    void Clear();

private:
    int size;
    int guard;
    std::unique_ptr<double[]> storage;
    double* entries;
};
