#pragma once

#include <cstdint>
#include <cstring>

// Engines read a non-finite input sample (NaN or an infinity) as 0, so that one bad sample never
// lodges in a recursive filter, a ring or a smoother and ruins everything after it. Finite
// samples pass bit for bit.

// True for NaN and both infinities: the exponent bits all set.
inline bool IsNonFinite(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u;
}

inline float FiniteOrZero(float x)
{
    return IsNonFinite(x) ? 0.0f : x;
}

// Whether any of x[0..n) is non-finite; written without an early exit so that it vectorises.
inline bool AnyNonFinite(const float* x, int n)
{
    std::uint32_t found = 0;
    for (int i = 0; i < n; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x[i], sizeof bits);
        found |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return found != 0;
}

// Copies x[0..n) to y with every non-finite sample replaced by 0; y may be x.
inline void CopyFinite(const float* x, float* y, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] = FiniteOrZero(x[i]);
}
