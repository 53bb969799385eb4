#pragma once

// What several commands share: finding the plug-in the user named, choosing an effect type, and
// making an instance with the user's preset and control settings applied.

#include "apps/orma/command_line.h"
#include "host/instance.h"
#include "host/module.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A short name or a module path; an unknown name is bad usage listing the plug-ins found.
std::shared_ptr<Module> LoadPlugin(const std::string& name);

enum class Form { Any, Offline, RealTime };

// The type named by `code` ('tmNR' or tmNR), which must be of `form` unless Any; without a code,
// the first type of `form` taking `inputChannels` (0: any count). A code the module lacks is bad
// usage; a missing type for a channel count is a failure naming `inputName`.
const EffectType& ChooseType(const Module& module, const std::optional<std::string>& code, Form form,
                             int inputChannels = 0, const std::string& inputName = {});

// The --set NAME=VALUE options, split and checked for form.
std::vector<std::pair<std::string, std::string>> ControlSettings(const CommandLine& line);

// An instance of `type` at `rate` with the preset (if any) restored and then each setting entered.
std::unique_ptr<Instance> MakeInstance(const std::shared_ptr<Module>& module, const EffectType& type, int rate,
                                       const std::optional<std::string>& presetPath,
                                       const std::vector<std::pair<std::string, std::string>>& settings);

// "offline" or "real time".
const char* FormName(const EffectType& type);
