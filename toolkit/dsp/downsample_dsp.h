#pragma once

// Rate adapter and block driver, the base of the voice engines.
// Up to 50000 Hz the engine runs at the host rate; above, the block is low-pass filtered and
// decimated by 2 (above 100000 Hz by 4), the engine runs at the reduced rate, and its output is
// zero-stuffed and filtered back. Both cascades are twelfth-order elliptic low-passes in six
// sections with b0 = b2 = a0 = 1. Channel c filters in work buffers c and 2 + c.
class Downsample_DSP {
public:
    Downsample_DSP();
    virtual ~Downsample_DSP();
    Downsample_DSP(const Downsample_DSP&) = delete;
    Downsample_DSP& operator=(const Downsample_DSP&) = delete;

    // Set-up and the host's reset: clears the cascade states (factor above 1) and the phase;
    // engines call it from their override.
    virtual void Reset();
    // The engine's rate: host rate divided by the factor.
    virtual void SetInternalSampleRate(double rate) = 0;
    // The engine's largest block at the internal rate.
    virtual void SetInternalBlockSize(int n) = 0;
    // The engine's block operation at the internal rate. Reads the inputs the stereo-input flag
    // declares and writes the outputs the stereo-output flag declares.
    virtual void ProcessSamples(float** in, float** out, int n) = 0;

    // Set-up, on every rate the host announces: chooses the factor and its cascade; keeps the
    // states and the phase (the engine's SetInternalSampleRate decides whether to reset).
    void SetSampleRate(double hostRate);
    // Set-up: sizes the work buffers (they never shrink) and tells the engine its internal block size.
    void SetBlockSize(int n);
    // Set-up and the start of an offline render: on = two channels.
    void SetStereoInput(bool on) { stereoInput = on; }
    void SetStereoOutput(bool on) { stereoOutput = on; }
    // Audio thread, once per chunk: in and out hold one or two channel pointers (by the stereo
    // flags). Passes audio through unchanged before a rate is set, for empty blocks and for
    // blocks over the capacity; with mono input both outputs then copy the one input channel.
    void Process(float** in, float** out, int n);

    int GetFactor() const { return factor; }
    double GetHostRate() const { return hostRate; }
    int GetPhase() const { return phase; }

protected:
    static constexpr int kSections = 6;

    int capacity = 0;
    float* work[4] = {nullptr, nullptr, nullptr, nullptr};
    double hostRate = 0.0;
    int factor = 1;
    int phase = 0;
    bool stereoInput = false;
    bool stereoOutput = false;
    double coefficients[kSections][6] = {}; // b0, b1, b2, a0, a1, a2
    int sectionCount = 0;
    double gain = 0.0;
    // [cascade: 0 decimation, 1 interpolation][y1, y2, x1, x2][channel][section]
    double state[2][4][2][kSections] = {};

private:
    enum Cascade : int { kDecimation = 0, kInterpolation = 1 };

    void PassThrough(float** in, float** out, int n) const;
    // Runs the six sections over n samples, ping-ponging between the two buffers of the channel;
    // the result ends in `first` again.
    void RunCascade(Cascade cascade, int channel, float* first, float* second, int n);
    int Decimate(const float* filtered, float* decimated, int n, int startPhase) const;
    void ZeroStuff(const float* engineOutput, float* stuffed, int n, int startPhase) const;
};
