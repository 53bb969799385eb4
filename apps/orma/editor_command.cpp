/*
 * Runs the editor command: loads a plug-in and builds one or more real-time instances with the
 * requested settings. It may first play an audio file through them with the output discarded. It
 * then replays the command line's clicks and drags on the first instance's EditorWindow and writes
 * the window as a PNG through SafeOutput. Gestures are parsed and checked against the window
 * before any audio plays. Around each gesture the control texts are read before it, after it and
 * after a fixed run of idle ticks, and the differences are printed on stdout.
 */
#include "apps/orma/command_line.h"
#include "apps/orma/commands.h"
#include "apps/orma/plugin_setup.h"

#include "host/audio_reader.h"
#include "host/editor_window.h"
#include "host/host_error.h"
#include "host/render.h"
#include "host/safe_output.h"
#include "host/sample_stream.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* kHelp = R"(usage: orma editor PLUGIN OUT.png [options]

Builds the plug-in's editor window, optionally plays audio through the real-time form first (so
that meters and graphs show what they measured), applies scripted clicks and drags in the order
given, and writes the window as a PNG.

With --input the plug-in is reset as at the start of playback and the file is played through it in
real time form (an audio thread and a user-interface thread running idle at 60 ticks per second of
audio); the output is discarded. Each click or drag is followed by half a second of idle ticks, so
momentary switches release and graphs refresh as on a studio host. For every gesture the controls
whose value text it changed are printed as "GESTURE: NAME: OLD -> NEW" (changes made by the idle
after it as "GESTURE, then idle: ..."), or "GESTURE: no change".

A gesture must start inside the window; a drag may end outside it, as a held mouse may leave the
window. An existing OUT.png is never replaced without --force; a failure leaves no partial file.

options:
  --set NAME=VALUE    set a control first, repeatable (see orma render --help)
  --clamp             a --set number outside its control's range sets the nearest end
  --preset FILE       restore a preset first
  --type CODE         the real-time effect type; default the first that takes the input's channels
                      (a file of more channels than any type takes plays through a mono type once
                      per channel, as orma render runs it; the window is channel 1's instance)
  --input AUDIO       an audio file to play through the plug-in first
  --click X,Y         a click at window pixel (X, Y) from the top left, repeatable
  --drag X1,Y1:X2,Y2  a drag from one pixel to another in steps of one pixel, repeatable
  -f, --force         replace an existing OUT.png
  -q, --quiet         print warnings and errors only
  -h, --help          this text

exit codes: 0 ok, 1 a failure while running, 2 bad usage.
)";

// Without an input there is nothing to take the rate from; the plug-ins' own starting rate.
constexpr int kRateWithoutInput = 44100;
// Half a second, as a user takes between two gestures: momentary switches release (within a third of
// a second) and views that refresh at idle catch up.
constexpr int kTicksAfterGesture = 30;

// path is what window.Mouse replays: one point for a click, the points DragPath gives for a drag.
struct Gesture {
    std::string text;  // as the user wrote it: "click 40,30", "drag 18,70:18,10"
    std::vector<OrmaEditorPoint> path;
};

OrmaEditorPoint ToPoint(const std::string& text, const std::string& what)
{
    const auto [x, y] = ParsePoint(text, what);
    return OrmaEditorPoint{x, y};
}

// The clicks and drags in the order of the command line, whatever their kind.
std::vector<Gesture> ParseGestures(const CommandLine& line)
{
    std::vector<Gesture> gestures;
    // InOrder keeps clicks and drags interleaved as typed, which the separate per-option Values
    // lists would lose; other options are ignored here.
    for (const auto& [option, value] : line.InOrder()) {
        if (option == "click") {
            gestures.push_back({"click " + value, {ToPoint(value, "editor: --click")}});
        } else if (option == "drag") {
            // Splits at the first colon and parses each side as a point, so "18,70:18,10" is a
            // drag from (18,70) to (18,10).
            const auto colon = value.find(':');
            if (colon == std::string::npos)
                throw UsageError("editor: --drag needs X1,Y1:X2,Y2, not \"" + value + "\"");
            gestures.push_back({"drag " + value, DragPath(ToPoint(value.substr(0, colon), "editor: --drag"),
                                                          ToPoint(value.substr(colon + 1), "editor: --drag"))});
        }
    }
    return gestures;
}

// Only each gesture's first point is checked, since a drag may end outside the window.
void CheckStartsInWindow(const std::vector<Gesture>& gestures, const EditorWindow& window)
{
    for (const auto& gesture : gestures)
        if (!window.Contains(gesture.path.front()))
            throw UsageError("editor: " + gesture.text + " starts outside the " + std::to_string(window.Width()) +
                             " x " + std::to_string(window.Height()) + " window");
}

struct ControlState {
    std::string text;
};

// Snapshots each control's value text in Controls order; PrintChanges pairs two snapshots by
// position, so both must come from the same instance.
std::vector<ControlState> ReadControls(const Instance& instance)
{
    std::vector<ControlState> states;
    for (const auto& control : instance.Controls())
        states.push_back({instance.ValueText(control.index)});
    return states;
}

// Prints "PREFIX: NAME: OLD -> NEW" for every control whose text differs; answers whether any did.
// A view may write back a value that differs from the one it had by less than its text shows (a
// graph point put back from its pixel position): that changes nothing the user can see.
bool PrintChanges(const Instance& instance, const std::vector<ControlState>& before,
                  const std::vector<ControlState>& after, const std::string& prefix, const Console& console)
{
    bool changed = false;
    // Compares texts, not raw values. The changed flag is set even when quiet, so only the
    // printing is suppressed.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].text == after[i].text)
            continue;
        changed = true;
        if (!console.Quiet())
            std::printf("%s: %s: %s -> %s\n", prefix.c_str(), instance.Controls()[i].LongName().c_str(),
                        before[i].text.c_str(), after[i].text.c_str());
    }
    return changed;
}

// Discards what the plug-in plays: the editor wants only what it measured.
class DiscardingSink : public SampleSink {
public:
    explicit DiscardingSink(int channelCount) : channels(channelCount) {}
    int Channels() const override { return channels; }
    void Write(const float* const*, int) override {}

private:
    int channels;
};

// As a host plays a file: reset with flag 1 at the start of playback, then the real-time form.
void Play(const std::vector<Instance*>& instances, AudioFileReader& reader, const std::string& name,
          const Console& console, const std::atomic<bool>* cancel)
{
    // Every instance is reset with flag 1 before playing, as a host does at the start of playback.
    for (Instance* instance : instances)
        instance->Reset(true);
    // Channels are the instances times one instance's outputs: two mono instances for a stereo
    // file give 2.
    DiscardingSink sink(static_cast<int>(instances.size()) * instances.front()->Type().outputChannels);
    // An unknown frame count gives a total of 0, which keeps the bar disabled.
    ProgressBar progress(console, name, reader.Frames().value_or(0));
    RenderOptions options;
    options.align = false;
    options.cancel = cancel;
    options.onProgress = [&](std::int64_t frames) { progress.Update(frames); };
    const RenderReport report = RealtimeRender(instances, options).Run(reader, sink);
    // Reached only when Run returns; if it throws, the bar's destructor just wipes the line.
    progress.Finish();
    if (report.droppedBlocks > 0)
        console.Note(name + ": the plug-in dropped " + std::to_string(report.droppedBlocks) +
                             " block(s) (last status " + std::to_string(report.dropStatus) + ")");
}

// Two snapshots after the gesture split what the gesture changed from what the following idle
// ticks changed. "no change" is printed only when neither changed anything.
void Apply(const Gesture& gesture, Instance& instance, EditorWindow& window, const Console& console)
{
    const auto before = ReadControls(instance);
    window.Mouse(gesture.path);
    const auto afterGesture = ReadControls(instance);
    RunIdle(instance, kTicksAfterGesture);
    const auto afterIdle = ReadControls(instance);
    const bool changed = PrintChanges(instance, before, afterGesture, gesture.text, console);
    const bool idleChanged = PrintChanges(instance, afterGesture, afterIdle, gesture.text + ", then idle", console);
    if (!changed && !idleChanged && !console.Quiet())
        std::printf("%s: no change\n", gesture.text.c_str());
}

}  // namespace

int EditorCommand(Arguments arguments, const CommandContext& context)
{
    if (PrintedHelp(arguments, kHelp))
        return 0;
    // Fields are name, letter, takesValue, repeatable: set, click and drag may repeat, and force
    // and quiet also have one-letter forms.
    static constexpr OptionSpec kOptions[] = {
        {"set", 0, true, true},   {"preset", 0, true},     {"clamp"},      {"type", 0, true}, {"input", 0, true},
        {"click", 0, true, true}, {"drag", 0, true, true}, {"force", 'f'}, {"quiet", 'q'}};
    const CommandLine line("editor", arguments, kOptions);
    const Console console = ConsoleOf(context, line);
    line.ExpectPositional(2, 2, "PLUGIN OUT.png");
    const ControlSetup setup = SetupOf(line);
    // Parsed before the plug-in loads, so a malformed point fails before any module work.
    const std::vector<Gesture> gestures = ParseGestures(line);
    const std::string outputPath = line.Positional()[1];
    const auto inputPath = line.Value("input");

    const auto module = LoadPlugin(line.Positional()[0]);
    std::optional<AudioFileReader> reader;
    if (inputPath)
        reader.emplace(*inputPath);
    // The input's channels run as orma render runs them: one instance per channel through a mono
    // type where no type takes them all; the window is the first one's.
    const EffectType* chosen = line.Value("type") ? &ChooseType(*module, line.Value("type"), Form::RealTime) : nullptr;
    // With an input the plan fits the input's channels; without one the plan holds only the type
    // (--type or the first real-time type), its other fields at their defaults.
    const TypePlan plan = reader ? PlanType(*module, chosen, Form::RealTime, reader->Channels(), *inputPath)
                                 : TypePlan{chosen ? chosen : &ChooseType(*module, std::nullopt, Form::RealTime)};
    const int rate = reader ? reader->Format().rate : kRateWithoutInput;
    std::vector<std::unique_ptr<Instance>> owned;
    std::vector<Instance*> instances;
    for (int k = 0; k < plan.instances; ++k) {
        // Only the first instance gets the console, so setup notes are printed once rather than
        // once per channel.
        owned.push_back(MakeInstance(module, *plan.type, rate, setup, k == 0 ? &console : nullptr));
        instances.push_back(owned.back().get());
    }
    Instance& instance = *instances.front();
    // The channel check applies only when one instance plays the whole file; a per-channel plan
    // was built for the input's channel count.
    if (reader && plan.instances == 1)
        CheckChannels(instance, reader->Channels(), *inputPath);
    EditorWindow window(instance);
    CheckStartsInWindow(gestures, window);

    // The input and preset paths are handed to SafeOutput as protected paths.
    std::vector<std::filesystem::path> protectedFiles;
    if (inputPath)
        protectedFiles.emplace_back(*inputPath);
    if (setup.preset)
        protectedFiles.emplace_back(*setup.preset);
    // Set up before audio plays or gestures run; the PNG is written and committed only after the
    // window is drawn.
    SafeOutput output(outputPath, line.Has("force"), protectedFiles);
    for (const auto& note : output.LeftoverNotes())
        console.Note(note);

    if (reader) {
        for (const auto& note : ChannelNotes(instance, plan, reader->Channels(), *inputPath))
            console.Note(note);
        if (plan.instances > 1)
            console.Note(outputPath + ": the window shows channel 1's instance");
        // Playback comes before the gestures, so meters and graphs already hold what they measured
        // when gestures are applied and the window is drawn.
        Play(instances, *reader, *inputPath, console, context.cancel);
    }
    for (const auto& gesture : gestures)
        Apply(gesture, instance, window, console);
    // Flushes the gesture lines on stdout before the closing note goes to stderr.
    std::fflush(stdout);

    window.Draw();
    const std::vector<std::uint8_t> png = window.EncodePng();
    output.Write(png.data(), png.size());
    output.Commit();
    console.Note(outputPath + ": the " + std::to_string(window.Width()) + " x " +
                         std::to_string(window.Height()) + " editor window of " + module->ShortName());
    return 0;
}
