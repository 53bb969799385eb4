/*
 * Maps a position to a value along a three-point exponential curve and back; each call rebuilds
 * the curve's shape from min, mid and max.
 */
#include "toolkit/dsp/exp_curve.h"

#include <cmath>

namespace {

// The curve y = min + g (e^(k x) - 1) through the three points; e^(k/2) = q - 1 puts mid at 0.5.
struct CurveShape {
    double k;
    double g;
};

CurveShape ShapeOf(float min, float mid, float max)
{
    const float span = max - min;
    const float midSpan = mid - min;
    const double q = static_cast<double>(span) / static_cast<double>(midSpan);
    // From span / midSpan = e^(k/2) + 1. For min 0, mid 0.25 and max 1: q is 4, k is 2 ln 3, e^k
    // is 9 and g is 1/8, so x 0.5 gives 0.125 x (3 - 1) = 0.25.
    const float k = static_cast<float>(2.0 * std::log(q - 1.0));
    const float g = static_cast<float>(static_cast<double>(span) / (std::exp(static_cast<double>(k)) - 1.0));
    return {static_cast<double>(k), static_cast<double>(g)};
}

} // namespace

double ExpCurve(float min, float mid, float max, float x)
{
    const CurveShape shape = ShapeOf(min, mid, max);
    return static_cast<double>(min) + shape.g * (std::exp(shape.k * static_cast<double>(x)) - 1.0);
}

double ExpCurveInverse(float min, float mid, float max, float y)
{
    const CurveShape shape = ShapeOf(min, mid, max);
    // Solves y = min + g (e^(k x) - 1) for x, using the same single-precision k and g as ExpCurve.
    return std::log((static_cast<double>(y) - static_cast<double>(min)) / shape.g + 1.0) / shape.k;
}
