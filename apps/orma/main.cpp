// orma: renders audio files through ORMA plug-in modules and inspects them.

#include "apps/orma/commands.h"

#include "host/host_error.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kHelp = R"(usage: orma COMMAND [ARGUMENTS]

Renders audio files through the ORMA plug-in modules and inspects them.

commands:
  list        the modules found, their plug-ins and effect types
  info        a plug-in's controls, latency and meters
  render      process audio files through a plug-in
  preset      save a preset or show what one holds
  editor      draw a plug-in's editor window into a PNG
  pagetable   print a module's page-table resource

"orma COMMAND --help" describes each. --quiet (-q) silences notes and the progress bar; warnings
and errors remain.

exit codes: 0 ok, 1 a failure while running (or a warning), 2 bad usage.
)";

std::atomic<bool> interrupted{false};

extern "C" void OnSignal(int) { interrupted.store(true); }

void CatchInterrupts()
{
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool WantsQuiet(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--quiet" || argument == "-q")
            return true;
    }
    return false;
}

int Run(const std::string& command, Arguments arguments, const CommandContext& context)
{
    try {
        if (command == "list")
            return ListCommand(arguments, context);
        if (command == "info")
            return InfoCommand(arguments, context);
        if (command == "render")
            return RenderCommand(arguments, context);
        if (command == "preset")
            return PresetCommand(arguments, context);
        if (command == "editor")
            return EditorCommand(arguments, context);
        if (command == "pagetable")
            return PageTableCommand(arguments, context);
        Console::Error("unknown command '" + command + "'; commands: list, info, render, preset, editor, pagetable");
        return 2;
    } catch (const HostError& error) {
        Console::Error(error.what());
        return error.Kind() == ErrorKind::BadUsage ? 2 : 1;
    } catch (const std::exception& error) {
        Console::Error(error.what());
        return 1;
    }
}

}  // namespace

bool PrintedHelp(Arguments arguments, const char* help)
{
    for (const auto& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            std::fputs(help, stdout);
            return true;
        }
    }
    return false;
}

int main(int argc, char** argv)
{
    const std::vector<std::string> all(argv + 1, argv + argc);
    if (all.empty()) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const std::string& command = all[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const Arguments arguments(all.data() + 1, all.size() - 1);
    CatchInterrupts();
    const CommandContext context{Console(WantsQuiet(all)), &interrupted};
    const int code = Run(command, arguments, context);
    return code == 0 && Console::Warned() ? 1 : code;
}
