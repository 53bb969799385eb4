#pragma once

#include <algorithm>

#include "toolkit/dsp/downsample_dsp.h"

// The lightest engine there is: it copies its input to its output (a mono input feeds both
// outputs), so all that remains is the rate adapter's own work.
class IdentityEngine : public Downsample_DSP {
public:
    explicit IdentityEngine(double rate)
    {
        SetBlockSize(1024);
        SetSampleRate(rate);
        Reset();
    }

    void SetInternalSampleRate(double) override {}
    void SetInternalBlockSize(int) override {}
    void ProcessSamples(float** in, float** out, int n) noexcept override
    {
        const int outputs = stereoOutput ? 2 : 1;
        for (int c = 0; c < outputs; ++c)
            std::copy_n(in[stereoInput ? c : 0], n, out[c]);
    }
};
