#pragma once

#include <cstring>

// Four doubles side by side in one vector, for kernels whose lanes are fixed by the code and not
// by the vector width, so that the baseline copy and the AVX2 copy give the same results.

// A copy for processors with AVX2 besides the baseline one, chosen when the module loads. The
// ThreadSanitizer build goes without: its runtime is not up yet when the clones' resolvers run.
#ifdef ORMA_NO_VECTOR_CLONES
#define ORMA_VECTOR_CLONES
#else
#define ORMA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace four_lanes {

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

// Lanes 0 and 2 and lanes 1 and 3 first: the order every caller's sums are defined by.
inline double SumLanes(const Quad& v)
{
    return (v[0] + v[2]) + (v[1] + v[3]);
}

} // namespace four_lanes
