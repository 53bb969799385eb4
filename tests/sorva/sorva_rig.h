#pragma once

#include <algorithm>
#include <vector>

#include "plugins/sorva/kp_dsp_object.h"

namespace sorva_test {

using namespace sorva;

// The engine as the SORVA process drives it: the parameter record pushed by the constructor
// (8 voices, vibrato and pitch 30, timing and spread 100), then blocks of 1024 and the channels,
// then the host rate; host blocks cut into chunks of at most 1024 samples. Also stands in for the
// user-interface thread in the middle of carrying out a request.
class SorvaRig : public KP_DSPObject {
public:
    static constexpr int kBlockSize = 1024;

    explicit SorvaRig(double rate = 48000.0, bool stereoOut = true, int voices = 8)
    {
        SetVoiceCount(voices);
        SetVibratoVariation(30.0f);
        SetPitchVariation(30.0f);
        SetTimingVariation(100.0f);
        SetStereoSpread(100.0f);
        SetBlockSize(kBlockSize);
        SetStereoInput(false);
        SetStereoOutput(stereoOut);
        if (rate > 0.0)
            SetSampleRate(rate);
    }

    struct Output {
        std::vector<float> left;
        std::vector<float> right;
    };

    // Runs a mono input through the rate adapter; `right` stays empty without stereo output.
    // `each` runs after every chunk.
    template <class Each>
    Output Run(const std::vector<float>& input, int chunk, Each&& each)
    {
        Output out;
        out.left.resize(input.size());
        if (stereoOutput)
            out.right.resize(input.size());
        std::vector<float> in(input);
        for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(chunk)) {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), input.size() - start));
            // Mono input: the caller's array holds one valid pointer.
            float* inputs[1] = {in.data() + start};
            float* outputs[2] = {out.left.data() + start, stereoOutput ? out.right.data() + start : nullptr};
            Process(inputs, outputs, n);
            each(start + static_cast<std::size_t>(n));
        }
        return out;
    }

    Output Run(const std::vector<float>& input, int chunk = kBlockSize)
    {
        return Run(input, chunk, [](std::size_t) {});
    }

    void HoldEngine(bool on)
    {
        if (on)
            Requests().TryHold();
        else
            Requests().Release();
    }
};

} // namespace sorva_test
