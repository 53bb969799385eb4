#pragma once

// The output of every module on a fixed set of cases, reduced to a digest per case: every effect
// type at four host rates, at the defaults and at a setting that moves every control, on a
// recorded voice and a synthetic gliding vowel. Each plug-in keeps its digests in its own folder
// (output_digests.txt); a change that is not meant to move the audio leaves every line as it is.
//
// The recorded voice is alsa-utils' Front_Center.wav (48000 Hz), taken to the other rates by
// linear interpolation: no library call, so the input is the same bits on every machine.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio_reader.h"
#include "host/instance.h"
#include "tests/modules/module_list.h"
#include "tests/support/test_signals.h"

namespace output_digest {

inline constexpr int kRates[] = {44100, 48000, 96000, 192000};
// "changing": the defaults, every control moved a third of the way in, the bypass on at half way
// and off again at two thirds.
inline constexpr const char* kSettings[] = {"defaults", "moved", "changing"};
inline constexpr const char* kSignals[] = {"voice", "glide"};
// Blocks as a host might send them: not a power of two, so that the engines' chunking shows.
inline constexpr int kBlock = 500;

inline const char* kVoicePath = "/usr/share/sounds/alsa/Front_Center.wav";

struct Case {
    std::uint32_t type = 0;
    int rate = 0;
    std::string setting;
    std::string signal;

    // "tmNR 44100 moved voice": the key of the case's line in a digest file.
    std::string Key() const
    {
        return module_test::CodeText(type) + " " + std::to_string(rate) + " " + setting + " " + signal;
    }
};

inline std::vector<Case> Cases(const Module& module)
{
    std::vector<Case> cases;
    for (const EffectType& type : module.EffectTypes())
        for (const int rate : kRates)
            for (const char* setting : kSettings)
                for (const char* signal : kSignals)
                    cases.push_back({type.code, rate, setting, signal});
    return cases;
}

// The recorded voice at 48000 Hz, read once.
inline const std::vector<float>& RecordedVoice()
{
    static const std::vector<float> voice = [] {
        if (!std::filesystem::exists(kVoicePath))
            throw std::runtime_error(std::string("the recorded voice ") + kVoicePath +
                                     " is missing (Debian package alsa-utils)");
        AudioFileReader reader(kVoicePath);
        if (reader.Channels() != 1 || reader.Format().rate != 48000)
            throw std::runtime_error(std::string(kVoicePath) + " is not the 48000 Hz mono recording");
        std::vector<float> samples;
        float block[4096];
        float* channels[1] = {block};
        for (int n; (n = reader.Read(channels, 4096)) > 0;)
            samples.insert(samples.end(), block, block + n);
        return samples;
    }();
    return voice;
}

inline std::vector<float> Resampled(const std::vector<float>& in, int from, int to)
{
    if (from == to)
        return in;
    const std::size_t length = in.size() * static_cast<std::size_t>(to) / static_cast<std::size_t>(from);
    std::vector<float> out(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double position = static_cast<double>(n) * from / to;
        const auto i = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(i);
        const double next = i + 1 < in.size() ? static_cast<double>(in[i + 1]) : 0.0;
        out[n] = static_cast<float>(static_cast<double>(in[i]) * (1.0 - fraction) + next * fraction);
    }
    return out;
}

// A vowel whose pitch glides from 110 to 330 Hz and back over 1.5 s, peaking at half full scale (the
// trackers must follow it), with a hiss in the middle.
inline std::vector<float> GlidingVowel(int rate)
{
    const int length = rate * 3 / 2;
    std::vector<float> source(static_cast<std::size_t>(length));
    double phase = 0.0;
    for (int n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / length;
        const double hz = 110.0 * std::pow(3.0, 1.0 - std::abs(2.0 * t - 1.0));
        phase += hz / rate;
        source[static_cast<std::size_t>(n)] = static_cast<float>(phase - std::floor(phase) - 0.5);
    }
    biQuad_Filter formants[3] = {laryne_test::Formant(700.0, 110.0, rate), laryne_test::Formant(1220.0, 120.0, rate),
                                 laryne_test::Formant(2600.0, 160.0, rate)};
    std::vector<double> vowel(source.size());
    double peak = 0.0;
    for (std::size_t n = 0; n < source.size(); ++n) {
        double x = static_cast<double>(source[n]);
        for (auto& formant : formants)
            x = formant.Process(x);
        vowel[n] = x;
        peak = std::max(peak, std::abs(x));
    }
    // A hiss from 0.6 to 0.8 s, as of an "s": something for a de-esser to take down.
    unsigned noise = 12345u;
    std::vector<float> out(source.size());
    for (std::size_t n = 0; n < source.size(); ++n) {
        double x = 0.5 * vowel[n] / peak;
        if (n >= static_cast<std::size_t>(rate) * 6 / 10 && n < static_cast<std::size_t>(rate) * 8 / 10) {
            noise = noise * 1664525u + 1013904223u;
            x += 0.3 * (2.0 * (noise >> 8) / 16777216.0 - 1.0);
        }
        out[n] = static_cast<float>(x);
    }
    return out;
}

inline std::vector<float> Signal(const std::string& name, int rate)
{
    return name == "voice" ? Resampled(RecordedVoice(), 48000, rate) : GlidingVowel(rate);
}

inline bool IsBypass(const ControlInfo& control)
{
    return control.masterBypass || control.LongName() == "Bypass";
}

inline void SetBypass(Instance& instance, bool on)
{
    for (const ControlInfo& control : instance.Controls())
        if (IsBypass(control))
            instance.SetValue(control.index, instance.ToControlValue(control.index, on ? 1.0 : 0.0));
}

// Every control away from its default, in the plug-in's order: a slider to 70 % of its range (30 %
// where the default lies near 70 %), a list or switch to the item after the default. Bypass
// controls stay off, since they would hide every other control.
inline void MoveEveryControl(Instance& instance)
{
    for (const ControlInfo& control : instance.Controls()) {
        if (IsBypass(control))
            continue;
        const double now = instance.ToReal(control.index, control.defaultValue);
        double real = 0;
        if (control.continuous) {
            const double span = control.maximum - control.minimum;
            real = control.minimum + 0.7 * span;
            if (std::abs(now - real) < 0.1 * std::abs(span))
                real = control.minimum + 0.3 * span;
        } else {
            real = static_cast<double>((static_cast<int>(now) + 1) % control.itemCount);
        }
        instance.SetValue(control.index, instance.ToControlValue(control.index, real));
    }
}

// Every output channel of the case, one after the other.
inline std::vector<float> Render(const std::shared_ptr<Module>& module, const Case& c)
{
    const EffectType& type = module_test::TypeOf(*module, c.type);
    Instance instance(module, type);
    instance.SetSampleRate(c.rate);
    if (c.setting == "moved")
        MoveEveryControl(instance);
    instance.Reset(true);
    const std::vector<float> left = Signal(c.signal, c.rate);
    // A second input channel unlike the first: the same signal reversed.
    const std::vector<float> right(left.rbegin(), left.rend());
    const int frames = static_cast<int>(left.size());
    std::vector<float> out(static_cast<std::size_t>(frames) * static_cast<std::size_t>(type.outputChannels));
    for (int start = 0; start < frames; start += kBlock) {
        const int n = std::min(kBlock, frames - start);
        if (c.setting == "changing") {
            const auto crosses = [&](int fraction, int of) {
                const long at = static_cast<long>(frames) * fraction / of;
                return start <= at && at < start + n;
            };
            if (crosses(1, 3))
                MoveEveryControl(instance);
            if (crosses(1, 2) || crosses(2, 3))
                SetBypass(instance, crosses(1, 2));
        }
        const float* inputs[2] = {left.data() + start, right.data() + start};
        float* outputs[2] = {};
        for (int ch = 0; ch < type.outputChannels; ++ch)
            outputs[ch] = out.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(frames) + start;
        std::int32_t processed = 0;
        const std::int32_t status = type.IsRealTime() ? instance.RenderRealTime(inputs, outputs, n)
                                                      : instance.RenderAudioSuite(inputs, outputs, n, &processed);
        if (status != 0)
            throw std::runtime_error(c.Key() + ": the render answered " + std::to_string(status));
    }
    return out;
}

// FNV-1a over the samples' bits.
inline std::uint64_t Digest(const std::vector<float>& samples)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const float x : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

inline std::string DigestText(std::uint64_t digest)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

// Where a plug-in keeps its digests: "name=path,..." from the build.
inline std::filesystem::path DigestFile(const std::string& plugin)
{
    const std::string list = ORMA_PLUGIN_DIGEST_FILES;
    const std::string key = plugin + "=";
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        if (list.compare(at, key.size(), key) == 0)
            return list.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    throw std::runtime_error("the build names no digest file for " + plugin);
}

// Case key to digest text; empty when the file does not exist.
inline std::map<std::string, std::string> ReadDigests(const std::filesystem::path& file)
{
    std::map<std::string, std::string> digests;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t space = line.rfind(' ');
        if (space != std::string::npos)
            digests[line.substr(0, space)] = line.substr(space + 1);
    }
    return digests;
}

// Signal-to-error ratio of `b` against `a` in dB; infinite when they are equal.
inline double SignalToError(const std::vector<float>& a, const std::vector<float>& b)
{
    double signal = 0.0;
    double error = 0.0;
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n) {
        signal += static_cast<double>(a[n]) * static_cast<double>(a[n]);
        const double d = static_cast<double>(a[n]) - static_cast<double>(b[n]);
        error += d * d;
    }
    return 10.0 * std::log10(signal / error);
}

} // namespace output_digest
