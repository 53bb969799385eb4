#pragma once

#include <atomic>

// The small members that BIV's engine shares with LARYNE's, in one place so that both can
// compile the same code: the pass-through synthesis step, the bypass setter and the zero extra
// latency of the pitch-tracking layer.
//
// Threads: PassThroughSynthesis on the audio thread, StoreBypass on the user-interface thread.
namespace biv::laryne_shared {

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

} // namespace biv::laryne_shared
