#pragma once

// The value at offset d of the parabola through (-1, a), (0, b) and (1, c), evaluated in this
// form so that every engine that reads its delay lines with it gets the same bits.
inline double InterpolateQuadratic(double a, double b, double c, double d)
{
    return b + d * (d * ((a + c) * 0.5 - b) + (c - a) * 0.5);
}
