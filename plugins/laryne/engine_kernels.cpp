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
void AddInPlace(double* target, const double* steps, int n)
{
    Quad x;
    Quad y;
    for (int j = 0; j < n; j += 4) {
        Load(x, target + j);
        Load(y, steps + j);
        Store(target + j, x + y);
    }
}

void Reverse(const double* from, double* reversed, int n)
{
    for (int j = 0; j < n; ++j)
        reversed[n - 1 - j] = from[j];
}

ORMA_VECTOR_CLONES
void SlideLagSums(double* energy, double* correlation, const double* history, const double* everyOther,
                  int base, int lags)
{
    const double x0 = history[0];
    const Quad newest = {x0, x0, x0, x0};
    const Quad newestSquared = newest * newest;
    for (int k = 0; k < lags; k += 4) {
        // Lanes i = 0..3 hold lag L = base + k + i.
        Quad xL;
        Quad x2L;
        Load(xL, history + base + k);
        Load(x2L, everyOther + base + k);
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
    if (!(0.5 * energy[0] - correlation[0] == 0.5 * energy[0] - correlation[0]))
        return 0; // nothing compares below a first value that is not a number
    // Per lane, the smallest value and the first index it was found at; values that are not
    // numbers never replace one.
    using Indices = long long __attribute__((vector_size(32)));
    const Quad half = {0.5, 0.5, 0.5, 0.5};
    const double infinity = __builtin_inf();
    Quad smallest = {infinity, infinity, infinity, infinity};
    Indices first = {lags, lags, lags, lags};
    Indices index = {0, 1, 2, 3};
    const Indices four = {4, 4, 4, 4};
    for (int k = 0; k < lags; k += 4, index += four) {
        Quad e;
        Quad c;
        Load(e, energy + k);
        Load(c, correlation + k);
        const Quad difference = half * e - c;
        const Indices smaller = difference < smallest;
        smallest = smaller ? difference : smallest;
        first = smaller ? index : first;
    }
    // Across the lanes: the smallest value, and of equal values the lowest index.
    double least = smallest[0];
    long long best = first[0];
    for (int lane = 1; lane < 4; ++lane) {
        if (smallest[lane] < least || (smallest[lane] == least && first[lane] < best)) {
            least = smallest[lane];
            best = first[lane];
        }
    }
    return best < lags ? static_cast<int>(best) : 0;
}

LagHistory::Ring::Ring(int size, int copied)
    : length(size + copied),
      firstCopied(size - copied),
      storage(std::make_unique<double[]>(static_cast<std::size_t>(length))),
      newest(storage.get() + size - 1),
      lastCopy(storage.get() + length - 1)
{
}

LagHistory::LagHistory(int size, int reach)
    : full(size, 2 * reach + 2), halves{{size / 2, reach + 1}, {size / 2, reach + 1}}
{
}

void LagHistory::Clear()
{
    for (Ring* ring : {&full, &halves[0], &halves[1]})
        std::fill_n(ring->storage.get(), ring->length, 0.0);
}

GuardedRing::GuardedRing(int size_, int guard_)
    : size(size_),
      guard(guard_),
      firstCopied(size_ - guard_),
      storage(std::make_unique<double[]>(static_cast<std::size_t>(guard_ + size_))),
      entries(storage.get() + guard_)
{
}

void GuardedRing::Clear()
{
    std::fill_n(storage.get(), guard + size, 0.0);
}
