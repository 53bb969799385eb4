/*
 * Runs the info command: builds one instance of a chosen effect type at a given rate with the
 * requested settings. For each control it gathers the range texts, display span, default text and
 * current value, then probes the rates the plug-in accepts. It prints all of this either as text
 * or as JSON. Range and default texts are read from scratch, a second instance made by
 * InstanceLike, while the current values come from the first instance. A text the plug-in refuses
 * stays an empty ProbedText, shown as ? in text and null in JSON.
 */
#include "apps/orma/commands.h"
#include "apps/orma/command_line.h"
#include "apps/orma/json_text.h"
#include "apps/orma/plugin_notes.h"
#include "apps/orma/plugin_setup.h"

#include "host/audio_format.h"
#include "host/control_lookup.h"
#include "host/four_char.h"
#include "host/rate_range.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

constexpr const char* kHelp = R"(usage: orma info PLUGIN [options]

Describes a plug-in's instance: every control with its index, ID, names (longest first), kind,
unit, the steps of the values it holds (those its texts show, at both ends of the range), range
(smallest first, in the numbers its texts show) or items, default and current value text, and
whether the settings record stores it; the latency in samples at the rate; the host
rates at which the plug-in runs as set (found by trying them); the meters. A value the plug-in
refuses at the rate has no text: ? (null in JSON).

PLUGIN is a plug-in's short name (see orma list) or a module path.

options:
  --type CODE         the effect type ('tmNR'); default the module's first
  --rate HZ           the sample rate, 8000..192000; default 44100
  --set NAME=VALUE    set a control first, repeatable (see orma render --help)
  --clamp             a --set number outside its control's range sets the nearest end
  --preset FILE       restore a preset first
  --json              the same as JSON, for scripts
  -h, --help          this text
)";

constexpr int kDefaultRate = 44100;

// value is the instance's raw current value and valueText its trimmed text; range, span and
// defaultText come from the scratch instance.
struct ControlReport {
    const ControlInfo* control;
    std::vector<ProbedText> range;  // items, or the texts at both ends, trimmed
    DisplayRange span;              // continuous: the ends smallest first, and the unit
    ProbedText defaultText;
    std::string valueText;
    std::int32_t value;

    // Refused when the default text or any range text is missing; the span's two ends are not
    // checked here.
    bool Refused() const
    {
        return !defaultText || std::ranges::any_of(range, [](const ProbedText& text) { return !text; });
    }
};

// The plug-ins pad their texts to a width; the padding tells the user nothing.
ProbedText Trimmed(const ProbedText& text)
{
    // Strips spaces at both ends: "  -6.0 dB " gives "-6.0 dB", an all-space text becomes empty,
    // and a refused text stays refused.
    if (!text)
        return text;
    const auto first = text->find_first_not_of(' ');
    return first == std::string::npos ? "" : text->substr(first, text->find_last_not_of(' ') - first + 1);
}

// A missing range end becomes a refused text, printed as ? or null.
ProbedText EndText(const std::optional<RangeEnd>& end) { return end ? ProbedText(end->text) : std::nullopt; }

// The separator goes only between texts, never before the first.
std::string Join(const std::vector<std::string>& texts, const char* separator)
{
    std::string joined;
    for (const auto& text : texts)
        joined += (joined.empty() ? "" : separator) + text;
    return joined;
}

// A probed text in quotes, or ? for a value the plug-in refused.
std::string Quoted(const ProbedText& text) { return text ? "\"" + *text + "\"" : "?"; }

std::string JsonText(const ProbedText& text) { return text ? JsonString(*text) : "null"; }

// Prints one header line, latency, plug-in notes and rates, then two lines per control and one per
// meter.
void PrintText(const Module& module, const Instance& instance, const std::optional<RateRange>& rates,
               const std::vector<ControlReport>& controls)
{
    const EffectType& type = instance.Type();
    std::printf("%s: %s, type '%s' (%s, %d in, %d out) at %d Hz\n", module.ShortName().c_str(),
                module.PluginName().c_str(), FourCharText(type.code).c_str(), FormName(type), type.inputChannels,
                type.outputChannels, instance.SampleRate());
    std::printf("latency: %lld samples\n", static_cast<long long>(instance.Latency()));
    for (const std::string& note : PluginNotes(module.PluginName()))
        std::printf("note: %s\n", note.c_str());
    if (rates)
        std::printf("rates: %d..%d Hz\n", rates->lowest, rates->highest);
    else
        std::printf("rates: none of the common rates\n");
    std::printf("controls:\n");
    for (const auto& report : controls) {
        const ControlInfo& control = *report.control;
        std::printf("  %2d  '%s'  %s\n", control.index, FourCharText(control.id).c_str(),
                    Join(control.names, " | ").c_str());
        // stored is always listed, either way; master bypass only when set.
        std::string flags = control.stored ? ", stored" : ", not stored";
        if (control.masterBypass)
            flags += ", master bypass";
        std::vector<std::string> range;
        for (const auto& text : report.range)
            range.push_back(Quoted(text));
        const std::string unit = report.span.unit.empty() ? "no unit" : "unit " + report.span.unit;
        // Steps appear only when the span has any, followed by a comma before the range ends.
        const std::string steps = report.span.Steps().empty() ? "" : report.span.Steps() + ", ";
        // Continuous controls show unit, steps and the span's ends; list controls show their item
        // count and item texts.
        if (control.continuous)
            std::printf("      continuous, %s, %s%s .. %s, default %s, now \"%s\"%s\n", unit.c_str(), steps.c_str(),
                        Quoted(EndText(report.span.low)).c_str(),
                        Quoted(EndText(report.span.high)).c_str(), Quoted(report.defaultText).c_str(),
                        report.valueText.c_str(), flags.c_str());
        else
            std::printf("      %d items: %s, default %s, now \"%s\"%s\n", control.itemCount,
                        Join(range, ", ").c_str(), Quoted(report.defaultText).c_str(), report.valueText.c_str(),
                        flags.c_str());
    }
    // A single note after the list, printed only when at least one control has a refused text.
    if (std::ranges::any_of(controls, &ControlReport::Refused))
        std::printf("note: ? marks a value the plug-in refuses at %d Hz; its text is unknown\n", instance.SampleRate());
    std::printf("meters:%s\n", instance.Meters().empty() ? " none" : "");
    for (const auto& meter : instance.Meters())
        std::printf("  %2d  %s (kind %d)\n", meter.index, meter.name.c_str(), meter.kind);
}

// Builds the JSON by hand: strings go through JsonString, numbers are printed directly, and
// refused texts become null.
void PrintJson(const Module& module, const Instance& instance, const std::optional<RateRange>& rates,
               const std::vector<ControlReport>& controls)
{
    const EffectType& type = instance.Type();
    std::printf("{\n  \"plugin\": %s,\n  \"name\": %s,\n  \"module\": %s,\n", JsonString(module.ShortName()).c_str(),
                JsonString(module.PluginName()).c_str(), JsonString(module.Path().string()).c_str());
    std::printf("  \"type\": {\"code\": %s, \"form\": \"%s\", \"inputs\": %d, \"outputs\": %d, \"name\": %s},\n",
                JsonString(FourCharText(type.code)).c_str(), type.IsRealTime() ? "realtime" : "offline",
                type.inputChannels, type.outputChannels, JsonString(type.name).c_str());
    std::printf("  \"rate\": %d,\n  \"latency\": %lld,\n", instance.SampleRate(),
                static_cast<long long>(instance.Latency()));
    if (rates)
        std::printf("  \"rates\": {\"lowest\": %d, \"highest\": %d},\n", rates->lowest, rates->highest);
    else
        std::printf("  \"rates\": null,\n");
    std::printf("  \"controls\": [");
    const auto quotedList = [](const auto& texts) {
        std::string list;
        for (const auto& text : texts)
            list += (list.empty() ? "" : ", ") + JsonText(text);
        return "[" + list + "]";
    };
    // %.17g prints enough digits that the double reads back to the same value; a missing end stays
    // "null".
    const auto number = [](const std::optional<RangeEnd>& end) {
        char text[32] = "null";
        if (end)
            std::snprintf(text, sizeof text, "%.17g", end->number.value);
        return std::string(text);
    };
    // to_chars writes no terminator, so the string is built from the buffer up to the returned
    // pointer.
    const auto step = [](const std::optional<RangeEnd>& end) {
        if (!end)
            return std::string("null");
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, end->number.Step()).ptr);
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlInfo& control = *controls[i].control;
        const DisplayRange& span = controls[i].span;
        // A list's range is its items; a continuous control's in the numbers its texts show.
        const std::string range =
            control.continuous
                ? "\"unit\": " + (span.unit.empty() ? std::string("null") : JsonString(span.unit)) +
                      ", \"minimum\": " + number(span.low) + ", \"maximum\": " + number(span.high) +
                      ", \"range\": " + quotedList(std::vector<ProbedText>{EndText(span.low), EndText(span.high)})
                : "\"items\": " + quotedList(controls[i].range);
        // The comma goes before every entry but the first, so the array has no trailing comma. The
        // step pair is appended only for continuous controls.
        std::printf("%s\n    {\"index\": %d, \"id\": %s, \"names\": %s, \"kind\": \"%s\", \"steps\": %d, "
                    "%s, \"default\": %s, \"defaultValue\": %d, "
                    "\"value\": %s, \"controlValue\": %d, \"stored\": %s, \"automatable\": %s, \"masterBypass\": %s%s}",
                    i ? "," : "", control.index, JsonString(FourCharText(control.id)).c_str(),
                    quotedList(control.names).c_str(), control.continuous ? "continuous" : "discrete", control.steps,
                    range.c_str(), JsonText(controls[i].defaultText).c_str(),
                    control.defaultValue, JsonString(controls[i].valueText).c_str(), controls[i].value,
                    control.stored ? "true" : "false", control.automatable ? "true" : "false",
                    control.masterBypass ? "true" : "false",
                    control.continuous ? (", \"step\": [" + step(span.low) + ", " + step(span.high) + "]").c_str() : "");
    }
    std::printf("\n  ],\n  \"meters\": [");
    for (std::size_t i = 0; i < instance.Meters().size(); ++i) {
        const MeterInfo& meter = instance.Meters()[i];
        std::printf("%s\n    {\"index\": %d, \"name\": %s, \"kind\": %d}", i ? "," : "", meter.index,
                    JsonString(meter.name).c_str(), meter.kind);
    }
    // With no meters the array closes as "[]" on the same line; otherwise the bracket goes on its
    // own indented line.
    std::printf("%s]\n}\n", instance.Meters().empty() ? "" : "\n  ");
}

}  // namespace

int InfoCommand(Arguments arguments, const CommandContext& context)
{
    if (PrintedHelp(arguments, kHelp))
        return 0;
    static constexpr OptionSpec kOptions[] = {{"type", 0, true},   {"rate", 0, true}, {"set", 0, true, true},
                                              {"preset", 0, true}, {"clamp"},         {"json"},
                                              {"quiet", 'q'}};
    const CommandLine line("info", arguments, kOptions);
    const Console console = ConsoleOf(context, line);
    line.ExpectPositional(1, 1, "PLUGIN");
    const ControlSetup setup = SetupOf(line);
    // A --rate outside kLowestRate..kHighestRate is a usage error; without the option the rate is
    // 44100.
    const int rate = line.Value("rate") ? static_cast<int>(ParseInteger(*line.Value("rate"), kLowestRate, kHighestRate,
                                                                         "info: --rate"))
                                        : kDefaultRate;

    const auto module = LoadPlugin(line.Positional()[0]);
    // Form::Any lets info describe a type of either form, unlike the real-time-only editor
    // command.
    const EffectType& type = ChooseType(*module, line.Value("type"), Form::Any);
    const auto instance = MakeInstance(module, type, rate, setup, &console);
    // At some rates the plug-in takes its defaults only with the setting given (LISPA's high-pass).
    const auto likeInstance = InstanceLike(*instance);
    Instance& scratch = *likeInstance;

    std::vector<ControlReport> controls;
    for (const auto& control : instance->Controls()) {
        // Only the current raw value is filled here; the texts follow from the scratch instance
        // and the instance itself.
        ControlReport report{&control, {}, {}, {}, {}, instance->Value(control.index)};
        for (const auto& text : RangeTexts(scratch, control.index))
            report.range.push_back(Trimmed(text));
        if (control.continuous)
            report.span = RangeOf(scratch, control);
        report.defaultText = Trimmed(TextOfValue(scratch, control.index, control.defaultValue));
        report.valueText = *Trimmed(instance->ValueText(control.index));
        controls.push_back(std::move(report));
    }
    // Rates are probed after every control has been read.
    const std::optional<RateRange> rates = ProbeRates(*instance);
    if (line.Has("json"))
        PrintJson(*module, *instance, rates, controls);
    else
        PrintText(*module, *instance, rates, controls);
    return 0;
}
