/*
 * In-memory sample source and sink for tests. MemorySource hands out consecutive slices of its
 * per-channel vectors, one read position shared by all channels. MemorySink appends each written
 * block to its per-channel vectors, which a test reads directly afterwards.
 */
#pragma once

// Samples in memory as a render's source and sink.

#include "host/sample_stream.h"

#include <algorithm>
#include <vector>

class MemorySource : public SampleSource {
public:
    explicit MemorySource(std::vector<std::vector<float>> signal) : samples(std::move(signal)) {}
    int Channels() const override { return static_cast<int>(samples.size()); }
    int Read(float* const* channels, int frames) override
    {
        // The first channel's length sets how many frames remain, so every channel is expected to
        // be that long. A read near the end returns fewer frames than asked, and every read after
        // that returns 0.
        const auto available = static_cast<std::ptrdiff_t>(samples.front().size()) - position;
        const auto count = static_cast<int>(std::min<std::ptrdiff_t>(frames, available));
        for (std::size_t c = 0; c < samples.size(); ++c)
            std::copy_n(samples[c].begin() + position, count, channels[c]);
        position += count;
        return count;
    }

private:
    std::vector<std::vector<float>> samples;
    std::ptrdiff_t position = 0;
};

class MemorySink : public SampleSink {
public:
    // Starts with one empty vector per channel.
    explicit MemorySink(int channels) : samples(static_cast<std::size_t>(channels)) {}
    int Channels() const override { return static_cast<int>(samples.size()); }
    // Appends exactly `frames` samples per channel, so after a render each vector holds the whole
    // output in order.
    void Write(const float* const* channels, int frames) override
    {
        for (std::size_t c = 0; c < samples.size(); ++c)
            samples[c].insert(samples[c].end(), channels[c], channels[c] + frames);
    }

    std::vector<std::vector<float>> samples;
};
