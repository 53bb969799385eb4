/*
 * Prints the named plug-in's page-table resource to standard output byte for byte through fwrite,
 * after the shared help and option checks.
 */
#include "apps/orma/commands.h"
#include "apps/orma/command_line.h"
#include "apps/orma/plugin_setup.h"

#include "host/host_error.h"

#include <cstdio>

namespace {

constexpr const char* kHelp = R"(usage: orma pagetable PLUGIN

Prints the module's page-table resource (XML, CR LF line ends), the control-surface page layouts
of its real-time types.

options:
  -h, --help    this text
)";

}  // namespace

int PageTableCommand(Arguments arguments, const CommandContext&)
{
    if (PrintedHelp(arguments, kHelp))
        return 0;
    static constexpr OptionSpec kOptions[] = {{"quiet", 'q'}};
    const CommandLine line("pagetable", arguments, kOptions);
    // Exactly one positional, the plug-in name; LoadPlugin turns an unknown name into bad usage.
    line.ExpectPositional(1, 1, "PLUGIN");
    const auto module = LoadPlugin(line.Positional()[0]);
    const std::string table = module->PageTable();
    // An empty table makes the command fail instead of printing nothing.
    if (table.empty())
        throw Failure(module->ShortName() + " carries no page table");
    std::fwrite(table.data(), 1, table.size(), stdout);
    return 0;
}
