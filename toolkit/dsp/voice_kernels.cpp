#include "toolkit/dsp/voice_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "toolkit/dsp/four_lanes.h"

namespace {

using four_lanes::Load;
using four_lanes::Quad;
using four_lanes::Store;
using four_lanes::SumLanes;

// Lags first to first + 4 kQuads - 1 of the autocorrelation, lag first + 4q + l in lane l of
// sums[q], and with kTail one more quad of lags from `tail` up: each lane adds its products in
// the plain order.
template <int kQuads, bool kTail>
__attribute__((always_inline)) inline void AutocorrelationGroup(const double* frame, int n, double* r,
                                                             int first, int tail)
{
    Quad sums[kQuads > 0 ? kQuads : 1] = {};
    Quad tailSums = {};
    const double* shifted = frame + first;
    const double* tailShifted = frame + tail;
    for (int i = 0; i < n; ++i) {
        const double f = frame[i];
        const Quad x = {f, f, f, f};
#pragma GCC unroll 13
        for (int q = 0; q < kQuads; ++q) {
            Quad y;
            Load(y, shifted + i + 4 * q);
            sums[q] += x * y;
        }
        if constexpr (kTail) {
            Quad y;
            Load(y, tailShifted + i);
            tailSums += x * y;
        }
    }
#pragma GCC unroll 13
    for (int q = 0; q < kQuads; ++q)
        Store(r + first + 4 * q, sums[q]);
    // The tail's lags that a quad above holds too get the same values again.
    if constexpr (kTail)
        Store(r + tail, tailSums);
}

// The lags from `first` to lags - 1 in one pass over the frame: `quads` whole quads, and a last
// quad ending on the last lag when the count is not a multiple of 4.
template <bool kTail>
__attribute__((always_inline)) inline void AutocorrelationPass(const double* frame, int n, double* r, int first, int quads, int lags)
{
    const int tail = lags - 4;
    switch (quads) {
    case 12: AutocorrelationGroup<12, kTail>(frame, n, r, first, tail); break;
    case 11: AutocorrelationGroup<11, kTail>(frame, n, r, first, tail); break;
    case 10: AutocorrelationGroup<10, kTail>(frame, n, r, first, tail); break;
    case 9: AutocorrelationGroup<9, kTail>(frame, n, r, first, tail); break;
    case 8: AutocorrelationGroup<8, kTail>(frame, n, r, first, tail); break;
    case 7: AutocorrelationGroup<7, kTail>(frame, n, r, first, tail); break;
    case 6: AutocorrelationGroup<6, kTail>(frame, n, r, first, tail); break;
    case 5: AutocorrelationGroup<5, kTail>(frame, n, r, first, tail); break;
    case 4: AutocorrelationGroup<4, kTail>(frame, n, r, first, tail); break;
    case 3: AutocorrelationGroup<3, kTail>(frame, n, r, first, tail); break;
    case 2: AutocorrelationGroup<2, kTail>(frame, n, r, first, tail); break;
    case 1: AutocorrelationGroup<1, kTail>(frame, n, r, first, tail); break;
    default: AutocorrelationGroup<0, kTail>(frame, n, r, first, tail); break;
    }
}

// GCC only: the attribute below that keeps products and sums apart is its own.
#if !defined(ORMA_NO_VECTOR_CLONES) && !defined(__clang__)
#define ORMA_OCTO_AUTOCORRELATION

// The same sums eight lags a vector, for processors with AVX-512: every lag is still the plain
// left-to-right sum of its own, so the values are those of the four-lane copies bit for bit. AVX-512
// brings fused multiply-adds, which would round differently: products and sums stay apart.
#define ORMA_UNFUSED __attribute__((optimize("fp-contract=off")))
using Octo = double __attribute__((vector_size(64)));

template <int kOctos, bool kTail>
ORMA_UNFUSED __attribute__((always_inline)) inline void AutocorrelationOctoGroup(const double* frame, int n, double* r,
                                                                 int first, int tail)
{
    Octo sums[kOctos > 0 ? kOctos : 1] = {};
    Octo tailSums = {};
    const double* shifted = frame + first;
    const double* tailShifted = frame + tail;
    for (int i = 0; i < n; ++i) {
        const double f = frame[i];
        const Octo x = {f, f, f, f, f, f, f, f};
#pragma GCC unroll 7
        for (int q = 0; q < kOctos; ++q) {
            Octo y;
            std::memcpy(&y, shifted + i + 8 * q, sizeof y);
            sums[q] += x * y;
        }
        if constexpr (kTail) {
            Octo y;
            std::memcpy(&y, tailShifted + i, sizeof y);
            tailSums += x * y;
        }
    }
#pragma GCC unroll 7
    for (int q = 0; q < kOctos; ++q)
        std::memcpy(r + first + 8 * q, &sums[q], sizeof sums[q]);
    if constexpr (kTail)
        std::memcpy(r + tail, &tailSums, sizeof tailSums);
}

template <bool kTail>
ORMA_UNFUSED __attribute__((always_inline)) inline void AutocorrelationOctoPass(const double* frame, int n, double* r,
                                                                int first, int octos, int lags)
{
    const int tail = lags - 8;
    switch (octos) {
    case 7: AutocorrelationOctoGroup<7, kTail>(frame, n, r, first, tail); break;
    case 6: AutocorrelationOctoGroup<6, kTail>(frame, n, r, first, tail); break;
    case 5: AutocorrelationOctoGroup<5, kTail>(frame, n, r, first, tail); break;
    case 4: AutocorrelationOctoGroup<4, kTail>(frame, n, r, first, tail); break;
    case 3: AutocorrelationOctoGroup<3, kTail>(frame, n, r, first, tail); break;
    case 2: AutocorrelationOctoGroup<2, kTail>(frame, n, r, first, tail); break;
    case 1: AutocorrelationOctoGroup<1, kTail>(frame, n, r, first, tail); break;
    default: AutocorrelationOctoGroup<0, kTail>(frame, n, r, first, tail); break;
    }
}

// At least 8 lags.
ORMA_UNFUSED __attribute__((target("avx512f"))) void AutocorrelationOctos(const double* frame, int n, double* r, int lags)
{
    int k = 0;
    while (lags - k > 56) {
        AutocorrelationOctoPass<false>(frame, n, r, k, 7, lags);
        k += 56;
    }
    const int octos = (lags - k) / 8;
    if (lags % 8 != 0)
        AutocorrelationOctoPass<true>(frame, n, r, k, octos, lags);
    else
        AutocorrelationOctoPass<false>(frame, n, r, k, octos, lags);
}

// Taken when the module loads; the processor does not change under it.
const bool kHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

#endif

} // namespace

ORMA_VECTOR_CLONES
void Autocorrelation(const double* frame, int n, double* r, int lags)
{
#ifdef ORMA_OCTO_AUTOCORRELATION
    if (kHasAvx512 && lags >= 8) {
        AutocorrelationOctos(frame, n, r, lags);
        return;
    }
#endif
    if (lags < 4) {
        for (int k = 0; k < lags; ++k) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += frame[i] * frame[i + k];
            r[k] = sum;
        }
        return;
    }
    // Up to thirteen quads of sums a pass, with the product's two operands the sixteen AVX
    // registers: twelve whole quads, or twelve and the last quad ending on the last lag (the
    // analysis order 50 takes one pass).
    int k = 0;
    while (lags - k > 52) {
        AutocorrelationPass<false>(frame, n, r, k, 12, lags);
        k += 48;
    }
    const int quads = (lags - k) / 4;
    if (lags % 4 != 0)
        AutocorrelationPass<true>(frame, n, r, k, quads, lags);
    else if (quads == 13) {
        AutocorrelationPass<false>(frame, n, r, k, 12, lags);
        AutocorrelationPass<false>(frame, n, r, k + 48, 1, lags);
    } else
        AutocorrelationPass<false>(frame, n, r, k, quads, lags);
}

ORMA_VECTOR_CLONES
void AverageOverTwoPeriods(const double* pre, const double* held, int p, int size, double* frame, int n)
{
    using Int4 = int __attribute__((vector_size(16)));
    const Quad zero = {};
    const Quad half = {0.5, 0.5, 0.5, 0.5};
    const Quad one = {1.0, 1.0, 1.0, 1.0};
    const Quad four = {4.0, 4.0, 4.0, 4.0};
    const Quad ringSize = {double(size), double(size), double(size), double(size)};
    const Int4 ringSizes = {size, size, size, size};
    const Int4 none = {};
    const Int4 steps = {0, 1, 2, 3};
    // Lanes in memory order: lane l holds ring index p - i - 3 + l (before the wrap), which is
    // frame entry i + 3 - l.
    Quad unwrapped = {double(p - 3), double(p - 2), double(p - 1), double(p)};
    int i = 0;
    for (; i + 4 <= n; i += 4, unwrapped -= four) {
        const int first = p - i - 3;
        const Quad c = unwrapped + (unwrapped < zero ? ringSize : zero);
        Quad h;
        Quad here;
        Load(h, held + first);
        Load(here, pre + first);
        // floor(c - h + 0.5), as the scalar floor: truncate, then one down below a negative value.
        const Quad x = c - h + half;
        const Quad truncated = __builtin_convertvector(__builtin_convertvector(x, Int4), Quad);
        const Quad floored = x < truncated ? truncated - one : truncated;
        Int4 u = __builtin_convertvector(floored, Int4);
        u += u < none ? ringSizes : none;
        // Where one period stays put, the four earlier samples are neighbours too.
        Quad earlier;
        const Int4 offsets = u - (Int4{u[0], u[0], u[0], u[0]} + steps);
        unsigned long long halves[2];
        std::memcpy(halves, &offsets, sizeof halves);
        if ((halves[0] | halves[1]) == 0)
            Load(earlier, pre + u[0]);
        else
            earlier = Quad{pre[u[0]], pre[u[1]], pre[u[2]], pre[u[3]]};
        const Quad averaged = half * (here + earlier);
        const Quad value = h != zero ? averaged : here;
        Store(frame + i, __builtin_shufflevector(value, value, 3, 2, 1, 0));
    }
    for (; i < n; ++i) {
        int c = p - i;
        c += c < 0 ? size : 0;
        const double h = held[p - i];
        if (h == 0.0) {
            frame[i] = pre[p - i];
            continue;
        }
        const double x = c - h + 0.5;
        const int truncated = static_cast<int>(x);
        int u = x < truncated ? truncated - 1 : truncated;
        u += u < 0 ? size : 0;
        frame[i] = 0.5 * (pre[p - i] + pre[u]);
    }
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
double DotProduct(const double* a, const double* b, int n)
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
    if (j + 4 <= n) {
        Load(x, a + j);
        Load(y, b + j);
        s0 += x * y;
        j += 4;
    }
    double rest = 0.0;
    for (; j < n; ++j)
        rest += a[j] * b[j];
    return SumLanes(s0 + s1) + rest;
}

namespace {

using Mask = long long __attribute__((vector_size(32)));

// Lane l of a comparison's mask as bit l.
__attribute__((always_inline)) inline int MaskBits(const Mask& m)
{
    using Half = long long __attribute__((vector_size(16)));
    const Half low = __builtin_shufflevector(m, m, 0, 1);
    const Half high = __builtin_shufflevector(m, m, 2, 3);
    return _mm_movemask_pd(reinterpret_cast<__m128d>(low)) | (_mm_movemask_pd(reinterpret_cast<__m128d>(high)) << 2);
}

enum class Scan { kNegative, kPositive, kRise };

// Four indexes a step while four remain, the rest one by one, each value as the plain loop has it.
template <Scan kScan>
__attribute__((always_inline)) inline bool Holds(double c, double e, double earlierC, double earlierE, double t)
{
    if constexpr (kScan == Scan::kNegative)
        return c + t * e < 0.0;
    else if constexpr (kScan == Scan::kPositive)
        return c + t * e > 0.0;
    else
        return !(0.5 * e - c <= 0.5 * earlierE - earlierC);
}

template <Scan kScan>
__attribute__((always_inline)) inline int ScanFirst(const double* C, const double* E, double t, int from, int to)
{
    const Quad threshold = {t, t, t, t};
    const Quad half = {0.5, 0.5, 0.5, 0.5};
    const Quad zero = {};
    int i = from;
    for (; i + 4 <= to; i += 4) {
        Quad c;
        Quad e;
        Load(c, C + i);
        Load(e, E + i);
        Mask holds;
        if constexpr (kScan == Scan::kNegative) {
            holds = c + threshold * e < zero;
        } else if constexpr (kScan == Scan::kPositive) {
            holds = c + threshold * e > zero;
        } else {
            Quad earlierC;
            Quad earlierE;
            Load(earlierC, C + i - 1);
            Load(earlierE, E + i - 1);
            holds = ~(half * e - c <= half * earlierE - earlierC);
        }
        const int bits = MaskBits(holds);
        if (bits != 0)
            return i + __builtin_ctz(static_cast<unsigned>(bits));
    }
    for (; i < to; ++i) {
        const double earlierC = kScan == Scan::kRise ? C[i - 1] : 0.0;
        const double earlierE = kScan == Scan::kRise ? E[i - 1] : 0.0;
        if (Holds<kScan>(C[i], E[i], earlierC, earlierE, t))
            return i;
    }
    return to;
}

} // namespace

ORMA_VECTOR_CLONES
int FirstNegative(const double* C, const double* E, double t, int from, int to)
{
    return ScanFirst<Scan::kNegative>(C, E, t, from, to);
}

ORMA_VECTOR_CLONES
int FirstPositive(const double* C, const double* E, double t, int from, int to)
{
    return ScanFirst<Scan::kPositive>(C, E, t, from, to);
}

ORMA_VECTOR_CLONES
int FirstRise(const double* E, const double* C, int from, int to)
{
    return ScanFirst<Scan::kRise>(C, E, 0.0, from, to);
}

ORMA_VECTOR_CLONES
void InverseFilterRun(const double* taps, int m, const double* window, int count, double* out)
{
    const int quads = m / 4;
    int s = 0;
    // Sixteen samples at a time, in four phases of four samples each four apart: the window of
    // sample s + 4k is that of sample s moved by one quad, so the quads h0..h3 in hand serve
    // all four.
    for (; s + 16 <= count; s += 16) {
        for (int phase = 0; phase < 4; ++phase) {
            const double* w = window + s + phase;
            Quad sum0 = {};
            Quad sum1 = {};
            Quad sum2 = {};
            Quad sum3 = {};
            Quad h0;
            Quad h1;
            Quad h2;
            Quad h3;
            Quad tap;
            Load(h0, w);
            Load(h1, w + 4);
            Load(h2, w + 8);
            int q = 0;
            // Four taps a round, so that the four quads in hand change roles instead of places.
            for (; q + 4 <= quads; q += 4) {
                Load(tap, taps + 4 * q);
                Load(h3, w + 4 * q + 12);
                sum0 += tap * h0;
                sum1 += tap * h1;
                sum2 += tap * h2;
                sum3 += tap * h3;
                Load(tap, taps + 4 * q + 4);
                Load(h0, w + 4 * q + 16);
                sum0 += tap * h1;
                sum1 += tap * h2;
                sum2 += tap * h3;
                sum3 += tap * h0;
                Load(tap, taps + 4 * q + 8);
                Load(h1, w + 4 * q + 20);
                sum0 += tap * h2;
                sum1 += tap * h3;
                sum2 += tap * h0;
                sum3 += tap * h1;
                Load(tap, taps + 4 * q + 12);
                Load(h2, w + 4 * q + 24);
                sum0 += tap * h3;
                sum1 += tap * h0;
                sum2 += tap * h1;
                sum3 += tap * h2;
            }
            for (; q < quads; ++q) {
                Load(tap, taps + 4 * q);
                Load(h3, w + 4 * q + 12);
                sum0 += tap * h0;
                sum1 += tap * h1;
                sum2 += tap * h2;
                sum3 += tap * h3;
                h0 = h1;
                h1 = h2;
                h2 = h3;
            }
            out[s + phase] = w[m] - SumLanes(sum0);
            out[s + phase + 4] = w[m + 4] - SumLanes(sum1);
            out[s + phase + 8] = w[m + 8] - SumLanes(sum2);
            out[s + phase + 12] = w[m + 12] - SumLanes(sum3);
        }
    }
    for (; s < count; ++s) {
        Quad sum = {};
        for (int q = 0; q < quads; ++q) {
            Quad tap;
            Quad h;
            Load(tap, taps + 4 * q);
            Load(h, window + s + 4 * q);
            sum += tap * h;
        }
        out[s] = window[s + m] - SumLanes(sum);
    }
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

ORMA_VECTOR_CLONES
void Reverse(const double* from, double* reversed, int n)
{
    Quad x;
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        Load(x, from + j);
        Store(reversed + n - 4 - j, __builtin_shufflevector(x, x, 3, 2, 1, 0));
    }
    for (; j < n; ++j)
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

namespace {

// kQuads quads of sums held in registers across the samples.
template <int kQuads>
__attribute__((always_inline)) inline void SlideQuadsOver(double* energy, double* correlation,
                                                       const double* const* histories,
                                                       const double* const* everyOthers, int count, int base)
{
    Quad e[kQuads];
    Quad c[kQuads];
#pragma GCC unroll 8
    for (int q = 0; q < kQuads; ++q) {
        Load(e[q], energy + 4 * q);
        Load(c[q], correlation + 4 * q);
    }
    for (int s = 0; s < count; ++s) {
        const double* history = histories[s];
        const double* everyOther = everyOthers[s];
        const double x0 = history[0];
        const Quad newest = {x0, x0, x0, x0};
        const Quad newestSquared = newest * newest;
#pragma GCC unroll 8
        for (int q = 0; q < kQuads; ++q) {
            Quad xL;
            Quad x2L;
            Load(xL, history + base + 4 * q);
            Load(x2L, everyOther + base + 4 * q);
            e[q] += newestSquared - x2L * x2L;
            c[q] += newest * xL - xL * x2L;
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < kQuads; ++q) {
        Store(energy + 4 * q, e[q]);
        Store(correlation + 4 * q, c[q]);
    }
}

} // namespace

ORMA_VECTOR_CLONES
void SlideLagSumsOver(double* energy, double* correlation, const double* const* histories,
                      const double* const* everyOthers, int count, int base, int lags)
{
    // Five quads (the tracker's twenty lags) stay in registers; more go a group at a time.
    int k = 0;
    for (; lags - k >= 20; k += 20)
        SlideQuadsOver<5>(energy + k, correlation + k, histories, everyOthers, count, base + k);
    for (; k < lags; k += 4)
        SlideQuadsOver<1>(energy + k, correlation + k, histories, everyOthers, count, base + k);
}

void FillLagWindow(double* energy, double* correlation, int lags, const double* history, int base)
{
    const double* x = history;
    for (int k = 1; k < lags; ++k) {
        const int L = base + k;
        const double a = x[2 * L - 2];
        const double b = x[2 * L - 1];
        energy[k] = energy[k - 1] + a * a + b * b;
    }
    for (int k = 0; k < lags; ++k)
        correlation[k] = DotProduct(x, x + base + k, base + k);
}

void ShiftLagWindowDown(double* energy, double* correlation, int lags, const double* history, int base)
{
    const double* x = history;
    std::copy_backward(energy, energy + lags - 1, energy + lags);
    std::copy_backward(correlation, correlation + lags - 1, correlation + lags);
    const double a = x[2 * base];
    const double b = x[2 * base + 1];
    energy[0] = energy[1] - a * a - b * b;
    correlation[0] = DotProduct(x, x + base, base);
}

void ShiftLagWindowUp(double* energy, double* correlation, int lags, const double* history, int base)
{
    const double* x = history;
    std::copy(energy + 1, energy + lags, energy);
    std::copy(correlation + 1, correlation + lags, correlation);
    // The new last lag L adds the two samples 2L - 2 and 2L - 1 to its energy.
    const int L = base + lags - 1;
    const double a = x[2 * L - 2];
    const double b = x[2 * L - 1];
    energy[lags - 1] = energy[lags - 2] + a * a + b * b;
    correlation[lags - 1] = DotProduct(x, x + L, L);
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
    // Across the lanes: the smallest value, and of equal values the lowest index (no value here
    // is a number that fails to compare). Lanes two apart, then neighbours, without branches.
    Quad otherValue = __builtin_shufflevector(smallest, smallest, 2, 3, 0, 1);
    Indices otherIndex = __builtin_shufflevector(first, first, 2, 3, 0, 1);
    Indices take = (otherValue < smallest) | ((otherValue == smallest) & (otherIndex < first));
    smallest = take ? otherValue : smallest;
    first = take ? otherIndex : first;
    otherValue = __builtin_shufflevector(smallest, smallest, 1, 0, 3, 2);
    otherIndex = __builtin_shufflevector(first, first, 1, 0, 3, 2);
    take = (otherValue < smallest) | ((otherValue == smallest) & (otherIndex < first));
    first = take ? otherIndex : first;
    const long long best = first[0];
    return best < lags ? static_cast<int>(best) : 0;
}

bool FindFirstDip(const double* E, const double* C, int limit, double anticorrelationThreshold,
                  double dipCoefficient, int decimation, int lags, int& cursor, int& dip, int& estimate)
{
    auto d = [E, C](int k) { return 0.5 * E[k] - C[k]; };

    const int i = FirstNegative(C, E, anticorrelationThreshold, cursor, limit);
    if (i >= limit)
        return false;
    cursor = i + 1;

    const int j = FirstPositive(C, E, dipCoefficient, i + 1, limit);
    if (j >= limit)
        return false;
    cursor = j + 1;

    // Equal values keep descending; the dip is the lag before the first rise.
    const int m = FirstRise(E, C, j + 1, limit);
    if (m >= limit)
        return false;
    const int p = m - 1;
    cursor = m + 1;

    if (d(p - 1) < d(p))
        return false;

    const double delta = 0.5 * (d(p - 1) - d(p + 1)) / (d(p - 1) - 2.0 * d(p) + d(p + 1));
    const double period = decimation * (p + delta) + 0.5;
    // Only a non-finite input can push the estimate out of the searched lags.
    if (!(period >= 0.0 && period <= decimation * lags))
        return false;
    dip = p;
    estimate = static_cast<int>(period);
    return true;
}
