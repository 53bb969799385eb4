/*
 * Shared support for the reliability tests. It works out the output bound a plug-in promises: the
 * limit times the rate adapter's worst gain, raised to the largest input seen when the bypass is
 * not limited. It lists every effect type once as facts that the parameterised suites filter,
 * builds the named hostile signals, and moves controls to defaults, extremes or random values.
 * Stream renders blocks, counts allocations after the first block and records faults in its
 * OutputWatch. Adapter gains, voices and type facts are cached in function-local statics, the maps
 * behind mutexes, and Tally fills a locked table that a global test environment prints at the end.
 */
#include "tests/reliability/reliability.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <numbers>
#include <sstream>
#include <tuple>

#include "tests/dsp/test_engines.h"
#include "tests/support/allocation_counter.h"

namespace reliability {

// Both facts are looked up by plug-in name; Stream::Bound and the hostile-threads test use them to
// decide how far the bound widens.
Promise PromiseOf(const std::string& plugin)
{
    return {.rateAdapter = RunsBehindRateAdapter(plugin), .bypassLimited = LimitsBypass(plugin)};
}

namespace {

// The adapter's response at `rate` to a unit impulse, by the engine's first output sample
// (interpolation alone) or by an input sample at each phase (both cascades, identity engine);
// returns the worst sum of magnitudes that one output phase collects.
double WorstGain(int rate, bool wholePath)
{
    // collected has four slots, so this relies on FactorFor never returning more than 4 for the
    // rates measured.
    const int factor = Downsample_DSP::FactorFor(rate);
    constexpr int kLength = 16384;
    double collected[4] = {};
    // With the whole path, the impulse is placed once at each input phase q, because where it
    // lands relative to the decimation decides which output phase collects it.
    const int phases = wholePath ? factor : 1;
    for (int q = 0; q < phases; ++q) {
        // A fresh engine for each phase, so no filter state carries from one run into the next.
        TestEngine engine(rate, wholePath ? TestEngine::Mode::kIdentity : TestEngine::Mode::kImpulse);
        std::vector<float> in(kLength, 0.0f);
        std::vector<float> out(kLength, 0.0f);
        if (wholePath)
            in[static_cast<std::size_t>(q)] = 1.0f;
        // 16384 is a whole number of 1024-sample blocks, so every sample is processed; the second
        // pointer is null because the engine is run on one channel.
        for (int start = 0; start < kLength; start += 1024) {
            float* inputs[2] = {in.data() + start, nullptr};
            float* outputs[2] = {out.data() + start, nullptr};
            engine.Process(inputs, outputs, 1024);
        }
        // Magnitudes are summed by t modulo factor, over all runs: with factor 2, even outputs add
        // into slot 0 and odd outputs into slot 1.
        for (int t = 0; t < kLength; ++t)
            collected[static_cast<std::size_t>(t % factor)] += std::fabs(static_cast<double>(out[static_cast<std::size_t>(t)]));
    }
    // Only the first factor slots hold sums; the larger one is the gain a unit-magnitude input can
    // reach in one output sample.
    return *std::max_element(collected, collected + factor);
}

} // namespace

double AdapterGain(int rate, bool wholePath)
{
    const int factor = Downsample_DSP::FactorFor(rate);
    if (factor == 1)
        return 1.0;
    static std::mutex lock;
    static std::map<std::pair<int, bool>, double> known;
    const std::lock_guard hold(lock);
    // Keyed by factor rather than rate, so all rates with one factor share a single measurement,
    // taken at 96000 Hz for factor 2 and at 192000 Hz otherwise.
    const auto key = std::make_pair(factor, wholePath);
    auto found = known.find(key);
    if (found == known.end())
        found = known.emplace(key, WorstGain(factor == 2 ? 96000 : 192000, wholePath)).first;
    return found->second;
}

const std::vector<TypeFacts>& EveryType()
{
    // Every plug-in is loaded once, on first use; the parameter generators of the suites all read
    // this list.
    static const std::vector<TypeFacts> types = [] {
        std::vector<TypeFacts> found;
        for (const std::string& name : PluginNames()) {
            const auto module = LoadPlugin(name);
            for (const EffectType& type : module->EffectTypes())
                found.push_back({.type = {name, type.code},
                                 .realTime = type.IsRealTime(),
                                 .offlineMasterBypass = type.IsAudioSuite() && HasMasterBypass(Instance(module, type))});
        }
        return found;
    }();
    return types;
}

std::vector<TypeCase> TypesWhere(const std::function<bool(const TypeFacts&)>& chosen)
{
    std::vector<TypeCase> types;
    for (const TypeFacts& facts : EveryType())
        if (chosen(facts))
            types.push_back(facts.type);
    return types;
}

std::vector<RateCase> TypesAtRates(const std::vector<int>& rates)
{
    std::vector<RateCase> cases;
    for (const TypeFacts& facts : EveryType())
        for (const int rate : rates)
            cases.push_back({facts.type, rate});
    return cases;
}

std::vector<TypeCase> RealTimeTypes()
{
    return TypesWhere([](const TypeFacts& facts) { return facts.realTime; });
}

std::string RateCaseName(const testing::TestParamInfo<RateCase>& info)
{
    return info.param.type.plugin + "_" + CodeText(info.param.type.code) + "_" + std::to_string(info.param.rate);
}

void PrintTo(const RateCase& value, std::ostream* out)
{
    *out << value.type.plugin << " '" << CodeText(value.type.code) << "' at " << value.rate << " Hz";
}

const Channels& CachedVoices(int channels, int rate, int frames)
{
    static std::mutex lock;
    static std::map<std::tuple<int, int, int>, Channels> made;
    const std::lock_guard hold(lock);
    const auto key = std::make_tuple(channels, rate, frames);
    auto found = made.find(key);
    if (found == made.end()) {
        // The voices repeat exactly every 1/30 s (6 periods of the first channel's 180 Hz, 9 of
        // the second's 270 Hz): where that is a whole number of samples, one stretch of it is
        // made and repeated, which is much faster than making the whole length.
        Channels voices;
        // At 48000 Hz the stretch is 4800 samples (three repeats of 1/30 s), and sample i takes
        // the value at i % 4800; shorter lengths are simply made whole.
        if (rate % 30 == 0 && frames > rate / 10) {
            const Channels stretch = Voices(channels, rate, rate / 10);
            voices.assign(stretch.size(), std::vector<float>(static_cast<std::size_t>(frames)));
            for (std::size_t c = 0; c < stretch.size(); ++c)
                for (std::size_t i = 0; i < voices[c].size(); ++i)
                    voices[c][i] = stretch[c][i % stretch[c].size()];
        } else {
            voices = Voices(channels, rate, frames);
        }
        found = made.emplace(key, std::move(voices)).first;
    }
    return found->second;
}

namespace {

// The largest finite float, used as a spike size.
constexpr float kHuge = std::numeric_limits<float>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Channels Filled(int channels, int frames, const std::function<float(int c, int i)>& sample)
{
    Channels signal(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            signal[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = sample(c, i);
    return signal;
}

// The voice with `value` written over [from, from + length) of channel c (a length of 0: one sample).
void Overwrite(Channels& signal, int c, long from, long length, float value)
{
    auto& channel = signal[static_cast<std::size_t>(c)];
    // A length below 1 still writes one sample, and the loop stops at the end of the channel, so a
    // run that would overrun is cut short.
    for (long i = from; i < from + std::max(1L, length) && i < static_cast<long>(channel.size()); ++i)
        channel[static_cast<std::size_t>(i)] = value;
}

float NoiseSample(std::uint32_t& state)
{
    // A linear congruential step; the top 24 bits divided by 2^23 give [0, 2), and subtracting 1
    // gives [-1, 1).
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 8) / 8388608.0 - 1.0);
}

// Spikes of +-`size` every tenth of a second, and a run of 64 in the middle.
Channels WithSpikes(Channels s, int rate, float size)
{
    // Spikes alternate by their count: at 48000 Hz the one at 4800 is -size, the one at 9600 is
    // +size, and so on.
    const long frames = static_cast<long>(s[0].size());
    for (int c = 0; c < static_cast<int>(s.size()); ++c) {
        for (long at = rate / 10; at < frames; at += rate / 10)
            Overwrite(s, c, at, 0, (at / (rate / 10)) % 2 == 0 ? size : -size);
        // The 64-sample run is written after the spikes, so it overwrites any spike that falls in
        // the middle.
        Overwrite(s, c, frames / 2, 64, size);
    }
    return s;
}

} // namespace

const SignalKind& HostileSignal(const std::string& name)
{
    const auto& kinds = HostileSignals();
    // A linear search by exact name; an unknown name throws, which fails the calling test at once.
    const auto found = std::find_if(kinds.begin(), kinds.end(), [&name](const SignalKind& k) { return name == k.name; });
    if (found == kinds.end())
        throw std::invalid_argument("no signal " + name);
    return *found;
}

const std::vector<SignalKind>& HostileSignals()
{
    // Each kind pairs a name with a maker taking (channels, rate, frames); the list is built once
    // and kept for the program's life.
    static const std::vector<SignalKind> kinds = {
        {"silence", [](int ch, int, int n) { return Filled(ch, n, [](int, int) { return 0.0f; }); }},
        {"voice", [](int ch, int rate, int n) { return CachedVoices(ch, rate, n); }},
        {"square 100 Hz full scale",
         [](int ch, int rate, int n) {
             // At 48000 Hz a half period is 240 samples; the c % 2 comparison makes channel 1 the
             // inverse of channel 0.
             const int half = rate / 200;
             return Filled(ch, n, [half](int c, int i) { return ((i / half) % 2 == c % 2) ? 1.0f : -1.0f; });
         }},
        {"square at a quarter of the rate",
         [](int ch, int, int n) { return Filled(ch, n, [](int, int i) { return (i / 2) % 2 == 0 ? 1.0f : -1.0f; }); }},
        {"full scale at the Nyquist frequency",
         [](int ch, int, int n) { return Filled(ch, n, [](int, int i) { return i % 2 == 0 ? 1.0f : -1.0f; }); }},
        {"DC +1", [](int ch, int, int n) { return Filled(ch, n, [](int, int) { return 1.0f; }); }},
        {"voice, then DC -1",
         [](int ch, int rate, int n) {
             // Overwriting n samples from n / 2 is cut at the end of the channel, so the whole
             // second half becomes -1.
             Channels s = CachedVoices(ch, rate, n);
             for (int c = 0; c < ch; ++c)
                 Overwrite(s, c, n / 2, n, -1.0f);
             return s;
         }},
        {"full-scale noise",
         [](int ch, int, int n) {
             // A fixed seed makes the noise the same on every call; the state is shared by
             // reference across both channels.
             std::uint32_t state = 7;
             return Filled(ch, n, [&state](int, int) { return NoiseSample(state); });
         }},
        {"1 kHz sine at 0 dBFS",
         [](int ch, int rate, int n) {
             return Filled(ch, n, [rate](int, int i) {
                 // The phase comes from the sample index alone, so every channel carries the same
                 // sine.
                 return static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate));
             });
         }},
        {"voice times 1e6",
         [](int ch, int rate, int n) {
             Channels s = CachedVoices(ch, rate, n);
             for (auto& channel : s)
                 for (float& x : channel)
                     x *= 1e6f;
             return s;
         }},
        {"square 100 Hz at +-1e30",
         [](int ch, int rate, int n) {
             // Unlike the full-scale square, both channels are in phase here.
             const int half = rate / 200;
             return Filled(ch, n, [half](int, int i) { return (i / half) % 2 == 0 ? 1e30f : -1e30f; });
         }},
        {"voice with spikes of 1e33",
         [](int ch, int rate, int n) { return WithSpikes(CachedVoices(ch, rate, n), rate, 1e33f); }},
        {"voice with spikes of the largest float",
         [](int ch, int rate, int n) { return WithSpikes(CachedVoices(ch, rate, n), rate, kHuge); }},
        {"subnormal noise",
         [](int ch, int, int n) {
             // Scaling the [-1, 1) noise by the smallest normal float puts its magnitudes at or
             // below that value, so nearly every sample is subnormal.
             std::uint32_t state = 11;
             return Filled(ch, n, [&state](int, int) {
                 return NoiseSample(state) * std::numeric_limits<float>::min();
             });
         }},
        {"voice scaled into the subnormals",
         [](int ch, int rate, int n) {
             Channels s = CachedVoices(ch, rate, n);
             for (auto& channel : s)
                 for (float& x : channel)
                     x *= 1e-38f;
             return s;
         }},
        {"voice with NaN and infinities",
         [](int ch, int rate, int n) {
             Channels s = CachedVoices(ch, rate, n);
             for (int c = 0; c < ch; ++c) {
                 // Later channels are shifted by 1/50 s, 960 samples at 48000 Hz, so the bursts do
                 // not line up across channels.
                 const long shift = c * rate / 50;
                 Overwrite(s, c, rate / 10 + shift, 0, kNaN);
                 Overwrite(s, c, rate / 5 + shift, 100, kNaN);
                 Overwrite(s, c, rate * 3 / 10 + shift, 0, kInf);
                 Overwrite(s, c, rate * 31 / 100 + shift, 0, -kInf);
                 // Each i writes one sample, cycling NaN, +infinity, -infinity over 500 samples.
                 for (long i = 0; i < 500; ++i)
                     Overwrite(s, c, rate * 2 / 5 + shift + i, 0, i % 3 == 0 ? kNaN : i % 3 == 1 ? kInf : -kInf);
             }
             return s;
         }},
        {"NaN only", [](int ch, int, int n) { return Filled(ch, n, [](int, int) { return kNaN; }); }},
        {"infinities only",
         [](int ch, int, int n) { return Filled(ch, n, [](int, int i) { return i % 2 == 0 ? kInf : -kInf; }); }},
        {"voice with every kind of bad sample",
         [](int ch, int rate, int n) {
             Channels s = CachedVoices(ch, rate, n);
             // One bad value every 997 samples, from sample 97 on channel 0 and 110 on channel 1;
             // k is not reset, so channel 1 continues the cycle where channel 0 stopped.
             constexpr float kBad[] = {kNaN, kInf, -kInf, 1e33f, -1e33f, 1e30f, -1e30f, 1e-40f, -1e-45f};
             int k = 0;
             for (int c = 0; c < ch; ++c)
                 for (long i = 97 + c * 13; i < n; i += 997)
                     Overwrite(s, c, i, 0, kBad[k++ % std::size(kBad)]);
             return s;
         }},
    };
    return kinds;
}

bool HasMasterBypass(const Instance& instance)
{
    // True if any control is flagged as the master bypass.
    return std::any_of(instance.Controls().begin(), instance.Controls().end(),
                       [](const ControlInfo& control) { return control.masterBypass; });
}

void SetMasterBypass(Instance& instance, bool on)
{
    // On sets each bypass control to its maximum and off to its minimum, both converted through
    // ToControlValue.
    for (const ControlInfo& control : instance.Controls())
        if (control.masterBypass)
            instance.SetValue(control.index, instance.ToControlValue(control.index, on ? control.maximum : control.minimum));
}

void SetControlsToExtremes(Instance& instance, int pattern)
{
    for (const ControlInfo& control : instance.Controls()) {
        // The master bypass is skipped, so extreme settings never take the engine out of the path.
        if (control.masterBypass)
            continue;
        // Pattern 0 puts every control at its minimum, 1 at its maximum, 2 even indices at the
        // maximum, 3 odd indices; any other value behaves as 0.
        const bool top = pattern == 1 || (pattern == 2 && control.index % 2 == 0) || (pattern == 3 && control.index % 2 == 1);
        // A value the plug-in refuses at this rate leaves the control where it was.
        instance.TrySetValue(control.index, instance.ToControlValue(control.index, top ? control.maximum : control.minimum));
    }
}

void RandomControls(Instance& instance, unsigned seed)
{
    Dice dice(seed);
    for (const ControlInfo& control : instance.Controls()) {
        if (control.masterBypass)
            continue;
        // A continuous control gets a uniform value in [minimum, maximum], a list control an item
        // index below itemCount; one seed always gives one setting.
        const double real = control.continuous ? control.minimum + dice.Unit() * (control.maximum - control.minimum)
                                               : static_cast<double>(dice.Below(control.itemCount));
        instance.TrySetValue(control.index, instance.ToControlValue(control.index, real));
    }
}

std::vector<Setting> SettingsFor(const Instance& instance)
{
    // Seven settings always, plus the master bypass as an eighth when the type has one.
    std::vector<Setting> settings = {
        {"defaults", [](Instance&) {}},
        {"random 11", [](Instance& i) { SetControlsAtRandom(i, 11); }},
        {"random 12", [](Instance& i) { SetControlsAtRandom(i, 12); }},
        {"all controls at their minimum", [](Instance& i) { SetControlsToExtremes(i, 0); }},
        {"all controls at their maximum", [](Instance& i) { SetControlsToExtremes(i, 1); }},
        {"controls alternately at maximum and minimum", [](Instance& i) { SetControlsToExtremes(i, 2); }},
        {"controls alternately at minimum and maximum", [](Instance& i) { SetControlsToExtremes(i, 3); }},
    };
    if (HasMasterBypass(instance))
        settings.push_back({"master bypass", [](Instance& i) { SetMasterBypass(i, true); }});
    return settings;
}

std::vector<Setting> KeySettingsFor(const Instance& instance)
{
    // Sanitized builds keep only defaults and master bypass, other builds five names; a type
    // without a bypass loses that entry, and SettingsFor's order is kept.
    const std::vector<std::string> kept = kSanitized
        ? std::vector<std::string>{"defaults", "master bypass"}
        : std::vector<std::string>{"defaults", "random 11", "all controls at their minimum",
                                   "all controls at their maximum", "master bypass"};
    std::vector<Setting> settings = SettingsFor(instance);
    std::erase_if(settings, [&kept](const Setting& s) { return std::find(kept.begin(), kept.end(), s.name) == kept.end(); });
    return settings;
}

std::string OutputWatch::Summary() const
{
    std::ostringstream text;
    text << samples << " samples: " << nonFinite << " non-finite, " << overBound << " over the bound, " << subnormal
         << " subnormal, peak " << peak << ", largest share of the bound " << worstRatio;
    if (firstBad >= 0)
        text << "; first fault: " << firstBadText;
    return text.str();
}

Stream::Stream(std::shared_ptr<Module> module_, const EffectType& type_, int rate)
    : module(std::move(module_)), type(type_), promise(PromiseOf(module->ShortName())), instance(module, type),
      output(static_cast<std::size_t>(type.outputChannels)),
      inputPointers(static_cast<std::size_t>(std::max(type.inputChannels, 1))),
      outputPointers(static_cast<std::size_t>(std::max(type.outputChannels, 1)))
{
    instance.SetSampleRate(rate);
}

bool Stream::TrySampleRate(int rate)
{
    const int before = instance.SampleRate();
    // Only HostError is caught; the refusal must name the rate and leave the previous rate in
    // place, and any other exception propagates to the test.
    try {
        instance.SetSampleRate(rate);
    } catch (const HostError& error) {
        // The refusal comes as the module's error naming the rate, and the rate stays.
        EXPECT_NE(std::string(error.what()).find(std::to_string(rate)), std::string::npos) << error.what();
        EXPECT_EQ(instance.SampleRate(), before);
        return false;
    }
    return true;
}

double Stream::Bound() const
{
    // Recomputed on each call because the rate can change mid-stream; largestInput only grows, so
    // for a fixed rate the bound never falls.
    const auto gain = [this](bool wholePath) {
        return promise.rateAdapter ? AdapterGain(instance.SampleRate(), wholePath) : 1.0;
    };
    double bound = static_cast<double>(kLimit) * gain(false);
    // The offline form's master bypass copies the input without the engine: unlimited there.
    if (!promise.bypassLimited || type.IsAudioSuite())
        bound = std::max(bound, largestInput * gain(true));
    // Rounding to float, and the dither (about 1e-12) that a bypassed signal carries.
    return bound * (1.0 + 1e-6) + 1e-9;
}

std::int32_t Stream::Render(const Channels& input, long offset, int n)
{
    // Buffers grow to the largest block so far and never shrink; only the first n samples are read
    // afterwards.
    for (std::size_t c = 0; c < output.size(); ++c)
        if (output[c].size() < static_cast<std::size_t>(n))
            output[c].resize(static_cast<std::size_t>(n));
    for (int c = 0; c < type.inputChannels; ++c) {
        const float* x = input[static_cast<std::size_t>(c)].data() + offset;
        inputPointers[static_cast<std::size_t>(c)] = x;
        // The block's own input is counted before Bound is computed, so a bypassed large sample is
        // judged against a bound that already includes it.
        for (int i = 0; i < n; ++i)
            if (std::isfinite(x[i]))
                largestInput = std::max(largestInput, std::fabs(static_cast<double>(x[i])));
    }
    for (int c = 0; c < type.outputChannels; ++c)
        outputPointers[static_cast<std::size_t>(c)] = output[static_cast<std::size_t>(c)].data();

    std::int32_t status = 0;
    {
        // The counter covers only the render call, and allocations in the first block are not
        // added, as that block may set things up.
        const AllocationCounter counter;
        std::int32_t processed = 0;
        status = type.IsRealTime() ? instance.RenderRealTime(inputPointers.data(), outputPointers.data(), n)
                                   : instance.RenderAudioSuite(inputPointers.data(), outputPointers.data(), n, &processed);
        if (countAllocations && blocks > 0)
            allocationsAfterFirstBlock += counter.Count();
    }
    ++blocks;

    const double bound = Bound();
    for (int c = 0; c < type.outputChannels; ++c) {
        for (int i = 0; i < n; ++i) {
            const float y = output[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
            const double magnitude = std::fabs(static_cast<double>(y));
            const bool finite = std::isfinite(y);
            if (!finite)
                ++watch.nonFinite;
            else
                watch.peak = std::max(watch.peak, magnitude);
            if (IsSubnormal(y))
                ++watch.subnormal;
            if (finite)
                watch.worstRatio = std::max(watch.worstRatio, magnitude / bound);
            // Non-finite samples are counted apart and never as over the bound, so one bad sample
            // is not counted twice.
            const bool over = finite && magnitude > bound;
            if (over)
                ++watch.overBound;
            if ((!finite || over) && watch.firstBad < 0) {
                // samples still counts the earlier blocks here (it advances at the end), so
                // firstBad is an index into the whole stream.
                watch.firstBad = watch.samples + i;
                std::ostringstream text;
                text << "sample " << watch.firstBad << " (of this stream) channel " << c << ": " << y << ", bound "
                     << bound << " at " << instance.SampleRate() << " Hz";
                watch.firstBadText = text.str();
            }
        }
    }
    if (keep) {
        // Kept output appends only the n samples rendered in this block, channel by channel.
        kept.resize(output.size());
        for (std::size_t c = 0; c < output.size(); ++c)
            kept[c].insert(kept[c].end(), output[c].begin(), output[c].begin() + n);
    }
    watch.samples += n;
    return status;
}

void Stream::RenderAll(const Channels& input, const std::function<int()>& nextBlock)
{
    // Empty input renders nothing; channel 0's length sets the frame count for all channels.
    const long frames = static_cast<long>(input.empty() ? 0 : input[0].size());
    for (long offset = 0; offset < frames;) {
        // The last block is cut to what is left: 48000 frames in blocks of 1024 give 46 full
        // blocks and one of 896.
        const int n = static_cast<int>(std::min<long>(nextBlock(), frames - offset));
        // A non-zero status is recorded as a failure but rendering goes on, so later blocks are
        // still checked.
        EXPECT_EQ(Render(input, offset, n), 0) << "block at " << offset;
        offset += n;
    }
}

namespace {

// Rows by plug-in, then by column; the std::map prints plug-ins alphabetically, while columns
// keeps their first-seen order.
struct Table {
    std::mutex lock;
    std::map<std::string, std::map<std::string, double>> rows;
    std::vector<std::string> columns;
};

Table& TheTable()
{
    static Table table;
    return table;
}

// Prints the table when the program ends, one row per plug-in.
class TablePrinter : public testing::Environment {
public:
    // Runs after every test; with nothing tallied it prints nothing.
    void TearDown() override
    {
        Table& table = TheTable();
        const std::lock_guard hold(table.lock);
        if (table.rows.empty())
            return;
        std::printf("\nreliability table:\n");
        for (const auto& [plugin, row] : table.rows) {
            std::printf("  %s:", plugin.c_str());
            for (const std::string& column : table.columns)
                if (const auto found = row.find(column); found != row.end())
                    std::printf("  %s %.6g;", column.c_str(), found->second);
            std::printf("\n");
        }
    }
};

// Registered during static initialisation; googletest takes ownership of the environment.
[[maybe_unused]] testing::Environment* const kPrinter = testing::AddGlobalTestEnvironment(new TablePrinter);

} // namespace

void Tally(const std::string& plugin, const std::string& column, double value, bool keepLargest)
{
    Table& table = TheTable();
    const std::lock_guard hold(table.lock);
    if (std::find(table.columns.begin(), table.columns.end(), column) == table.columns.end())
        table.columns.push_back(column);
    auto& row = table.rows[plugin];
    const auto found = row.find(column);
    if (found == row.end())
        row[column] = value;
    else
        found->second = keepLargest ? std::max(found->second, value) : found->second + value;
}

} // namespace reliability
