#include "toolkit/dsp/lpc.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dsp/four_lanes.h"

namespace {

using four_lanes::Load;
using four_lanes::Quad;
using four_lanes::Store;

inline void LoadReversed(Quad& v, const double* p)
{
    Quad forward;
    Load(forward, p);
    v = __builtin_shufflevector(forward, forward, 3, 2, 1, 0);
}

inline void StoreReversed(double* p, const Quad& v)
{
    const Quad backward = __builtin_shufflevector(v, v, 3, 2, 1, 0);
    Store(p, backward);
}

// One step-up of the recursion, in place: from the order-(i-1) predictor in a to the order-i
// predictor, whose last coefficient is ki. The new a_j and a_(i-j) are made from the same pair
// of old values, so updating each pair together needs no copy and gives, value for value, what
// a_j - ki a_(i-j) over a copy gives. Four pairs at a time from both ends; inline in the
// recursions, which have a copy for processors with AVX2 chosen when the module loads.
__attribute__((always_inline)) inline void StepUpInPlace(int i, double ki, double* a)
{
    // Pairs (lo, hi) of 0-based indices with lo + hi = i - 2, that is a_(lo+1) and a_(i-lo-1).
    int lo = 0;
    int hi = i - 2;
    const Quad k = {ki, ki, ki, ki};
    for (; hi - lo >= 7; lo += 4, hi -= 4) {
        Quad front;
        Quad back;
        Load(front, a + lo);
        LoadReversed(back, a + hi - 3); // a[hi], a[hi - 1], a[hi - 2], a[hi - 3]
        Store(a + lo, front - k * back);
        StoreReversed(a + hi - 3, back - k * front);
    }
    for (; lo < hi; ++lo, --hi) {
        const double front = a[lo];
        const double back = a[hi];
        a[lo] = front - ki * back;
        a[hi] = back - ki * front;
    }
    if (lo == hi) // the middle coefficient of an even order pairs with itself
        a[lo] = a[lo] - ki * a[lo];
    a[i - 1] = ki;
}

} // namespace

ORMA_VECTOR_CLONES
int LevinsonDurbin(int p, const double* r, double* a, double* k, double* work)
{
    int status = kLevinsonOk;
    if (p < 1)
        status += kLevinsonOrderNotPositive;
    if (r[0] <= 0.0) // a NaN passes this test and the stability test: NaN in, NaN out, status 0
        status += kLevinsonEnergyNotPositive;
    if (status != kLevinsonOk)
        return status;

    // Each stage steps the predictor up in place, pairs from both ends (the step-up's values are
    // the plain recursion's), and sums the next stage's prediction a1 r(i) + ... + ai r1 from the
    // new coefficients as they come, in lanes: the recursion waits on each stage's sum, and four
    // lanes a chain make those waits short. The prediction's order is its own: within rounding of
    // the plain sum.
    double error = r[0];
    double prediction = 0.0; // the first stage's sum has no terms
    const Quad zero = {};
    for (int i = 1; i <= p; ++i) {
        const double ki = (r[i] - prediction) / error;
        k[i - 1] = ki;
        if (std::fabs(ki) >= 1.0) {
            std::copy_n(a, i - 1, work);
            return kLevinsonUnstable;
        }
        const Quad kq = {ki, ki, ki, ki};
        Quad frontSum = zero;
        Quad backSum = zero;
        // Pairs (lo, hi) of 0-based indices with lo + hi = i - 2; a_(j+1) meets r(i - j).
        int lo = 0;
        int hi = i - 2;
        for (; hi - lo >= 7; lo += 4, hi -= 4) {
            Quad front;
            Quad back;
            Load(front, a + lo);
            LoadReversed(back, a + hi - 3); // a[hi], a[hi - 1], a[hi - 2], a[hi - 3]
            const Quad newFront = front - kq * back;
            const Quad newBack = back - kq * front;
            Store(a + lo, newFront);
            StoreReversed(a + hi - 3, newBack);
            Quad rFront;
            Quad rBack;
            LoadReversed(rFront, r + i - lo - 3); // r(i - lo) down to r(i - lo - 3)
            Load(rBack, r + i - hi);              // r(i - hi) up to r(i - hi + 3)
            frontSum += newFront * rFront;
            backSum += newBack * rBack;
        }
        double rest = 0.0;
        for (; lo < hi; ++lo, --hi) {
            const double front = a[lo];
            const double back = a[hi];
            a[lo] = front - ki * back;
            a[hi] = back - ki * front;
            rest += a[lo] * r[i - lo] + a[hi] * r[i - hi];
        }
        if (lo == hi) { // the middle coefficient of an even order pairs with itself
            a[lo] = a[lo] - ki * a[lo];
            rest += a[lo] * r[i - lo];
        }
        a[i - 1] = ki;
        prediction = (four_lanes::SumLanes(frontSum + backSum) + rest) + ki * r[1];
        error *= 1.0 - ki * ki;
    }
    // Both arrays end holding the predictor, as the recursion over a copy leaves them.
    std::copy_n(a, p, work);
    return kLevinsonOk;
}

void ReflectionToAreas(int n, const double* k, double* A)
{
    // Each section's ratio on its own first, four at a time, so that the chain from section to
    // section is one product, not a product and a quotient.
    const Quad one = {1.0, 1.0, 1.0, 1.0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Quad reflection;
        Load(reflection, k + i);
        Store(A + i, (one - reflection) / (one + reflection));
    }
    for (; i < n; ++i)
        A[i] = (1.0 - k[i]) / (1.0 + k[i]);
    double previous = 1.0;
    for (i = 0; i < n; ++i) {
        A[i] = previous * A[i];
        previous = A[i];
    }
}

// Each coefficient from its two neighbouring areas alone: four at a time.
ORMA_VECTOR_CLONES
void AreasToReflection(int n, double* k, const double* A)
{
    int i = 0;
    if (n >= 4) {
        const Quad first = {1.0, A[0], A[1], A[2]};
        Quad areas;
        Load(areas, A);
        Store(k, (first - areas) / (first + areas));
        i = 4;
    }
    for (; i + 4 <= n; i += 4) {
        Quad previous;
        Quad areas;
        Load(previous, A + i - 1);
        Load(areas, A + i);
        Store(k + i, (previous - areas) / (previous + areas));
    }
    for (; i < n; ++i) {
        const double previous = i == 0 ? 1.0 : A[i - 1];
        k[i] = (previous - A[i]) / (previous + A[i]);
    }
}

ORMA_VECTOR_CLONES
void ReflectionToPredictor(int n, const double* k, double* a, double* work)
{
    for (int i = 1; i <= n; ++i)
        StepUpInPlace(i, k[i - 1], a);
    std::copy_n(a, std::max(n, 0), work);
}

ORMA_VECTOR_CLONES
void ReflectionToPredictorPair(int n, const double* k, double* a, int m, const double* l, double* b,
                               double* work)
{
    const int both = std::min(n, m);
    for (int i = 1; i <= both; ++i) {
        StepUpInPlace(i, k[i - 1], a);
        StepUpInPlace(i, l[i - 1], b);
    }
    for (int i = std::max(both + 1, 1); i <= n; ++i)
        StepUpInPlace(i, k[i - 1], a);
    for (int i = std::max(both + 1, 1); i <= m; ++i)
        StepUpInPlace(i, l[i - 1], b);
    // The work array as the second call would leave it over the first.
    std::copy_n(a, std::max(n, 0), work);
    std::copy_n(b, std::max(m, 0), work);
}
