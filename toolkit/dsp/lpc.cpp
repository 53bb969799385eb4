#include "toolkit/dsp/lpc.h"

#include <cmath>

namespace {

// One step-up of the recursion: from the order-(i-1) predictor in a to the order-i predictor,
// whose last coefficient is ki. work carries the new predictor while a is still being read.
void StepUp(int i, double ki, double* a, double* work)
{
    work[i - 1] = ki;
    for (int j = 1; j < i; ++j)
        work[j - 1] = a[j - 1] - ki * a[i - j - 1];
    for (int j = 1; j <= i; ++j)
        a[j - 1] = work[j - 1];
}

} // namespace

int LevinsonDurbin(int p, const double* r, double* a, double* k, double* work)
{
    int status = kLevinsonOk;
    if (p < 1)
        status += kLevinsonOrderNotPositive;
    if (r[0] <= 0.0) // a NaN passes this test and the stability test: NaN in, NaN out, status 0
        status += kLevinsonEnergyNotPositive;
    if (status != kLevinsonOk)
        return status;

    double error = r[0];
    for (int i = 1; i <= p; ++i) {
        double prediction = 0.0;
        for (int j = 1; j < i; ++j)
            prediction += a[j - 1] * r[i - j];
        const double ki = (r[i] - prediction) / error;
        k[i - 1] = ki;
        if (std::fabs(ki) >= 1.0)
            return kLevinsonUnstable;
        StepUp(i, ki, a, work);
        error *= 1.0 - ki * ki;
    }
    return kLevinsonOk;
}

void ReflectionToAreas(int n, const double* k, double* A)
{
    double previous = 1.0;
    for (int i = 0; i < n; ++i) {
        A[i] = previous * (1.0 - k[i]) / (1.0 + k[i]);
        previous = A[i];
    }
}

void AreasToReflection(int n, double* k, const double* A)
{
    double previous = 1.0;
    for (int i = 0; i < n; ++i) {
        k[i] = (previous - A[i]) / (previous + A[i]);
        previous = A[i];
    }
}

void ReflectionToPredictor(int n, const double* k, double* a, double* work)
{
    for (int i = 1; i <= n; ++i)
        StepUp(i, k[i - 1], a, work);
}
