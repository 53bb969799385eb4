/*
 * Implements "orma preset", whose two actions are chosen by the first positional. save builds an
 * instance of the chosen type at a fixed rate with the preset and --set options applied. It writes
 * MakePreset's record through SafeOutput, then warns about settings the record cannot carry. show
 * decodes a file's settings record and prints each entry. Given a plug-in, show also restores the
 * file into a fresh instance to print the control name and value text each entry maps to.
 */
#include "apps/orma/commands.h"
#include "apps/orma/command_line.h"
#include "apps/orma/plugin_setup.h"

#include "host/control_lookup.h"
#include "host/four_char.h"
#include "host/host_error.h"
#include "host/presets.h"
#include "host/safe_output.h"
#include "host/settings_record.h"

#include <cstdio>
#include <set>

namespace {

constexpr const char* kHelp = R"(usage: orma preset save PLUGIN FILE [options]
       orma preset show FILE [PLUGIN]

A preset file is the plug-in's settings record, byte for byte: a 56-byte header (this host writes
the plug-in's identity into it) and one entry per stored control.

save    writes the plug-in's settings (its defaults, or a preset's settings, changed by --set)
        into FILE; a --set of a control the record does not store (the Master Bypass) gives a
        warning
show    decodes FILE's entries; given PLUGIN, also the value texts they mean to it

options (save):
  --preset OLD        start from preset OLD's settings instead of the defaults (to edit a preset;
                      FILE may be OLD itself, with --force)
  --set NAME=VALUE    set a control first, repeatable, applied after --preset (see orma render
                      --help)
  --clamp             a --set number outside its control's range sets the nearest end
  --type CODE         the effect type whose instance is saved; default the module's first
  -f, --force         replace an existing FILE
  -h, --help          this text
)";

// Both save and show set up their instances at this rate.
constexpr int kRate = 44100;

int Save(const CommandLine& line, const Console& console)
{
    // Positional 0 is "save" itself, so three positionals mean save PLUGIN FILE.
    line.ExpectPositional(3, 3, "save PLUGIN FILE");
    const ControlSetup setup = SetupOf(line);
    const auto module = LoadPlugin(line.Positional()[1]);
    // Without --type, ChooseType returns the module's first type of any form.
    const EffectType& type = ChooseType(*module, line.Value("type"), Form::Any);
    const auto instance = MakeInstance(module, type, kRate, setup, &console);
    const std::vector<unsigned char> record = MakePreset(*instance);
    const std::string path = line.Positional()[2];
    // The record is written in full before Commit, and the size note follows only once Commit has
    // returned.
    SafeOutput output(path, line.Has("force"));
    for (const auto& note : output.LeftoverNotes())
        console.Note(note);
    output.Write(record.data(), record.size());
    output.Commit();
    console.Note(path + ": " + std::to_string(record.size()) + "-byte preset for " + module->PluginName());
    // A setting the record cannot carry (the master bypass) would be lost without a word.
    std::set<int> unsaved;
    // This runs after the commit, against the instance's final values. A --set that leaves an
    // unstored control at its default gives no warning. A control already warned about is not
    // reported a second time.
    for (const auto& [name, text] : setup.settings) {
        const ControlInfo& control = FindControl(*instance, name);
        if (!control.stored && instance->Value(control.index) != control.defaultValue &&
            unsaved.insert(control.index).second)
            Console::Warning("preset save: " + control.LongName() + " (" + FourCharText(control.id) +
                             ") is not stored in a preset; " + path + " leaves it out");
    }
    return 0;
}

std::string EntryValue(const SettingsEntry& entry)
{
    char text[64];
    // 'd' and 'f' entries print their real field with 17 significant digits, enough to read the
    // double back exactly; every other type prints the integer field.
    if (entry.type == 'd' || entry.type == 'f')
        std::snprintf(text, sizeof text, "%.17g", entry.real);
    else
        std::snprintf(text, sizeof text, "%d", entry.integer);
    return text;
}

int Show(const CommandLine& line)
{
    // Positional 0 is "show"; FILE is required and PLUGIN optional.
    line.ExpectPositional(2, 3, "show FILE [PLUGIN]");
    // The shared option list accepts the save-only options, so show rejects them itself.
    if (line.Has("set") || line.Has("clamp") || line.Has("type") || line.Has("force") || line.Has("preset"))
        throw UsageError("preset show: takes no --preset, --set, --clamp, --type or --force (see orma preset --help)");
    const std::string path = line.Positional()[1];
    const std::vector<unsigned char> bytes = ReadPresetFile(path);
    const SettingsRecord record = DecodeSettingsRecord(bytes, path);

    std::unique_ptr<Instance> instance;
    if (line.Positional().size() == 3) {
        const auto module = LoadPlugin(line.Positional()[2]);
        // show takes the module's first type of any form, since it has no --type.
        instance = std::make_unique<Instance>(module, ChooseType(*module, std::nullopt, Form::Any));
        instance->SetSampleRate(kRate);
        // The file is loaded again through LoadPreset and restored into the instance, whose values
        // then give each entry's text.
        const std::vector<unsigned char> preset = LoadPreset(path, *instance);
        for (const auto& warning : RestorePreset(*instance, preset, path))
            Console::Warning(warning);
    }

    std::printf("%s: settings record of %zu bytes, %zu entries", path.c_str(), bytes.size(), record.entries.size());
    if (record.identity)
        std::printf(", made for %s ('%s' '%s')", record.identity->name.c_str(),
                    FourCharText(record.identity->manufacturer).c_str(), FourCharText(record.identity->product).c_str());
    std::printf("\n");
    for (const auto& entry : record.entries) {
        std::printf("  %c  %-6s %-24s", entry.type, ("'" + entry.name + "'").c_str(), EntryValue(entry).c_str());
        if (instance) {
            const ControlInfo* control = nullptr;
            // Entries are matched to controls by four-character text; if several controls match,
            // the last one wins.
            for (const auto& candidate : instance->Controls())
                if (FourCharText(candidate.id) == entry.name)
                    control = &candidate;
            if (!control)
                std::printf("  (no such control)");
            else
                std::printf("  %s = \"%s\"", control->LongName().c_str(), instance->ValueText(control->index).c_str());
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

// quiet is listed so that -q parses here too; only save receives a Console, while show prints its
// listing directly.
int PresetCommand(Arguments arguments, const CommandContext& context)
{
    if (PrintedHelp(arguments, kHelp))
        return 0;
    static constexpr OptionSpec kOptions[] = {
        {"preset", 0, true}, {"set", 0, true, true}, {"clamp"}, {"type", 0, true}, {"force", 'f'}, {"quiet", 'q'}};
    const CommandLine line("preset", arguments, kOptions);
    if (line.Positional().empty())
        throw UsageError("preset: expected save or show (see orma preset --help)");
    const std::string& action = line.Positional()[0];
    if (action == "save")
        return Save(line, ConsoleOf(context, line));
    if (action == "show")
        return Show(line);
    throw UsageError("preset: unknown action '" + action + "'; expected save or show");
}
