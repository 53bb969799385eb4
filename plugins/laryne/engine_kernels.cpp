#include "plugins/laryne/engine_kernels.h"

#include <algorithm>
#include <cstring>

// A copy for processors with AVX2 besides the baseline one, chosen when the module loads.
#define ORMA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

namespace {

using Quad = double __attribute__((vector_size(32)));

// Loads and stores go through references: a function returning a 32-byte vector would change
// the calling convention between the two copies.
inline void Load(Quad& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

inline void Store(double* p, const Quad& v)
{
    std::memcpy(p, &v, sizeof v);
}

// newest[0], newest[-1], newest[-2], newest[-3].
inline void LoadBackwards(Quad& v, const double* newest)
{
    Quad forward;
    Load(forward, newest - 3);
    v = __builtin_shufflevector(forward, forward, 3, 2, 1, 0);
}

inline double SumLanes(const Quad& v)
{
    return (v[0] + v[2]) + (v[1] + v[3]);
}

// Four accumulators of four lanes: long sums such as the autocorrelation's are paced by the
// additions' latency, not by their number.
inline double SumOfProducts(const double* a, const double* b, int n)
{
    auto load = [b](Quad& v, int j) { Load(v, b + j); };
    Quad s0 = {};
    Quad s1 = {};
    Quad s2 = {};
    Quad s3 = {};
    Quad x;
    Quad y;
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        Load(x, a + j);
        load(y, j);
        s0 += x * y;
        Load(x, a + j + 4);
        load(y, j + 4);
        s1 += x * y;
        Load(x, a + j + 8);
        load(y, j + 8);
        s2 += x * y;
        Load(x, a + j + 12);
        load(y, j + 12);
        s3 += x * y;
    }
    for (; j + 4 <= n; j += 4) {
        Load(x, a + j);
        load(y, j);
        s0 += x * y;
    }
    double sum = SumLanes((s0 + s1) + (s2 + s3));
    for (; j < n; ++j)
        sum += a[j] * b[j];
    return sum;
}

} // namespace

ORMA_VECTOR_CLONES
double DotProduct(const double* a, const double* b, int n)
{
    return SumOfProducts(a, b, n);
}

ORMA_VECTOR_CLONES
double DotProductOfFours(const double* a, const double* b, int n)
{
    Quad s0 = {};
    Quad s1 = {};
    Quad x;
    Quad y;
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        Load(x, a + j);
        Load(y, b + j);
        s0 += x * y;
        Load(x, a + j + 4);
        Load(y, b + j + 4);
        s1 += x * y;
    }
    if (j < n) {
        Load(x, a + j);
        Load(y, b + j);
        s0 += x * y;
    }
    return SumLanes(s0 + s1);
}

ORMA_VECTOR_CLONES
void AddInPlaceAndReverse(double* target, const double* steps, double* reversed, int n)
{
    Quad x;
    Quad y;
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        Load(x, target + j);
        Load(y, steps + j);
        x += y;
        Store(target + j, x);
        const Quad backward = __builtin_shufflevector(x, x, 3, 2, 1, 0);
        Store(reversed + n - 4 - j, backward);
    }
    for (; j < n; ++j) {
        target[j] += steps[j];
        reversed[n - 1 - j] = target[j];
    }
}

void Reverse(const double* from, double* reversed, int n)
{
    for (int j = 0; j < n; ++j)
        reversed[n - 1 - j] = from[j];
}

ORMA_VECTOR_CLONES
void SlideLagSums(double* energy, double* correlation, const double* now, int base, int lags)
{
    const double x0 = now[0];
    const Quad newest = {x0, x0, x0, x0};
    const Quad newestSquared = newest * newest;
    for (int k = 0; k < lags; k += 4) {
        // Lanes i = 0..3 hold lag L = base + k + i.
        Quad xL;
        LoadBackwards(xL, now - (base + k));
        const int twice = -2 * (base + k);
        Quad upper;
        Quad lower;
        Load(upper, now + twice - 3); // twice - 3 .. twice
        Load(lower, now + twice - 6); // twice - 6 .. twice - 3
        const Quad x2L = __builtin_shufflevector(upper, lower, 3, 1, 6, 4);

        Quad e;
        Quad c;
        Load(e, energy + k);
        Load(c, correlation + k);
        e += newestSquared - x2L * x2L;
        c += newest * xL - xL * x2L;
        Store(energy + k, e);
        Store(correlation + k, c);
    }
}

ORMA_VECTOR_CLONES
int FirstSmallestDifference(const double* energy, const double* correlation, int lags)
{
    const Quad half = {0.5, 0.5, 0.5, 0.5};
    Quad e;
    Quad c;
    Load(e, energy);
    Load(c, correlation);
    Quad smallest = half * e - c;
    for (int k = 4; k < lags; k += 4) {
        Load(e, energy + k);
        Load(c, correlation + k);
        const Quad difference = half * e - c;
        smallest = difference < smallest ? difference : smallest;
    }
    const double least = std::min(std::min(smallest[0], smallest[1]), std::min(smallest[2], smallest[3]));
    for (int k = 0; k < lags; ++k)
        if (0.5 * energy[k] - correlation[k] == least)
            return k;
    return 0;
}

GuardedRing::GuardedRing(int size_, int guard_)
    : size(size_),
      guard(guard_),
      storage(std::make_unique<double[]>(static_cast<std::size_t>(guard_ + size_))),
      entries(storage.get() + guard_)
{
}

void GuardedRing::Clear()
{
    std::fill_n(storage.get(), guard + size, 0.0);
}
