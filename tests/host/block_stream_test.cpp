/*
 * Checks BlockStream by running a ramp through a fake plug-in that delays by a set latency and
 * comparing what reaches the sink. Stream drives the loop: Pull offers up to block frames, the
 * plug-in reads Inputs and writes Outputs, and Push hands them on until Pull returns zero.
 */
#include "host/render.h"

#include "tests/host/memory_stream.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Starting at 1 keeps every real sample distinct from the zeros the delay emits first.
std::vector<float> Ramp(int frames)
{
    std::vector<float> ramp(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        ramp[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    return ramp;
}

// Stands in for a plug-in that delays its input by `latency` samples.
class Delay {
public:
    // The primed zeros are the first latency outputs; latency 0 passes input straight through.
    explicit Delay(int latency) : line(static_cast<std::size_t>(latency), 0.0f) {}
    void Process(const float* input, float* output, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            line.push_back(input[i]);
            output[i] = line.front();
            line.pop_front();
        }
    }

private:
    std::deque<float> line;
};

std::vector<float> Stream(const std::vector<float>& input, int latency, int block, bool align)
{
    MemorySource source({input});
    MemorySink sink(1);
    BlockStream stream(source, sink, 1, 1, block, latency, align);
    Delay plugin(latency);
    // Afterward both frame counts must equal the input's length, aligned or not.
    while (const int frames = stream.Pull(block)) {
        EXPECT_LE(frames, block);
        plugin.Process(stream.Inputs()[0], stream.Outputs()[0], frames);
        stream.Push(frames);
    }
    EXPECT_EQ(stream.InputFrames(), static_cast<std::int64_t>(input.size()));
    EXPECT_EQ(stream.OutputFrames(), static_cast<std::int64_t>(input.size()));
    return sink.samples[0];
}

}  // namespace

TEST(BlockStream, AlignmentRemovesExactlyTheLatencyAndFlushesTheTail)
{
    const struct {
        int frames, latency, block;
    } cases[] = {{1000, 0, 64}, {1000, 100, 64}, {1000, 64, 64}, {50, 1000, 7}, {3, 5, 1}, {1, 0, 512}};
    for (const auto& c : cases) {
        const auto input = Ramp(c.frames);
        EXPECT_EQ(Stream(input, c.latency, c.block, true), input)
            << c.frames << " frames, latency " << c.latency << ", block " << c.block;
    }
}

TEST(BlockStream, WithoutAlignmentTheRawDelayedOutputHasTheInputsLength)
{
    const auto input = Ramp(300);
    const auto output = Stream(input, 100, 64, false);
    ASSERT_EQ(output.size(), 300u);
    // With latency 100, output 100 is input 0.
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(output[i], 0.0f);
    for (std::size_t i = 100; i < 300; ++i)
        EXPECT_EQ(output[i], input[i - 100]);
}

TEST(BlockStream, BlocksNeverExceedTheBuffers)
{
    MemorySource source({Ramp(100)});
    MemorySink sink(1);
    BlockStream stream(source, sink, 1, 1, 16, 0, true);
    // A request larger than the block size is capped at 16.
    EXPECT_EQ(stream.Pull(1000), 16);
}
