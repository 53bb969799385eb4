#pragma once

// What the reliability suite drives every module with, and what it holds the output to.
//
// The level a module promises: processed output within +-0.99999; a bypassed signal passes
// unlimited (it can be as large as the input), except where a plug-in limits its bypass too. The
// rate adapter's reconstruction cascade may ring above the limit at 2x and 4x rates; the bound
// there is the cascade's worst case for any signal within the limit (AdapterGain), so that only a
// real fault crosses it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/instance.h"
#include "tests/modules/module_list.h"

namespace reliability {

using namespace module_test;

inline constexpr float kLimit = 0.99999f;

// The sanitizer builds look for memory faults, undefined behaviour and races, which the first
// cases and seconds show as well as the rest: they run fewer rates and settings and shorter
// renders, so that the test command stays short. The plain build runs everything.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
// The rates of the hostile-audio and non-finite tables: plain, 2x and 4x (no 2x in sanitizer
// builds: the adapter runs the same code at both).
inline std::vector<int> TableRates()
{
    return kSanitized ? std::vector<int>{44100, 192000} : std::vector<int>{44100, 96000, 192000};
}
// How many quarters of a second of silence the engine-state probes read the state after.
inline constexpr int kSilentQuarters = kSanitized ? 8 : 40;

struct Promise {
    // The engine runs behind the rate adapter (2x and 4x rates ring through its cascades).
    bool rateAdapter = true;
    // The bypassed signal is limited as well (by the engine: the offline form's master bypass
    // copies the input as it is).
    bool bypassLimited = false;
};

// Per plug-in, as its orma_add_plugin declares (NO_RATE_ADAPTER, LIMITED_BYPASS).
Promise PromiseOf(const std::string& plugin);

// The largest factor by which the rate adapter at `rate` can raise a peak: for any signal from
// the engine through the interpolation cascade, or, with `wholePath`, for the input through both
// cascades (a bypassed signal). 1 where the adapter runs at factor 1.
double AdapterGain(int rate, bool wholePath);

// One effect type at one host rate, as a test parameter.
struct RateCase {
    TypeCase type;
    int rate = 0;
};
// Every effect type of every module with what the tests choose by, found once per program (each
// test program lists its cases at start-up, and loading the modules for every list would cost
// more than many a test).
struct TypeFacts {
    TypeCase type;
    bool realTime = false;
    bool offlineMasterBypass = false; // an offline type with a master bypass control
};
const std::vector<TypeFacts>& EveryType();
std::vector<TypeCase> TypesWhere(const std::function<bool(const TypeFacts&)>& chosen);
std::vector<RateCase> TypesAtRates(const std::vector<int>& rates);
std::vector<TypeCase> RealTimeTypes();
std::string RateCaseName(const testing::TestParamInfo<RateCase>& info);
void PrintTo(const RateCase& value, std::ostream* out);

// Every channel of a signal, host rate `rate`.
using Channels = std::vector<std::vector<float>>;

// The hostile signals, by name, for `channels` channels of `frames` samples at `rate`.
struct SignalKind {
    const char* name;
    std::function<Channels(int channels, int rate, int frames)> make;
};
const std::vector<SignalKind>& HostileSignals();
const SignalKind& HostileSignal(const std::string& name);
// Whether a stream at `rate` of a module with `promise` puts its input through the adapter's
// cascades.
inline bool Filtered(const Promise& promise, int rate) { return promise.rateAdapter && rate > 50000; }
// The test voices of module_list.h at `rate`, made once per rate and length and kept.
const Channels& CachedVoices(int channels, int rate, int frames);

// Control settings, by name: defaults, random, the extremes, the master bypass.
struct Setting {
    std::string name;
    std::function<void(Instance&)> apply;
};
std::vector<Setting> SettingsFor(const Instance& instance);
// Fewer: the defaults, random, both extremes and the master bypass (in sanitizer builds the
// defaults and the master bypass).
std::vector<Setting> KeySettingsFor(const Instance& instance);
// Every control but the master bypass at its minimum (pattern 0), maximum (1) or alternately one
// and the other by index (2, 3).
void SetControlsToExtremes(Instance& instance, int pattern);
// Every control but the master bypass at a random value, as SetControlsAtRandom; a value the
// plug-in refuses at its rate leaves that control as it was.
void RandomControls(Instance& instance, unsigned seed);
bool HasMasterBypass(const Instance& instance);
void SetMasterBypass(Instance& instance, bool on);

// What a run of blocks produced, sample by sample.
struct OutputWatch {
    long samples = 0;
    long nonFinite = 0;
    long subnormal = 0;
    long overBound = 0;
    double peak = 0.0;       // largest finite magnitude
    double worstRatio = 0.0; // largest magnitude over the bound in force
    long firstBad = -1;      // first sample non-finite or over the bound
    std::string firstBadText;

    bool Clean() const { return nonFinite == 0 && overBound == 0; }
    std::string Summary() const;
};

// One instance of one effect type fed block by block, each output sample checked against the
// module's promise as it stands for the block (the rate and the largest input so far).
class Stream {
public:
    Stream(std::shared_ptr<Module> module, const EffectType& type, int rate);

    Instance& Get() { return instance; }
    const EffectType& Type() const { return type; }
    const Promise& Promised() const { return promise; }
    // Changes the rate as a host does; false (and the rate unchanged) when the module refuses it,
    // which must come as its error naming the rate.
    bool TrySampleRate(int rate);
    // Renders `n` samples of `input` from `offset` in one call of the type's render form;
    // returns the module's status. Output lands in Output() (n samples per channel).
    std::int32_t Render(const Channels& input, long offset, int n);
    // Renders all of `input` in blocks of the sizes `nextBlock` gives.
    void RenderAll(const Channels& input, const std::function<int()>& nextBlock);
    const Channels& Output() const { return output; }
    // Everything rendered so far, when kept (KeepOutput).
    void KeepOutput(bool on) { keep = on; }
    const Channels& Kept() const { return kept; }
    // Non-finite input samples count as 0 toward the largest input.
    double LargestInput() const { return largestInput; }
    // The bound the next block is held to.
    double Bound() const;

    OutputWatch watch;
    long allocationsAfterFirstBlock = 0;
    bool countAllocations = false;
    long blocks = 0;

private:
    std::shared_ptr<Module> module;
    EffectType type;
    Promise promise;
    Instance instance;
    Channels output;
    Channels kept;
    bool keep = false;
    double largestInput = 0.0;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

// A deterministic stream of numbers for the tests' choices.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : state(seed * 2654435761u + 0x9e3779b9u) {}
    std::uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // 0 .. n - 1
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    double Unit() { return (Next() >> 8) / 16777216.0; }

private:
    std::uint32_t state;
};

inline bool IsSubnormal(float x) { return x != 0.0f && std::fabs(x) < std::numeric_limits<float>::min(); }
inline bool IsSubnormal(double x) { return x != 0.0 && std::fabs(x) < std::numeric_limits<double>::min(); }
// Neither non-finite nor subnormal: a value an engine may keep in its state.
inline bool IsSound(double x) { return std::isfinite(x) && !IsSubnormal(x); }

// A figure for the suite's table, per plug-in and column: the largest value tallied, or with
// keepLargest false their sum. The table is printed when the program ends.
void Tally(const std::string& plugin, const std::string& column, double value, bool keepLargest = true);

} // namespace reliability
