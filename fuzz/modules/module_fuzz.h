#pragma once

// The plug-in modules of the build, loaded once as a host loads them, for the fuzzers that feed
// their controls and settings outside input. An input's first byte chooses an effect type of any
// module (modulo their count), so one target covers every module that lands.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/instance.h"
#include "host/module.h"

namespace module_fuzz {

struct TypeChoice {
    std::shared_ptr<Module> module;
    EffectType type;
};

// Every effect type of every module in ORMA_PLUGIN_LIST, from ORMA_MODULE_DIR or the build's folder.
inline const std::vector<TypeChoice>& Types()
{
    static const std::vector<TypeChoice> types = [] {
        std::vector<TypeChoice> all;
        const char* folder = std::getenv("ORMA_MODULE_DIR");
        std::stringstream list(ORMA_PLUGIN_LIST);
        for (std::string name; std::getline(list, name, ',');) {
            if (name.empty())
                continue;
            auto module = Module::Load(std::filesystem::path(folder != nullptr ? folder : ORMA_BUILD_MODULE_DIR) /
                                       (name + ".dpm"));
            for (const EffectType& type : module->EffectTypes())
                all.push_back({module, type});
        }
        return all;
    }();
    return types;
}

// The rate the fuzzers' instances run at: one every control's whole range is valid at.
inline constexpr int kRate = 48000;

// A broken property: says which and stops the fuzzer as a crash would.
[[noreturn]] inline void Broken(const TypeChoice& choice, const std::string& what)
{
    std::fprintf(stderr, "%s '%s': %s\n", choice.module->ShortName().c_str(), choice.type.name.c_str(), what.c_str());
    std::abort();
}

} // namespace module_fuzz
