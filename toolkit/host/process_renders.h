#pragma once

// The render steps that every plug-in's process takes alike: the AudioSuite form's handling of
// its connection records, and the cut of a block into chunks of the engine's block size.
//
// Threads: the host's offline thread (CollectOfflineChannels) or audio thread (the chunks).

#include <algorithm>
#include <cstdint>

#include "platform/library/effect_process.h"

// The channel pairs an offline buffer leaves for the engine, and the count to process them with.
struct OfflineChannels {
    float* inputs[kMaxChannels] = {nullptr, nullptr};
    float* outputs[kMaxChannels] = {nullptr, nullptr};
    std::int32_t pairs = 0;
    std::int32_t count = 0;
};

// Walks the output connections: an output with an input becomes a pair for the engine (copied
// instead when bypassed, non-finite samples as 0), an output without one receives zeros, a
// missing output is skipped.
// Each output record gets the count and each input record is marked consumed (count 0). An
// output without input takes input connection 0's count as it was before this buffer consumed
// it, so that a second channel without input still gets the buffer's length. The count of the
// last output handled is the one the pairs are processed with.
OfflineChannels CollectOfflineChannels(CEffectProcessAS& process, bool bypassed);

// Hands `count` samples to engine.Process in chunks of at most `blockSize`, moving the first
// channel's pointers and, when there is one, the second's.
template <class Engine>
void ProcessInChunks(Engine& engine, float** inputs, float** outputs, std::int32_t count, std::int32_t blockSize,
                     bool secondInput, bool secondOutput)
{
    while (count > 0) {
        const std::int32_t n = std::min(blockSize, count);
        engine.Process(inputs, outputs, n);
        inputs[0] += n;
        outputs[0] += n;
        if (secondInput)
            inputs[1] += n;
        if (secondOutput)
            outputs[1] += n;
        count -= n;
    }
}

// The offline render of an engine behind the rate adapter, the same for every such plug-in: the
// pairs of CollectOfflineChannels set the engine's stereo flags (two pairs: stereo) and go through
// it in chunks of at most `blockSize`; returns the count used.
template <class Engine>
std::int32_t RenderOfflineInChunks(CEffectProcessAS& process, Engine& engine, bool bypassed, std::int32_t blockSize)
{
    OfflineChannels channels = CollectOfflineChannels(process, bypassed);
    if (channels.pairs == 0)
        return channels.count;
    const bool stereo = channels.pairs != 1;
    engine.SetStereoInput(stereo);
    engine.SetStereoOutput(stereo);
    if (channels.count == 0)
        return 0;
    ProcessInChunks(engine, channels.inputs, channels.outputs, channels.count, blockSize, stereo, stereo);
    return channels.count;
}
