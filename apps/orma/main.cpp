// orma: renders audio files through ORMA plug-in modules and inspects them.

#include "apps/orma/commands.h"
#include "apps/orma/command_line.h"

#include "host/host_error.h"
#include "host/safe_output.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kHelp = R"(usage: orma [-q] COMMAND [ARGUMENTS]

Renders audio files through the ORMA plug-in modules and inspects them.

commands:
  list        the modules found, their plug-ins and effect types
  info        a plug-in's controls, latency and meters
  render      process audio files through a plug-in
  preset      save a preset or show what one holds
  editor      draw a plug-in's editor window into a PNG
  pagetable   print a module's page-table resource

"orma COMMAND --help" describes each. --quiet (-q), before the command or among its options,
silences notes and the progress bar; warnings and errors remain. One-letter options without a
value combine (-fq). --version prints the program's version.

exit codes: 0 ok, 1 a failure while running (or a warning), 2 bad usage, 128 + the signal when
interrupted (130 for Ctrl-C) after removing what was being written; a signal that comes once
every output is written changes nothing.
)";

std::atomic<int> interruption{0};
// Whoever ends the program first, the command returning or the thread that ends it at once,
// decides the exit code and the last words; the other leaves them alone.
std::atomic<bool> ending{false};
// One post per stop signal, for the thread that ends the program when stopping takes too long.
sem_t stopSignals;

// How long a stopped command may take to end by itself before the program ends at once, in seconds.
constexpr int kStopGrace = 1;

extern "C" void OnStopSignal(int signal)
{
    int none = 0;
    interruption.compare_exchange_strong(none, signal);
    RequestStop();
    sem_post(&stopSignals);
}

// SIGINT, SIGTERM and SIGHUP are caught from the start to the end: none can end the program
// between making a temporary output and registering it. The first asks the command to stop
// (RequestStop, on the spot): a render ends at its next block, and an output not yet committed is
// never committed, but removed as on any failure. A second signal, or a command that has not ended
// within the grace (waiting on a pipe), makes a thread of their own remove every unfinished output
// and end the program. A signal ignored from the start (nohup, a background job of a script) stays
// ignored.
void WatchStopSignals()
{
    sem_init(&stopSignals, 0, 0);
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current{};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&signals, signal);
    }
    // Blocked while the thread starts, which keeps them blocked: the handler runs in the others.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    std::thread([] {
        while (sem_wait(&stopSignals) != 0) {
        }
        std::timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += kStopGrace;
        while (sem_timedwait(&stopSignals, &deadline) != 0 && errno == EINTR) {
        }
        if (ending.exchange(true))
            return;
        RemoveUnfinishedOutputs();
        if (!Console::ShowedError())
            Console::Error("interrupted");
        std::_Exit(128 + interruption.load());
    }).detach();
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    action.sa_mask = signals;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&signals, signal))
            sigaction(signal, &action, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
        // An interrupted system call fails with its own words; the cause is the interruption.
        Console::Error(StopRequest().load() ? "interrupted" : error.what());
        return error.Kind() == ErrorKind::BadUsage ? 2 : 1;
    } catch (const std::exception& error) {
        Console::Error(StopRequest().load() ? "interrupted" : error.what());
        return 1;
    }
}

}  // namespace

Console ConsoleOf(const CommandContext& context, const CommandLine& line)
{
    return Console(context.quiet || line.Has("quiet"));
}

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
    // A reader that closes a pipe early makes the write fail, so that the render says how far it
    // got instead of the program ending without a word.
    std::signal(SIGPIPE, SIG_IGN);
    WatchStopSignals();
    const std::vector<std::string> all(argv + 1, argv + argc);
    // Options before the command: --quiet and --help, alone or combined (-qh).
    std::size_t first = 0;
    bool quiet = false;
    bool help = false;
    for (; first < all.size() && all[first].size() > 1 && all[first][0] == '-'; ++first) {
        const std::string& option = all[first];
        if (option == "--version") {
            std::printf("orma %s\n", ORMA_VERSION);
            return 0;
        }
        if (option == "--quiet" || option == "--help") {
            (option == "--quiet" ? quiet : help) = true;
            continue;
        }
        if (option[1] == '-' || option.find_first_not_of("qh", 1) != std::string::npos) {
            Console::Error("unknown option " + option + " before the command (see orma --help)");
            return 2;
        }
        quiet = quiet || option.find('q') != std::string::npos;
        help = help || option.find('h') != std::string::npos;
    }
    if (help || (first < all.size() && all[first] == "help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (first == all.size()) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const std::string& command = all[first];
    const Arguments arguments(all.data() + first + 1, all.size() - first - 1);
    const int code = Run(command, arguments, CommandContext{quiet, &StopRequest()});
    if (ending.exchange(true))
        for (;;)
            pause();  // the stopping thread is ending the program
    // A command that failed after a stop was stopped; one that succeeded had committed its outputs
    // before the stop came, and the stop changes nothing.
    if (code != 0 && StopRequest().load())
        return 128 + interruption.load();
    return code == 0 && Console::Warned() ? 1 : code;
}
