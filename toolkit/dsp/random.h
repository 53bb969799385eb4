#pragma once

#include <atomic>
#include <cstdint>

// The run-time library's rand() as the engines expect it: integers uniform from 0 to 32767.
// One stream per module, shared by dither, breath noise and random pitch movement.
// The state is a relaxed atomic so that instances on different threads stay well defined;
// a lost update between two threads only reuses a value, which noise does not mind.
namespace orma_random {
inline std::atomic<std::uint32_t> state{1u};
}

inline int Rand15()
{
    const std::uint32_t next = orma_random::state.load(std::memory_order_relaxed) * 214013u + 2531011u;
    orma_random::state.store(next, std::memory_order_relaxed);
    return static_cast<int>((next >> 16) & 0x7fffu);
}

// rand() scaled by 1/32767 and centred: -0.5 to 0.5.
inline double RandCentred()
{
    return Rand15() * (1.0 / 32767.0) - 0.5;
}
