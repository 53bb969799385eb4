#pragma once

#include <cstdint>

// The run-time library's rand() as the engines expect it: integers uniform from 0 to 32767.
// Each engine owns one stream, shared by its dither, breath noise and random pitch movement, so
// that instances never touch each other's state and each render repeats from the same seed; the
// rate adapter's dither has a stream of its own.
// Audio thread only.
class RandomStream {
public:
    int Rand15()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fffu);
    }

    // rand() scaled by 1/32767 and centred: -0.5 to 0.5.
    double RandCentred() { return Rand15() * (1.0 / 32767.0) - 0.5; }

private:
    std::uint32_t state = 1u;
};
