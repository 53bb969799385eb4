#pragma once

// The plug-in modules of this build, loaded as a host loads them, and what the module-level
// tests drive them with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/instance.h"
#include "host/module.h"
#include "tests/support/test_signals.h"

namespace module_test {

// The names in one of the comma-separated lists the build passes.
inline std::vector<std::string> ListedNames(const char* listed)
{
    std::vector<std::string> names;
    std::stringstream list(listed);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

// The modules orma_add_plugin made, by short name.
inline std::vector<std::string> PluginNames() { return ListedNames(ORMA_PLUGIN_LIST); }

// As the plug-in's orma_add_plugin declares: its engine runs behind the rate adapter unless
// NO_RATE_ADAPTER, and its bypassed signal is limited too with LIMITED_BYPASS.
inline bool RunsBehindRateAdapter(const std::string& plugin)
{
    return std::ranges::count(ListedNames(ORMA_PLUGINS_WITHOUT_RATE_ADAPTER), plugin) == 0;
}
inline bool LimitsBypass(const std::string& plugin)
{
    return std::ranges::count(ListedNames(ORMA_PLUGINS_LIMITING_BYPASS), plugin) > 0;
}

inline std::shared_ptr<Module> LoadPlugin(const std::string& name)
{
    // The test's environment names the folder; listing the tests at build time has only the build's.
    const char* folder = std::getenv("ORMA_MODULE_DIR");
    return Module::Load(std::filesystem::path(folder != nullptr ? folder : ORMA_BUILD_MODULE_DIR) / (name + ".dpm"));
}

// One effect type of one module, as a test parameter.
struct TypeCase {
    std::string plugin;
    std::uint32_t code = 0;
};

inline std::string CodeText(std::uint32_t code)
{
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

inline std::vector<TypeCase> AllTypes()
{
    std::vector<TypeCase> cases;
    for (const std::string& name : PluginNames()) {
        const auto module = LoadPlugin(name);
        for (const EffectType& type : module->EffectTypes())
            cases.push_back({name, type.code});
    }
    return cases;
}

inline std::string TypeCaseName(const testing::TestParamInfo<TypeCase>& info)
{
    return info.param.plugin + "_" + CodeText(info.param.code);
}

inline const EffectType& TypeOf(const Module& module, std::uint32_t code)
{
    for (const EffectType& type : module.EffectTypes())
        if (type.code == code)
            return type;
    throw std::runtime_error("no effect type " + CodeText(code));
}

// A voice-like test signal for every channel: a vowel at 180 Hz, the second channel a fifth
// higher, so that channels never coincide.
inline std::vector<std::vector<float>> Voices(int channels, int rate, int frames)
{
    std::vector<std::vector<float>> voices;
    for (int c = 0; c < channels; ++c)
        voices.push_back(laryne_test::Vowel(rate / (180.0 * (c == 0 ? 1.0 : 1.5)), frames, rate, 0.4));
    return voices;
}

// Sets every control but the master bypass to a value drawn from `seed`: sliders anywhere in
// their range, lists and switches any item.
inline void SetControlsAtRandom(Instance& instance, unsigned seed)
{
    std::uint32_t state = seed * 2654435761u + 1u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    };
    for (const ControlInfo& control : instance.Controls()) {
        if (control.masterBypass)
            continue;
        const double real = control.continuous
                                ? control.minimum + next() * (control.maximum - control.minimum)
                                : static_cast<double>(static_cast<int>(next() * control.itemCount));
        instance.SetValue(control.index, instance.ToControlValue(control.index, real));
    }
}

} // namespace module_test
