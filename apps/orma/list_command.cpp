/*
 * Lists every module the loader finds. For each one it prints the short name, path, plug-in name,
 * manufacturer and version, then each effect type's code, form, channel counts and name. A module
 * whose stem, compared without case, was already seen is reported as hidden and never loaded. A
 * module whose load throws a HostError becomes a warning and is skipped, so the rest still print;
 * main turns that warning into exit code 1.
 */
#include "apps/orma/commands.h"
#include "apps/orma/command_line.h"
#include "apps/orma/plugin_setup.h"

#include "host/four_char.h"
#include "host/host_error.h"
#include "host/module.h"
#include "host/module_loader.h"

#include <cstdio>
#include <set>

namespace {

constexpr const char* kHelp = R"(usage: orma list

Lists the plug-in modules found, each with its plug-in name and effect types (type code, form,
channels in and out, name). Modules are searched for next to the program, in the build's module
folder and in the folders of ORMA_MODULE_PATH (separated by ':'); the first module of a name wins.
A plug-in is named on the command line by its module file's stem (laryne for laryne.dpm). A
module file that cannot be loaded (not a shared object, cut short, ...) is skipped with a warning
(the exit code is then 1); the others are listed.

options:
  -h, --help    this text
)";

}  // namespace

int ListCommand(Arguments arguments, const CommandContext& context)
{
    if (PrintedHelp(arguments, kHelp))
        return 0;
    // quiet is accepted so that -q after the command parses; ConsoleOf combines it with a -q given
    // before the command.
    static constexpr OptionSpec kOptions[] = {{"quiet", 'q'}};
    const CommandLine line("list", arguments, kOptions);
    const Console console = ConsoleOf(context, line);
    // Any positional argument is bad usage, since list takes none.
    line.ExpectPositional(0, 0, "no arguments");

    const ModuleLoader loader;
    const auto modules = loader.FindAll();
    // Finding no module is not a failure: the note names every folder searched, joined as "a, b",
    // and the command returns 0.
    if (modules.empty()) {
        std::string folders;
        for (const auto& folder : loader.Folders())
            folders += (folders.empty() ? "" : ", ") + folder.string();
        console.Note("no modules found in " + folders);
        return 0;
    }
    std::set<std::string> names;
    for (const auto& path : modules) {
        // The stem is lowercased before the set check, so Laryne.dpm after laryne.dpm counts as a
        // duplicate; the first path in FindAll's order keeps the name.
        if (!names.insert(ToLower(path.stem().string())).second) {
            std::printf("%s  %s  (hidden by the module of that name above)\n", path.stem().c_str(), path.c_str());
            continue;
        }
        try {
            const auto module = Module::Load(path);
            std::printf("%s  %s\n  %s (%s), version %d\n", module->ShortName().c_str(), path.c_str(),
                        module->PluginName().c_str(), module->ManufacturerName().c_str(), module->Version());
            for (const auto& type : module->EffectTypes())
                std::printf("  '%s'  %-9s  %d in, %d out  %s\n", FourCharText(type.code).c_str(), FormName(type),
                            type.inputChannels, type.outputChannels, type.name.c_str());
        } catch (const HostError& error) {
            // One module that cannot be loaded (a file cut short, ...) hides none of the others.
            Console::Warning(std::string(error.what()) + "; skipped");
        }
    }
    // Returns 0 even after a skipped module; the warning it left decides the exit code in main.
    return 0;
}
