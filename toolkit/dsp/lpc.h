#pragma once

// Linear-prediction kernels. Predictor form throughout: x^(t) = a1 x(t-1) + ... + ap x(t-p);
// the inverse filter is 1 - a1 z^-1 - ... - ap z^-p; the reflection coefficient of stage i is
// the last coefficient of the order-i predictor. Index 0 of every array holds the first element
// (a1, k1, A1, r0). No allocation; the caller owns every array.

// Status codes of LevinsonDurbin.
enum : int {
    kLevinsonOk = 0,
    kLevinsonOrderNotPositive = 1,
    kLevinsonEnergyNotPositive = 2, // both together give 3
    kLevinsonUnstable = 4,
};

// r holds r0..rp; on success a holds a1..ap and k holds k1..kp; work (p values) is scratch.
// The step-ups are the plain recursion's; each stage's prediction sum goes in an order of its
// own, within rounding of the plain left-to-right sum.
// Statuses 1 to 3 write nothing. Status 4 at stage i leaves k1..ki (ki the offending one) and the
// order-(i-1) predictor in a1..a(i-1) and work; the rest of a and work is untouched.
int LevinsonDurbin(int p, const double* r, double* a, double* k, double* work);
// Areas relative to a unit area in front of the first section.
void ReflectionToAreas(int n, const double* k, double* A);
void AreasToReflection(int n, double* k, const double* A);
void ReflectionToPredictor(int n, const double* k, double* a, double* work);
// ReflectionToPredictor(n, k, a, work) and then ReflectionToPredictor(m, l, b, work), with the
// same results, the two recursions run stage by stage side by side: neither depends on the
// other, so each one's wait for its previous stage overlaps the other's work.
void ReflectionToPredictorPair(int n, const double* k, double* a, int m, const double* l, double* b,
                               double* work);
