#pragma once

// The commands of `orma`. Each takes the arguments after its name and answers the exit code
// (0 ok, 1 failure while running); bad usage and failures that end the command are thrown as
// HostError and turned into "error:" lines and exit codes by main.

#include "apps/orma/console.h"

#include <atomic>
#include <span>
#include <string>

struct CommandContext {
    bool quiet = false;                         // --quiet before the command
    const std::atomic<bool>* cancel = nullptr;  // set by SIGINT, SIGTERM and SIGHUP
};

using Arguments = std::span<const std::string>;

class CommandLine;
// The console for a command: quiet when --quiet came before the command or in its options.
Console ConsoleOf(const CommandContext& context, const CommandLine& line);

int ListCommand(Arguments arguments, const CommandContext& context);
int InfoCommand(Arguments arguments, const CommandContext& context);
int RenderCommand(Arguments arguments, const CommandContext& context);
int PresetCommand(Arguments arguments, const CommandContext& context);
int EditorCommand(Arguments arguments, const CommandContext& context);
int PageTableCommand(Arguments arguments, const CommandContext& context);

// True (and the help printed on stdout) when the arguments ask for help.
bool PrintedHelp(Arguments arguments, const char* help);
