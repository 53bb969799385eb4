#pragma once

// Where a render's samples come from and where they go, one buffer per channel ("planar"), as the
// plug-ins take them.

class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual int Channels() const = 0;
    // Up to `frames` frames into one buffer per channel; fewer only at the end, 0 after it.
    virtual int Read(float* const* channels, int frames) = 0;
};

class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual int Channels() const = 0;
    virtual void Write(const float* const* channels, int frames) = 0;
};
