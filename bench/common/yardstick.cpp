#include "bench/common/yardstick.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "toolkit/dsp/biquad_filter.h"

namespace orma_bench {

namespace {

constexpr int kBlock = 1024;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The filter every engine uses most: the 30 Hz high-pass of the pitch trackers, on a fixed
// signal of kBlock samples.
struct Yardstick {
    biQuad_Filter filter;
    std::vector<float> in = std::vector<float>(kBlock);
    std::vector<float> out = std::vector<float>(kBlock);

    Yardstick()
    {
        filter.SetSampleRate(48000.0);
        filter.DesignHighPass(30.0, 0.707);
        for (int i = 0; i < kBlock; ++i)
            in[static_cast<std::size_t>(i)] = static_cast<float>((i * 7919 % 2001) - 1000) * 1e-3f;
    }

    // Thread CPU seconds of `blocks` blocks of kBlock steps.
    double Time(int blocks)
    {
        const double start = ThreadCpuSeconds();
        for (int block = 0; block < blocks; ++block) {
            RunBiquadSteps(filter, in.data(), out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        return ThreadCpuSeconds() - start;
    }
};

// The cost of one reading of the clock, the median of back-to-back pairs.
double ClockCost()
{
    std::vector<double> pairs;
    for (int i = 0; i < 101; ++i) {
        const double first = ThreadCpuSeconds();
        pairs.push_back(ThreadCpuSeconds() - first);
    }
    std::nth_element(pairs.begin(), pairs.begin() + 50, pairs.end());
    return pairs[50];
}

double MeasureBiquadStep()
{
    const bool smoke = IsSmokeRun();
    const int warmUpBlocks = smoke ? 8 : 4096;
    const int trials = smoke ? 3 : 21;
    const int blocksPerTrial = smoke ? 8 : 256;

    Yardstick yardstick;
    yardstick.Time(warmUpBlocks); // brings the core up to speed before the clock starts

    // The median of several trials shrugs off an interrupt or a frequency step in one of them.
    std::vector<double> perStep;
    for (int trial = 0; trial < trials; ++trial)
        perStep.push_back(yardstick.Time(blocksPerTrial) * 1e9 / (double(blocksPerTrial) * kBlock));
    std::nth_element(perStep.begin(), perStep.begin() + trials / 2, perStep.end());
    return perStep[static_cast<std::size_t>(trials / 2)];
}

} // namespace

bool IsSmokeRun()
{
    const char* smoke = std::getenv("ORMA_BENCH_SMOKE");
    return smoke != nullptr && smoke[0] == '1';
}

void RunBiquadSteps(biQuad_Filter& filter, const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(filter.Process(static_cast<double>(in[i])));
}

double BiquadStepNanoseconds()
{
    static const double nanoseconds = MeasureBiquadStep();
    return nanoseconds;
}

void MeasureCostPerSample(benchmark::State& state, std::int64_t samplesPerIteration, const std::function<void()>& iteration)
{
    // The iterations run in groups of at least kGroupSamples samples, each group followed by a
    // yardstick trial of as many steps: a few percent of an engine's time, left out of both
    // figures. Reading the thread CPU clock takes a system call (over a microsecond on a
    // virtual machine), so every interval is long and has the clock's own cost taken off.
    // Other programs only ever add time, so the fastest group and the fastest trial are the
    // steadiest figures; the mean over all groups is reported beside them.
    constexpr std::int64_t kGroupSamples = 8 * kBlock;
    const std::int64_t groupIterations =
        std::max<std::int64_t>(1, (kGroupSamples + samplesPerIteration - 1) / samplesPerIteration);
    const double groupSamples = static_cast<double>(groupIterations * samplesPerIteration);
    const double clock = ClockCost();
    Yardstick yardstick;
    double totalSeconds = 0.0;
    double fastestGroup = 0.0; // seconds per sample
    double fastestTrial = 0.0; // seconds per step
    auto keepFastest = [](double& fastest, double value) {
        if (fastest == 0.0 || value < fastest)
            fastest = value;
    };
    auto runTrial = [&] {
        const double seconds = yardstick.Time(kGroupSamples / kBlock) - clock;
        keepFastest(fastestTrial, seconds / static_cast<double>(kGroupSamples));
    };

    std::int64_t inGroup = 0;
    double groupStart = ThreadCpuSeconds();
    for (auto _ : state) {
        iteration();
        if (++inGroup < groupIterations)
            continue;
        const double seconds = ThreadCpuSeconds() - groupStart - clock;
        totalSeconds += seconds;
        keepFastest(fastestGroup, seconds / groupSamples);
        state.PauseTiming();
        runTrial();
        state.ResumeTiming();
        inGroup = 0;
        groupStart = ThreadCpuSeconds();
    }
    if (inGroup > 0) {
        // A short last group (or a run shorter than one group) counts towards the mean only,
        // unless it is all there is.
        const double seconds = ThreadCpuSeconds() - groupStart - clock;
        totalSeconds += seconds;
        if (fastestGroup == 0.0)
            keepFastest(fastestGroup, seconds / static_cast<double>(inGroup * samplesPerIteration));
    }
    if (fastestTrial == 0.0)
        runTrial();

    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(samplesPerIteration);
    const double nanoseconds = fastestGroup * 1e9;
    const double biquadStep = fastestTrial * 1e9;
    state.counters["ns_per_sample"] = nanoseconds;
    state.counters["mean_ns_per_sample"] = samples > 0 ? totalSeconds * 1e9 / samples : 0.0;
    state.counters["biquad_ns"] = biquadStep;
    state.counters["biquad_steps_per_sample"] = biquadStep > 0 ? nanoseconds / biquadStep : 0.0;
}

benchmark::internal::Benchmark* WithMinimumAndMaximum(benchmark::internal::Benchmark* benchmark)
{
    return benchmark
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

} // namespace orma_bench
