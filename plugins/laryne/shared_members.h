#pragma once

#include <atomic>

// Small members of LARYNE's pitch-tracking layer that BIV's engine compiles in as well, so that
// both run the same code: the pass-through synthesis step, the bypass setter and the zero extra
// latency.
//
// Threads: PassThroughSynthesis on the audio thread, StoreBypass on the user-interface thread.
namespace laryne::shared {

// The synthesis step of an engine without a resynthesis layer: the input at the position.
inline double PassThroughSynthesis(const double* input, int position)
{
    return input[position];
}

// The delay such a synthesis step adds.
inline constexpr int kNoExtraLatency = 0;

// The bypass setter: the audio thread follows the flag at its next block.
inline void StoreBypass(std::atomic<bool>& bypass, bool on)
{
    bypass.store(on, std::memory_order_relaxed);
}

} // namespace laryne::shared
