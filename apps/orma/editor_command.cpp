#include "apps/orma/commands.h"
#include "apps/orma/command_line.h"
#include "apps/orma/plugin_setup.h"

#include "host/host_error.h"

namespace {

constexpr const char* kHelp = R"(usage: orma editor PLUGIN OUT.png [options]

Builds the plug-in's editor window, optionally plays audio through the real-time form first (so
that meters and graphs show what they measured), applies scripted clicks and drags in order, and
writes the window as a PNG.

options:
  --set NAME=VALUE    set a control first, repeatable
  --preset FILE       restore a preset first
  --type CODE         the real-time effect type; default the module's first
  --input AUDIO       an audio file to play through the plug-in first
  --click X,Y         a click at window pixel (X, Y), repeatable
  --drag X1,Y1:X2,Y2  a drag from one pixel to another, repeatable
  -f, --force         replace an existing OUT.png
  -h, --help          this text
)";

}  // namespace

int EditorCommand(Arguments arguments, const CommandContext&)
{
    if (PrintedHelp(arguments, kHelp))
        return 0;
    static constexpr OptionSpec kOptions[] = {
        {"set", 0, true, true},   {"preset", 0, true},       {"type", 0, true}, {"input", 0, true},
        {"click", 0, true, true}, {"drag", 0, true, true},   {"force", 'f'},    {"quiet", 'q'}};
    const CommandLine line("editor", arguments, kOptions);
    line.ExpectPositional(2, 2, "PLUGIN OUT.png");
    const auto settings = ControlSettings(line);
    for (const auto& click : line.Values("click"))
        ParsePoint(click, "editor: --click");
    for (const auto& drag : line.Values("drag")) {
        const auto colon = drag.find(':');
        if (colon == std::string::npos)
            throw UsageError("editor: --drag needs X1,Y1:X2,Y2, not \"" + drag + "\"");
        ParsePoint(drag.substr(0, colon), "editor: --drag");
        ParsePoint(drag.substr(colon + 1), "editor: --drag");
    }

    const auto module = LoadPlugin(line.Positional()[0]);
    const EffectType& type = ChooseType(*module, line.Value("type"), Form::RealTime);
    const auto instance = MakeInstance(module, type, 44100, line.Value("preset"), settings);
    // A module without the editor routines, or an instance without a root view, has no window.
    const auto [width, height] = instance->EditorSize();
    if (width <= 0 || height <= 0 || !module->Find<OrmaRoutine>(ORMA_SEL_EDITOR_ATTACH))
        throw Failure(module->ShortName() + ": the module offers no editor");
    throw Failure(module->ShortName() + ": this host does not drive editors yet");
}
