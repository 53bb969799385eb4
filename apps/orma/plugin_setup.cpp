/*
 * Implements the plug-in lookup, effect-type choice and instance setup that several commands
 * share. LoadPlugin resolves a name through a fresh ModuleLoader. ChooseType and PlanType pick an
 * EffectType from the module's list, and OfForm is the one test of whether a type fits a Form.
 * ChannelNotes reads an instance that is already set up to explain how its channels are handled.
 * MakeInstance builds the Instance and applies a ControlSetup that SetupOf parsed from the command
 * line. The joiners at the top build error texts that list what exists.
 */
#include "apps/orma/plugin_setup.h"

#include "host/control_lookup.h"
#include "host/four_char.h"
#include "host/host_error.h"
#include "host/module_loader.h"
#include "host/presets.h"
#include "host/rate_range.h"

namespace {

// Names are joined with ", ", and an empty list gives "none", so an error text never ends on
// nothing.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const auto& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined.empty() ? "none" : joined;
}

// Unlike JoinNames, an empty folder list gives an empty string.
std::string FolderList(const ModuleLoader& loader)
{
    std::string list;
    for (const auto& folder : loader.Folders())
        list += (list.empty() ? "" : ", ") + folder.string();
    return list;
}

// Any skips both tests; Offline asks IsAudioSuite and RealTime asks IsRealTime.
bool OfForm(const EffectType& type, Form form)
{
    return form == Form::Any || (form == Form::Offline && type.IsAudioSuite()) ||
           (form == Form::RealTime && type.IsRealTime());
}

// Each matching type reads as 'tmNR' 2 in 2 out, joined by ", "; no match gives "none".
std::string TypeList(const Module& module, Form form)
{
    std::string list;
    for (const auto& type : module.EffectTypes())
        if (OfForm(type, form))
            list += (list.empty() ? "" : ", ") + ("'" + FourCharText(type.code) + "' ") +
                    std::to_string(type.inputChannels) + " in " + std::to_string(type.outputChannels) + " out";
    return list.empty() ? "none" : list;
}

}  // namespace

const char* FormName(const EffectType& type) { return type.IsRealTime() ? "real time" : "offline"; }

// An unresolved name throws UsageError, naming the short names the loader found and the folders it
// searched.
std::shared_ptr<Module> LoadPlugin(const std::string& name)
{
    const ModuleLoader loader;
    const auto path = loader.Resolve(name);
    if (!path)
        throw UsageError("no plug-in '" + name + "'; found: " + JoinNames(loader.ShortNames()) + " (searched " +
                         FolderList(loader) + ")");
    return Module::Load(*path);
}

const EffectType& ChooseType(const Module& module, const std::optional<std::string>& code, Form form,
                             int inputChannels, const std::string& inputName)
{
    const std::string plugin = module.ShortName();
    if (code) {
        // A code ParseFourChar rejects matches no type, so it ends in the "has no effect type"
        // error quoting the text as given.
        const auto wanted = ParseFourChar(*code);
        for (const auto& type : module.EffectTypes()) {
            if (!wanted || type.code != *wanted)
                continue;
            // The first type carrying the code decides: if its form is wrong, that is bad usage
            // listing the types of the requested form.
            if (!OfForm(type, form))
                throw UsageError(plugin + ": type '" + FourCharText(type.code) + "' is for " + FormName(type) +
                                 " rendering; its " + (form == Form::RealTime ? "real-time" : "offline") +
                                 " types: " + TypeList(module, form));
            return type;
        }
        throw UsageError(plugin + " has no effect type '" + *code + "'; its types: " + TypeList(module, Form::Any));
    }
    // Without a code, the first type in module order that fits the form wins, provided its input
    // count matches; inputChannels 0 accepts any count.
    for (const auto& type : module.EffectTypes())
        if (OfForm(type, form) && (inputChannels == 0 || type.inputChannels == inputChannels))
            return type;
    // Both of these are Failure rather than UsageError. With 0 channels, only a module lacking the
    // form gets here.
    if (inputChannels == 0)
        throw Failure(plugin + " has no " + (form == Form::RealTime ? "real-time" : "offline") + " effect type");
    throw Failure(inputName + ": " + std::to_string(inputChannels) + " channel(s), but " + plugin + " has no " +
                  (form == Form::RealTime ? "real-time" : "offline") + " type for that; its types: " +
                  TypeList(module, form));
}

// Preference order: an explicit type, split into one instance per channel when it is mono and the
// input has several; then an exact input-count match; then a mono type run once per channel; else
// ChooseType's error. For example, a stereo input to a module with only a 1-in 1-out type gives
// {that type, 2}.
TypePlan PlanType(const Module& module, const EffectType* chosen, Form form, int channels, const std::string& inputName)
{
    const auto isMono = [](const EffectType& type) { return type.inputChannels == 1 && type.outputChannels == 1; };
    if (chosen)
        return {chosen, channels > 1 && isMono(*chosen) ? channels : 1};
    for (const auto& type : module.EffectTypes())
        if (OfForm(type, form) && type.inputChannels == channels)
            return {&type};
    for (const auto& type : module.EffectTypes())
        if (OfForm(type, form) && isMono(type) && channels > 1)
            return {&type, channels};
    // When channels is above 0, this search fails again, so it throws the channel-count failure;
    // with 0 it returns the form's first type.
    return {&ChooseType(module, std::nullopt, form, channels, inputName)};
}

namespace {

// Finds the first control marked masterBypass and reads its current value in real units; nonzero
// means on, and no such control means off.
bool MasterBypassOn(const Instance& instance)
{
    for (const auto& control : instance.Controls())
        if (control.masterBypass)
            return instance.ToReal(control.index, instance.Value(control.index)) != 0;
    return false;
}

}  // namespace

std::vector<std::string> ChannelNotes(const Instance& instance, const TypePlan& plan, int channels,
                                      const std::string& input)
{
    const EffectType& type = *plan.type;
    const std::string plugin = instance.Owner().ShortName() + " '" + FourCharText(type.code) + "'";
    // Several instances means one per channel, and that note is the only one given.
    if (plan.instances > 1)
        return {input + ": " + plugin + " takes 1 channel; each of the " + std::to_string(plan.instances) +
                " channels runs through its own instance, with the same settings"};
    // The left-input notes apply only to two-channel input through a type that ReadsFirstInputOnly
    // reports.
    if (channels != 2 || !ReadsFirstInputOnly(type))
        return {};
    // With bypass on, a real-time type gets the bypass note and an offline type gets no note at
    // all.
    if (MasterBypassOn(instance))
        return type.IsRealTime() ? std::vector<std::string>{input + ": " + plugin +
                                                            " with Master Bypass on writes the left input to both "
                                                            "outputs (the offline types' bypass gives the input back "
                                                            "whole)"}
                                 : std::vector<std::string>{};
    std::string note = input + ": " + plugin + " reads the left input only: the right channel is not read";
    const Form form = type.IsRealTime() ? Form::RealTime : Form::Offline;
    // The hint names the first 1-in 1-out type of the same form as the instance's type, if the
    // module has one.
    for (const auto& mono : instance.Owner().EffectTypes())
        if (OfForm(mono, form) && mono.inputChannels == 1 && mono.outputChannels == 1)
            return {note + " (--type " + FourCharText(mono.code) + " runs each channel through its own instance)"};
    return {note};
}

// ParseAssignment gets a label such as "render: --set" for its error texts; settings keep the
// order of the --set options.
ControlSetup SetupOf(const CommandLine& line)
{
    ControlSetup setup;
    setup.preset = line.Value("preset");
    for (const auto& text : line.Values("set"))
        setup.settings.push_back(ParseAssignment(text, line.Command() + ": --set"));
    setup.clamp = line.Has("clamp");
    return setup;
}

std::unique_ptr<Instance> MakeInstance(const std::shared_ptr<Module>& module, const EffectType& type, int rate,
                                       const ControlSetup& setup, const Console* console)
{
    // A setting may be what lets the plug-in run at the rate (LISPA's high-pass must lie below half
    // of it): where the defaults rule the rate out, the setup goes in at a common rate and the rate
    // after it, so that the rates ProbeRates gives for the setup are the rates taken here.
    auto instance = std::make_unique<Instance>(module, type);
    int start = rate;
    // A refused rate throws this instance away; a fresh one goes to a common rate, and having no
    // common rate is a failure naming the requested rate.
    if (!instance->TrySetSampleRate(rate)) {
        instance = std::make_unique<Instance>(module, type);
        const auto common = SetCommonRate(*instance);
        if (!common)
            throw Failure(RateRefusal(*instance, rate));
        start = *common;
    }
    if (setup.preset) {
        // The preset goes in before any --set, so a --set overrides the preset's value for that
        // control.
        const std::vector<unsigned char> preset = LoadPreset(*setup.preset, *instance);
        const std::vector<std::string> warnings = RestorePreset(*instance, preset, *setup.preset);
        // The console pointer only gates these warnings; they are issued through the static
        // Console::Warning.
        if (console)
            for (const auto& warning : warnings)
                Console::Warning(warning);
    }
    if (!setup.settings.empty()) {
        // scratch is a second instance of the same type at the start rate, handed to
        // SetControlFromText together with the real one.
        Instance scratch(module, type);
        scratch.SetSampleRate(start);
        for (const auto& [name, text] : setup.settings) {
            const std::string note = SetControlFromText(*instance, scratch, name, text, setup.clamp);
            if (!note.empty() && console)
                console->Note(module->ShortName() + ": " + note);
        }
    }
    // start differs from rate only after the common-rate path: the requested rate is tried again
    // now that the setup is in, and a second refusal is a failure.
    if (start != rate && !instance->TrySetSampleRate(rate))
        throw Failure(RateRefusal(*instance, rate));
    return instance;
}
