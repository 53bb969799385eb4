#pragma once

// Three-point exponential curves: position 0 gives min, 0.5 gives mid, 1 gives max.
// min may exceed max (a falling curve). Neither function clamps. k and g are derived in single
// precision, as the controls were tuned with.
double ExpCurve(float min, float mid, float max, float x);
double ExpCurveInverse(float min, float mid, float max, float y);
