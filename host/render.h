#pragma once

// Rendering a stream of samples through one instance, offline (the AudioSuite form) or in real
// time (the RTAS form on an audio thread while a user-interface thread runs idle). Several
// instances of one type with the same settings render the channels side by side, each its own
// share in order (a mono plug-in on a stereo file: one instance per channel, as studio hosts do).
//
// Alignment (the default): the plug-in's reported latency is removed from the start of the output
// and the tail is flushed by feeding that many zeros after the input, so the output has the
// input's length and lines up with it. Without alignment the output is the raw output, as long as
// the input.
//
// Time: the module's tick clock follows the audio, 60 ticks per second of rendered samples. At
// every tick the user-interface side advances the clock by one, calls idle and then onTick (which
// may read the meters), so idle and meters see the rates they would see in real time although the
// render runs much faster.

#include "host/instance.h"
#include "host/sample_stream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct RenderOptions {
    bool align = true;
    // Real time: frames per block, or with randomBlocks the mean of sizes drawn from 1..2 x blockFrames.
    int blockFrames = 512;
    bool randomBlocks = false;
    std::uint32_t seed = 1;
    // Set from anywhere (a signal handler) to stop the render; Run then fails with "interrupted".
    const std::atomic<bool>* cancel = nullptr;
    // User-interface thread, after each tick's idle; ticks count from 1 at the render's start.
    std::function<void(std::int64_t tick)> onTick;
    // User-interface thread, now and then: offline, the input frames consumed so far; in real
    // time, the frames rendered so far, the zeros that flush the latency out included.
    std::function<void(std::int64_t frames)> onProgress;
};

struct RenderReport {
    std::int64_t inputFrames = 0;
    std::int64_t outputFrames = 0;
    std::int64_t latency = 0;  // removed from the start when aligned
    std::int64_t droppedBlocks = 0;
    std::int32_t dropStatus = 0;  // the last dropped block's status
    std::int64_t nonFiniteSamples = 0;  // NaN or infinite samples from the plug-in, written as 0
};

// Moves samples from a source through the plug-in's buffers to a sink, with the alignment above.
// Buffers are made once; Pull and Push allocate nothing.
class BlockStream {
public:
    BlockStream(SampleSource& source, SampleSink& sink, int inputChannels, int outputChannels, int largestBlock,
                std::int64_t latency, bool align);

    // Fills the input buffers with the next block of at most `frames` frames (input, then the
    // flushing zeros); answers its length, 0 when the stream is done.
    int Pull(int frames);
    // Hands the first `frames` frames of the output buffers to the sink, less what alignment drops.
    // A NaN or infinite sample is written as 0 and counted: one such sample would ruin a file.
    void Push(int frames);

    const float* const* Inputs() const { return inputPointers.data(); }
    float* const* Outputs() { return outputPointers.data(); }
    std::int64_t InputFrames() const { return inputFrames; }
    std::int64_t OutputFrames() const { return outputFrames; }
    std::int64_t NonFiniteSamples() const { return nonFinite; }

private:
    SampleSource& source;
    SampleSink& sink;
    int largestBlock;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<const float*> sinkPointers;
    std::int64_t zerosToFeed = 0;
    std::int64_t framesToDrop = 0;
    bool sourceDone = false;
    std::int64_t inputFrames = 0;
    std::int64_t outputFrames = 0;
    std::int64_t nonFinite = 0;
};

class OfflineRender {
public:
    // User-interface thread. The instances must be of one AudioSuite type, their rates set.
    OfflineRender(Instance& instance, RenderOptions options);
    OfflineRender(std::vector<Instance*> instances, RenderOptions options);
    // Renders the whole source on the calling thread, in buffers of one tick of audio.
    RenderReport Run(SampleSource& source, SampleSink& sink);

private:
    std::vector<Instance*> instances;
    RenderOptions options;
};

class RealtimeRender {
public:
    // User-interface thread. The instances must be of one real-time type, their rates set.
    RealtimeRender(Instance& instance, RenderOptions options);
    RealtimeRender(std::vector<Instance*> instances, RenderOptions options);
    // Starts the audio thread (which renders blocks and streams the source and sink between
    // them) and runs the user-interface side on the calling thread until the audio thread ends.
    // The audio thread stays at most two ticks ahead of the user-interface side.
    RenderReport Run(SampleSource& source, SampleSink& sink);

private:
    std::vector<Instance*> instances;
    RenderOptions options;
};

// Checks that a source's channels suit the instance's type (a HostError naming `name` otherwise).
void CheckChannels(const Instance& instance, int sourceChannels, const std::string& name);
