#pragma once

#include <algorithm>

#include "toolkit/dsp/downsample_dsp.h"

// A minimal engine for driving the rate adapter. It records what the adapter hands it and, by
// mode, copies its input to its output (a mono input feeds both outputs), adds to that copy a
// noise drawn per internal sample from the engine's random stream, or emits one unit impulse on
// its first output sample and silence after. It allocates nothing.
class TestEngine : public Downsample_DSP {
public:
    enum class Mode { kIdentity, kNoisy, kImpulse };

    explicit TestEngine(Mode mode_ = Mode::kIdentity) : mode(mode_) { Reset(); }
    // Built as the processes build their engines: blocks of 1024, then the host rate.
    explicit TestEngine(double rate, Mode mode_ = Mode::kIdentity) : mode(mode_)
    {
        SetBlockSize(1024);
        SetSampleRate(rate);
        Reset();
    }

    // Blocks of 1024, the host rate unless it is 0 (then it is never set), and the channels.
    void Configure(double rate, bool stereoIn, bool stereoOut)
    {
        SetBlockSize(1024);
        if (rate > 0)
            SetSampleRate(rate);
        SetStereoInput(stereoIn);
        SetStereoOutput(stereoOut);
    }

    void SetInternalSampleRate(double rate) override { internalRate = rate; }
    void SetInternalBlockSize(int n) override { internalBlockSize = n; }

    void ProcessSamples(float** in, float** out, int n) noexcept override
    {
        ++calls;
        lastCount = n;
        lastIn = in;
        lastOut = out;
        // The adapter's own arrays have two entries; the caller's (factor 1) may have one.
        if (factor > 1 && !stereoInput)
            undeclaredInputWasNull = undeclaredInputWasNull && in[1] == nullptr;
        const int outputs = stereoOutput ? 2 : 1;
        for (int c = 0; c < outputs; ++c) {
            if (mode == Mode::kIdentity) {
                std::copy_n(in[stereoInput ? c : 0], n, out[c]);
            } else if (mode == Mode::kNoisy) {
                // One draw per internal sample, as the engines draw: the second channel takes the
                // first channel's noise negated.
                if (c == 0) {
                    for (int i = 0; i < n; ++i)
                        noise[i] = static_cast<float>(random.RandCentred() * 1e-3);
                }
                const float* source = in[stereoInput ? c : 0];
                for (int i = 0; i < n; ++i)
                    out[c][i] = source[i] + (c == 0 ? noise[i] : -noise[i]);
            } else {
                std::fill_n(out[c], n, 0.0f);
                if (n > 0 && !impulseSent)
                    out[c][0] = 1.0f;
            }
        }
        if (n > 0)
            impulseSent = true;
    }

    Mode mode;
    double internalRate = 0.0;
    int internalBlockSize = 0;
    int calls = 0;
    int lastCount = -1;
    float** lastIn = nullptr;
    float** lastOut = nullptr;
    bool undeclaredInputWasNull = true;
    bool impulseSent = false;
    float noise[1024] = {}; // kNoisy: the block's draws (blocks of up to 1024, as Configure sets)
};
