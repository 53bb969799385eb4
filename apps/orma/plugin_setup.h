#pragma once

// What several commands share: finding the plug-in the user named, choosing an effect type, and
// making an instance with the user's preset and control settings applied.

#include "apps/orma/command_line.h"
#include "apps/orma/console.h"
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

// The type an input of `channels` renders through, and how many instances of it: one, or one per
// channel where `chosen` (--type) or, without it, every type of `form` taking that count is
// missing and a mono type (1 in, 1 out) is there, as studio hosts run a mono plug-in on a stereo
// track. Otherwise as ChooseType.
struct TypePlan {
    const EffectType* type = nullptr;
    int instances = 1;
};
TypePlan PlanType(const Module& module, const EffectType* chosen, Form form, int channels, const std::string& inputName);

// What a user should be told about how the channels of `input` run through `plan` (`instance` is
// its first instance, set up): each channel through its own instance; a type that reads the left
// input only, and the mono type that runs each channel; and in real time, that such a type's Master
// Bypass writes the left input to both outputs, where the offline bypass gives the input back whole.
std::vector<std::string> ChannelNotes(const Instance& instance, const TypePlan& plan, int channels,
                                      const std::string& input);

// What the user asked to set on an instance: a preset, then --set NAME=VALUE in order; with
// clamp, a number outside a control's range sets its nearest end.
struct ControlSetup {
    std::optional<std::string> preset;
    std::vector<std::pair<std::string, std::string>> settings;
    bool clamp = false;
};

// The --preset, --set and --clamp options, checked for form.
ControlSetup SetupOf(const CommandLine& line);

// An instance of `type` at `rate` with the setup applied. Where the plug-in refuses the rate with
// its defaults, the setup goes in first at a common rate (as InstanceLike does), and the rate after
// it. A rate the plug-in refuses with the setup is a failure saying at which rates it runs. `console` receives the preset's warnings and a note for each
// value clamped; null keeps them quiet (for an instance made again after they were said).
std::unique_ptr<Instance> MakeInstance(const std::shared_ptr<Module>& module, const EffectType& type, int rate,
                                       const ControlSetup& setup, const Console* console);

// "offline" or "real time".
const char* FormName(const EffectType& type);
