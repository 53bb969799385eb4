#include "bench/common/yardstick.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "toolkit/dsp/biquad_filter.h"

namespace orma_bench {

namespace {

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The filter every engine uses most: the 30 Hz high-pass of the pitch trackers.
biQuad_Filter MakeYardstickFilter()
{
    biQuad_Filter filter;
    filter.SetSampleRate(48000.0);
    filter.DesignHighPass(30.0, 0.707);
    return filter;
}

double MeasureBiquadStep()
{
    constexpr int kBlock = 1024;
    const bool smoke = IsSmokeRun();
    const int warmUpBlocks = smoke ? 8 : 4096;
    const int trials = smoke ? 3 : 21;
    const int blocksPerTrial = smoke ? 8 : 256;

    std::vector<float> in(kBlock), out(kBlock);
    for (int i = 0; i < kBlock; ++i)
        in[static_cast<std::size_t>(i)] = static_cast<float>((i * 7919 % 2001) - 1000) * 1e-3f;
    biQuad_Filter filter = MakeYardstickFilter();
    // Brings the core up to speed before the clock starts.
    for (int block = 0; block < warmUpBlocks; ++block) {
        RunBiquadSteps(filter, in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }

    // The median of several trials shrugs off an interrupt or a frequency step in one of them.
    std::vector<double> perStep;
    for (int trial = 0; trial < trials; ++trial) {
        const double start = ThreadCpuSeconds();
        for (int block = 0; block < blocksPerTrial; ++block) {
            RunBiquadSteps(filter, in.data(), out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        perStep.push_back((ThreadCpuSeconds() - start) * 1e9 / (double(blocksPerTrial) * kBlock));
    }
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
    const double biquadStep = BiquadStepNanoseconds(); // before the clock starts
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
        iteration();
    const double seconds = ThreadCpuSeconds() - start;

    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(samplesPerIteration);
    const double nanoseconds = samples > 0 ? seconds * 1e9 / samples : 0.0;
    state.counters["ns_per_sample"] = nanoseconds;
    state.counters["biquad_steps_per_sample"] = nanoseconds / biquadStep;
}

} // namespace orma_bench
