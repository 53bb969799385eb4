#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

class biQuad_Filter;

// The project's yardstick: the cost of one biQuad_Filter::Process step, measured once per program
// run, so that engine costs compare across machines. In a benchmark, replace the state loop by
//     orma_bench::MeasureCostPerSample(state, hostSamplesPerIteration, [&] { ...one iteration... });
// which runs the loop and adds the counters "ns_per_sample" and "biquad_steps_per_sample" (thread
// CPU time per host sample, in ns and in biquad steps). Link orma_bench_common.
namespace orma_bench {

void MeasureCostPerSample(benchmark::State& state, std::int64_t samplesPerIteration, const std::function<void()>& iteration);

// Nanoseconds of one biquad step on this machine, measured on the first call.
double BiquadStepNanoseconds();

// The yardstick's kernel: one designed high-pass, one step per sample, float in and out.
void RunBiquadSteps(biQuad_Filter& filter, const float* in, float* out, int n);

// True in the ctest smoke run (ORMA_BENCH_SMOKE=1): measure briefly.
bool IsSmokeRun();

} // namespace orma_bench
