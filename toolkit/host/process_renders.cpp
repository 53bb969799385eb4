/*
 * Turns one offline buffer's connection records into the engine's channel pairs: each output
 * either joins its input in a pair or is filled here by copy or silence, and each record is
 * updated to show the output's length and its input consumed.
 */
#include "toolkit/host/process_renders.h"

#include "toolkit/dsp/finite_input.h"

OfflineChannels CollectOfflineChannels(CEffectProcessAS& process, bool bypassed)
{
    static constexpr float kSilence = 0.0f;
    OfflineChannels channels;
    const AudioSuiteConnection* first = process.GetInputConnection(0);
    // Read before the loop, because the loop sets input 0's count to 0 while later outputs without
    // input still need it.
    const std::int32_t firstCount = first != nullptr ? first->sampleCount : 0;
    for (std::int32_t channel = 0; channel < process.GetNumOutputChannels(); ++channel) {
        AudioSuiteConnection* output = process.GetOutputConnection(channel);
        if (output == nullptr)
            continue;
        AudioSuiteConnection* input = process.GetInputConnection(channel);
        // With neither this input nor input 0, the count stays the previous channel's.
        if (input != nullptr)
            channels.count = input->sampleCount;
        else if (first != nullptr)
            channels.count = firstCount;
        if (!bypassed && input != nullptr && channels.pairs < kMaxChannels) {
            channels.inputs[channels.pairs] = input->buffer;
            channels.outputs[channels.pairs] = output->buffer;
            ++channels.pairs;
        } else {
            // Step 0 reads the one silent sample for every index, so no zero buffer is needed.
            const float* source = input != nullptr ? input->buffer : &kSilence;
            const std::ptrdiff_t step = input != nullptr ? 1 : 0;
            // A copy is the plug-in's output too: a non-finite sample reads as 0 here as well.
            for (std::int32_t i = 0; i < channels.count; ++i)
                output->buffer[i] = FiniteOrZero(source[i * step]);
        }
        output->sampleCount = channels.count;
        if (input != nullptr)
            input->sampleCount = 0;
    }
    return channels;
}
