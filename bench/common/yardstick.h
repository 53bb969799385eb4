#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

class biQuad_Filter;

// The project's yardstick: the cost of one biQuad_Filter::Process step, so that engine costs
// compare across machines. In a benchmark, replace the state loop by
//     orma_bench::MeasureCostPerSample(state, hostSamplesPerIteration, [&] { ...one iteration... });
// which runs the loop and adds the counters "ns_per_sample" and "biquad_steps_per_sample" (thread
// CPU time per host sample, in ns and in biquad steps), "biquad_ns" (one step) and
// "mean_ns_per_sample". Link orma_bench_common.
//
// A shared or virtual machine swings by a third from one second to the next, so a yardstick
// measured once at start-up does not describe the conditions of a later benchmark. Here the
// iterations run in groups of some 8000 samples, each followed by a yardstick trial of as many
// steps, and the engine and the yardstick are timed apart. Since other programs only ever add
// time, ns_per_sample is the fastest group's and biquad_ns the fastest trial's: the steadiest
// figures; mean_ns_per_sample is the mean over all groups.
namespace orma_bench {

void MeasureCostPerSample(benchmark::State& state, std::int64_t samplesPerIteration, const std::function<void()>& iteration);

// Nanoseconds of one biquad step on this machine, measured on the first call (before any
// benchmark, for figures that need no interleaving).
double BiquadStepNanoseconds();

// The yardstick's kernel: one designed high-pass, one step per sample, float in and out.
void RunBiquadSteps(biQuad_Filter& filter, const float* in, float* out, int n);

// True in the ctest smoke run (ORMA_BENCH_SMOKE=1): measure briefly.
bool IsSmokeRun();

// Adds the "min" and "max" statistics over repetitions: read ns_per_sample and
// biquad_steps_per_sample from the "_min" rows and realtime_factor from the "_max" rows.
benchmark::internal::Benchmark* WithMinimumAndMaximum(benchmark::internal::Benchmark* benchmark);

} // namespace orma_bench
