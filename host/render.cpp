/*
 * Drives one or more instances of one type over a sample stream, either offline on the calling
 * thread or in real time with a separate audio thread. BlockStream sits between source, instances
 * and sink: each instance takes its own group of channels from one wide buffer, and with alignment
 * the stream feeds the latency as zeros after the input ends and drops as many output frames at
 * the start. Both renders keep a tick of 60 per second that advances the module's clock and idles
 * every instance; offline, each block ends on a tick boundary, while in real time the audio thread
 * publishes frames rendered, the calling thread runs the ticks, and the audio thread stays at most
 * kLeadTicks ahead.
 */
#include "host/render.h"

#include "host/four_char.h"
#include "host/host_error.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <random>
#include <thread>

namespace {

constexpr std::int64_t kTicksPerSecond = 60;
// How far the audio thread may run ahead of the user-interface side, in ticks.
constexpr std::int64_t kLeadTicks = 2;

// Ticks completed after `frames`, and the frames after which tick `ticks` is complete (rounded up,
// so that TicksAt(FramesAt(t)) == t at every rate).
std::int64_t TicksAt(std::int64_t frames, int rate) { return frames * kTicksPerSecond / rate; }
// At 22050 Hz tick 1 completes after (22050 + 59) / 60 = 368 frames, and TicksAt(368) = 22080 /
// 22050 = 1; at 48000 Hz each tick is exactly 800 frames.
std::int64_t FramesAt(std::int64_t ticks, int rate) { return (ticks * rate + kTicksPerSecond - 1) / kTicksPerSecond; }

bool Cancelled(const RenderOptions& options)
{
    // No cancel flag means never cancelled; the flag is only polled between blocks.
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// One tick of the user-interface side; the instances share their module's clock.
void Tick(const std::vector<Instance*>& instances, const RenderOptions& options, std::int64_t tick)
{
    // The clock is advanced once, through the first instance's module, which CheckInstances has
    // made the module of every instance.
    instances.front()->Owner().AdvanceTicks(1);
    for (Instance* instance : instances)
        instance->Idle();
    if (options.onTick)
        options.onTick(tick);
}

// Answers the instances' one type.
const EffectType& CheckInstances(const std::vector<Instance*>& instances)
{
    // Called by both constructors and again by each Run, so the sample rate is checked at the time
    // of rendering too.
    if (instances.empty())
        throw UsageError("a render needs an instance");
    const EffectType& type = instances.front()->Type();
    for (const Instance* instance : instances) {
        // Instances must share one module object, compared by address, and one type code, since
        // instance k is given its channel group by the type's channel counts.
        if (&instance->Owner() != &instances.front()->Owner() || instance->Type().code != type.code)
            throw UsageError("the instances of a render must be of one type");
        if (instance->SampleRate() <= 0)
            throw Failure("render before the sample rate was set");
    }
    return type;
}

}  // namespace

void CheckChannels(const Instance& instance, int sourceChannels, const std::string& name)
{
    const EffectType& type = instance.Type();
    // Only the input channel count is checked against the source.
    if (sourceChannels != type.inputChannels)
        throw Failure(name + ": " + std::to_string(sourceChannels) + " channel(s), but " +
                      instance.Owner().ShortName() + " '" + FourCharText(type.code) + "' takes " +
                      std::to_string(type.inputChannels));
}

BlockStream::BlockStream(SampleSource& from, SampleSink& to, int inputChannels, int outputChannels, int largest,
                         std::int64_t latency, bool align)
    : source(from), sink(to), largestBlock(largest)
{
    // A render passes the instance count times the type's channels here, so source and sink must
    // carry every instance's channels side by side.
    if (from.Channels() != inputChannels || to.Channels() != outputChannels)
        throw Failure("the stream's channels do not match the plug-in's");
    // Every channel buffer holds `largest` frames, the bound Pull clamps each request to; the
    // pointer arrays point into these buffers.
    inputs.assign(static_cast<std::size_t>(inputChannels), std::vector<float>(static_cast<std::size_t>(largest)));
    outputs.assign(static_cast<std::size_t>(outputChannels), std::vector<float>(static_cast<std::size_t>(largest)));
    for (auto& buffer : inputs)
        inputPointers.push_back(buffer.data());
    for (auto& buffer : outputs)
        outputPointers.push_back(buffer.data());
    sinkPointers.resize(outputs.size());
    // With alignment the output's first `latency` frames are dropped and as many zeros follow the
    // input, so output frame n lines up with input frame n and the output is as long as the input.
    if (align) {
        zerosToFeed = latency;
        framesToDrop = latency;
    }
}

int BlockStream::Pull(int frames)
{
    frames = std::min(frames, largestBlock);
    int filled = 0;
    // A short read marks the source as done and it is not read again; the same call may then add
    // zeros after the frames it got.
    if (!sourceDone) {
        filled = source.Read(inputPointers.data(), frames);
        inputFrames += filled;
        sourceDone = filled < frames;
    }
    // Latency 100, a request of 735 and 30 frames left give 30 frames and min(705, 100) = 100
    // zeros, 130 in all; once the zeros run out Pull answers 0 and the render ends.
    const auto zeros = static_cast<int>(std::min<std::int64_t>(frames - filled, sourceDone ? zerosToFeed : 0));
    for (auto& buffer : inputs)
        std::fill_n(buffer.begin() + filled, zeros, 0.0f);
    zerosToFeed -= zeros;
    return filled + zeros;
}

void BlockStream::Push(int frames)
{
    // Dropped frames come from the front of the block; a block wholly dropped writes nothing.
    const auto dropped = static_cast<int>(std::min<std::int64_t>(frames, framesToDrop));
    framesToDrop -= dropped;
    if (dropped == frames)
        return;
    for (std::size_t c = 0; c < outputs.size(); ++c) {
        float* written = outputs[c].data() + dropped;
        for (int i = 0; i < frames - dropped; ++i) {
            // Non-finite samples are zeroed before the sink sees them and counted for the report.
            if (!std::isfinite(written[i])) {
                written[i] = 0.0f;
                ++nonFinite;
            }
        }
        // The sink pointers start past the dropped frames, so the sink reads from the output
        // buffers directly.
        sinkPointers[c] = written;
    }
    sink.Write(sinkPointers.data(), frames - dropped);
    outputFrames += frames - dropped;
}

OfflineRender::OfflineRender(Instance& target, RenderOptions renderOptions)
    : OfflineRender(std::vector<Instance*>{&target}, std::move(renderOptions))
{
}

OfflineRender::OfflineRender(std::vector<Instance*> targets, RenderOptions renderOptions)
    : instances(std::move(targets)), options(std::move(renderOptions))
{
    const EffectType& type = CheckInstances(instances);
    if (!type.IsAudioSuite())
        throw UsageError("'" + FourCharText(type.code) + "' is not an offline (AudioSuite) type");
}

RenderReport OfflineRender::Run(SampleSource& source, SampleSink& sink)
{
    const EffectType& type = CheckInstances(instances);
    Instance& first = *instances.front();
    const int rate = first.SampleRate();
    RenderReport report;
    // The instances have the same settings, so the same latency.
    report.latency = first.Latency();
    // No tick spans more than FramesAt(1, rate) frames, so a block has room for any request up to
    // the next tick boundary.
    const auto largest = static_cast<int>(FramesAt(1, rate) + 1);
    const auto count = static_cast<int>(instances.size());
    BlockStream stream(source, sink, count * type.inputChannels, count * type.outputChannels, largest, report.latency,
                       options.align);

    // Each buffer ends on a tick boundary, so idle and the meters follow the audio tick by tick.
    std::int64_t rendered = 0;
    std::int64_t tick = 0;
    for (;;) {
        if (Cancelled(options))
            throw Failure("interrupted");
        // Each request stops at the end of the next tick; a short block leaves the rest of the
        // tick to later blocks, and a last partial tick is never run.
        const auto wanted = static_cast<int>(FramesAt(tick + 1, rate) - rendered);
        const int frames = stream.Pull(wanted);
        if (frames == 0)
            break;
        for (std::size_t k = 0; k < instances.size(); ++k) {
            std::int32_t processed = 0;
            const std::int32_t status =
                instances[k]->RenderAudioSuite(stream.Inputs() + k * type.inputChannels,
                                               stream.Outputs() + k * type.outputChannels, frames, &processed);
            if (status != ORMA_STATUS_OK)
                throw Failure(first.Owner().ShortName() + " failed at sample " + std::to_string(rendered) +
                              " (status " + StatusText(status) + ")");
            // Any shortfall stops the render, with the position where it happened.
            if (processed != frames)
                throw Failure(first.Owner().ShortName() + " processed " + std::to_string(processed) + " of " +
                              std::to_string(frames) + " samples at sample " + std::to_string(rendered));
        }
        stream.Push(frames);
        rendered += frames;
        while (tick < TicksAt(rendered, rate))
            Tick(instances, options, ++tick);
        if (options.onProgress)
            options.onProgress(stream.InputFrames());
    }
    report.inputFrames = stream.InputFrames();
    report.outputFrames = stream.OutputFrames();
    report.nonFiniteSamples = stream.NonFiniteSamples();
    return report;
}

RealtimeRender::RealtimeRender(Instance& target, RenderOptions renderOptions)
    : RealtimeRender(std::vector<Instance*>{&target}, std::move(renderOptions))
{
}

RealtimeRender::RealtimeRender(std::vector<Instance*> targets, RenderOptions renderOptions)
    : instances(std::move(targets)), options(std::move(renderOptions))
{
    const EffectType& type = CheckInstances(instances);
    if (!type.IsRealTime())
        throw UsageError("'" + FourCharText(type.code) + "' is not a real-time type");
    if (options.blockFrames < 1)
        throw UsageError("the block size must be at least 1 frame");
}

RenderReport RealtimeRender::Run(SampleSource& source, SampleSink& sink)
{
    const EffectType& type = CheckInstances(instances);
    const int rate = instances.front()->SampleRate();
    RenderReport report;
    report.latency = instances.front()->Latency();
    // Random requests run from 1 to twice blockFrames, about blockFrames on average, so the
    // buffers are sized for the double.
    const int largest = options.randomBlocks ? 2 * options.blockFrames : options.blockFrames;
    const auto count = static_cast<int>(instances.size());
    BlockStream stream(source, sink, count * type.inputChannels, count * type.outputChannels, largest, report.latency,
                       options.align);

    // Hand-over between the two threads: the audio thread publishes frames rendered and counts
    // its events (a tick completed, the end); the user-interface side publishes the ticks it has run.
    std::atomic<std::int64_t> rendered{0};
    std::atomic<std::uint64_t> audioEvents{0};
    std::atomic<bool> audioDone{false};
    std::atomic<std::int64_t> ticksRun{0};
    std::atomic<bool> stop{false};
    std::exception_ptr audioError;
    // `dropped`, `dropStatus` and the stream are written only by the audio thread, and read here
    // only after the join.
    std::int64_t dropped = 0;
    std::int32_t dropStatus = 0;

    std::thread audio([&] {
        try {
            std::mt19937 random(options.seed);
            const auto range = static_cast<std::uint32_t>(largest);
            while (!stop.load() && !Cancelled(options)) {
                const int wanted = options.randomBlocks ? static_cast<int>(1 + random() % range) : largest;
                const int frames = stream.Pull(wanted);
                if (frames == 0)
                    break;
                bool droppedHere = false;
                for (std::size_t k = 0; k < instances.size(); ++k) {
                    const std::int32_t status = instances[k]->RenderRealTime(
                        stream.Inputs() + k * type.inputChannels, stream.Outputs() + k * type.outputChannels, frames);
                    // A failed block still goes to the sink as the outputs hold it; it counts once
                    // however many instances fail, and dropStatus keeps the last failure's status.
                    if (status != ORMA_STATUS_OK) {
                        droppedHere = true;
                        dropStatus = status;
                    }
                }
                dropped += droppedHere;
                stream.Push(frames);
                // fetch_add answers the previous total, so `total` includes this block.
                const std::int64_t total = rendered.fetch_add(frames) + frames;
                // The user-interface side has work only when a tick is complete.
                if (TicksAt(total, rate) > TicksAt(total - frames, rate)) {
                    audioEvents.fetch_add(1);
                    audioEvents.notify_one();
                }
                // The audio thread waits while more than kLeadTicks ticks ahead of those run; each
                // store to ticksRun changes the watched value and wakes it to check again.
                for (std::int64_t seen = ticksRun.load(); TicksAt(total, rate) > seen + kLeadTicks && !stop.load();
                     seen = ticksRun.load())
                    ticksRun.wait(seen);
            }
        } catch (...) {
            audioError = std::current_exception();
        }
        // `done` is stored before the final event, so the other side either reads done or is woken
        // by the event count changing.
        audioDone.store(true);
        audioEvents.fetch_add(1);
        audioEvents.notify_one();
    });

    const auto stopAudio = [&] {
        // A changed value wakes an audio thread waiting for ticks; the huge one lets it run on to `stop`.
        stop.store(true);
        // Half the maximum keeps seen + kLeadTicks in the wait condition from overflowing while
        // making that condition false.
        ticksRun.store(std::numeric_limits<std::int64_t>::max() / 2);
        ticksRun.notify_all();
    };
    std::exception_ptr uiError;
    try {
        std::int64_t tick = 0;
        for (;;) {
            // The event count is read before `done` and the frames, so any event after these loads
            // makes the wait return at once, and a pass that reads done also reads the final frame
            // count.
            const std::uint64_t seen = audioEvents.load();
            const bool done = audioDone.load();
            const std::int64_t frames = rendered.load();
            while (tick < TicksAt(frames, rate)) {
                Tick(instances, options, ++tick);
                ticksRun.store(tick);
                ticksRun.notify_one();
            }
            // Here progress is frames rendered, latency zeros included, unlike the offline render.
            if (options.onProgress)
                options.onProgress(frames);
            if (done)
                break;
            audioEvents.wait(seen);
        }
    } catch (...) {
        uiError = std::current_exception();
        // A failure on this side stops the audio thread, which is still joined before the error
        // goes on.
        stopAudio();
    }
    audio.join();
    // This side's error is raised before the audio thread's; a cancel gives "interrupted" only
    // once neither side failed.
    if (uiError)
        std::rethrow_exception(uiError);
    if (audioError)
        std::rethrow_exception(audioError);
    if (Cancelled(options))
        throw Failure("interrupted");
    report.inputFrames = stream.InputFrames();
    report.outputFrames = stream.OutputFrames();
    report.nonFiniteSamples = stream.NonFiniteSamples();
    report.droppedBlocks = dropped;
    report.dropStatus = dropStatus;
    return report;
}
