/*
 * Turns one command's arguments into positional arguments and recorded options, checked against a
 * table of OptionSpec. The constructor walks the arguments once and hands each option it finds to
 * Take. Take pulls the option's value, inline or from the next argument, advancing the shared
 * index. It records the option both in the per-name map read by Value, Values and Has and in the
 * ordered list read by InOrder. In the refusing mode every mistake throws a UsageError naming the
 * command; the private passing-over mode used by ValueDespiteMistakes skips unknown options and
 * missing values instead.
 */
#include "apps/orma/command_line.h"

#include "host/host_error.h"

#include <algorithm>
#include <charconv>

namespace {

// Looks up by letter when one is given, else by long name; the first match in table order wins,
// and null means unknown. A spec whose letter is 0 is never found by letter, because a zero letter
// switches to name lookup.
const OptionSpec* FindSpec(std::span<const OptionSpec> options, std::string_view name, char letter)
{
    for (const auto& spec : options)
        if ((letter != 0 && spec.letter == letter) || (letter == 0 && name == spec.name))
            return &spec;
    return nullptr;
}

}  // namespace

CommandLine::CommandLine(std::string commandName, std::span<const std::string> arguments,
                         std::span<const OptionSpec> options)
    : CommandLine(std::move(commandName), arguments, options, Mistakes::kRefused)
{
}

std::optional<std::string> CommandLine::ValueDespiteMistakes(std::span<const std::string> arguments,
                                                             std::span<const OptionSpec> options,
                                                             const std::string& option)
{
    // A throwaway parse with an empty command name in passing-over mode: for "a --bogus --preset
    // p.x" the unknown option is skipped and "p.x" is still answered for "preset".
    return CommandLine({}, arguments, options, Mistakes::kPassedOver).Value(option);
}

CommandLine::CommandLine(std::string commandName, std::span<const std::string> arguments,
                         std::span<const OptionSpec> options, Mistakes passOver)
    : command(std::move(commandName)), mistakes(passOver)
{
    // Builds the message for option mistakes, e.g. "render: unknown option --x (see orma render
    // --help)".
    const auto usage = [&](const std::string& what) {
        return UsageError(command + ": " + what + " (see orma " + command + " --help)");
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Everything after "--", an empty argument, a lone "-" and any argument not starting with
        // '-' is positional.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        // The "--" itself is dropped; every later argument is positional, even one starting with
        // '-'.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument[1] == '-') {
            std::string_view name = std::string_view(argument).substr(2);
            std::optional<std::string> inlineValue;
            // Splits at the first '=': "--set=a=b" gives name "set" and value "a=b"; "--x=" gives
            // an empty inline value that still counts as given.
            if (const auto equals = name.find('='); equals != std::string_view::npos) {
                inlineValue = std::string(name.substr(equals + 1));
                name = name.substr(0, equals);
            }
            const std::string shown = "--" + std::string(name);
            const OptionSpec* spec = FindSpec(options, name, 0);
            // An unknown name, or an inline value for a flag, is a mistake; in passing-over mode
            // only this argument is skipped.
            if (!spec || (!spec->takesValue && inlineValue)) {
                if (mistakes == Mistakes::kPassedOver)
                    continue;
                throw usage(!spec ? "unknown option " + shown : shown + " takes no value");
            }
            Take(*spec, shown, inlineValue, arguments, i);
            continue;
        }
        // One-letter options: those without a value combine (-fq); one with a value takes the rest
        // of the argument (-oout.wav) or the next one.
        for (std::size_t at = 1; at < argument.size(); ++at) {
            const std::string shown = std::string("-") + argument[at];
            const OptionSpec* spec = FindSpec(options, {}, argument[at]);
            if (!spec) {
                // In passing-over mode unknown letters are skipped one at a time, so "-zq" still
                // records q.
                if (mistakes == Mistakes::kPassedOver)
                    continue;
                throw usage("unknown option " + shown);
            }
            // A value-taking letter ends the scan of this argument: "-oout.wav" gives "out.wav",
            // while a bare "-o" lets Take use the next argument.
            if (spec->takesValue) {
                const std::optional<std::string> rest =
                    at + 1 < argument.size() ? std::optional<std::string>(argument.substr(at + 1)) : std::nullopt;
                Take(*spec, shown, rest, arguments, i);
                break;
            }
            Take(*spec, shown, std::nullopt, arguments, i);
        }
    }
}

// `i` is the constructor's loop index; taking the next argument as the value advances it, so that
// argument is not parsed again. A flag records an empty value.
void CommandLine::Take(const OptionSpec& spec, const std::string& shown, const std::optional<std::string>& inlineValue,
                       std::span<const std::string> arguments, std::size_t& i)
{
    std::string value;
    if (spec.takesValue) {
        // The inline value comes first, then the next argument whatever it looks like, so "--input
        // -x" takes "-x". At the end of the list a missing value throws, or in passing-over mode
        // the option goes unrecorded.
        if (inlineValue)
            value = *inlineValue;
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else if (mistakes == Mistakes::kPassedOver)
            return;
        else
            throw UsageError(command + ": " + shown + " needs a value (see orma " + command + " --help)");
    }
    // operator[] creates the entry, so Has turns true for every recorded option, flags included.
    auto& slot = values[spec.name];
    // A repeat of a non-repeatable option is refused only when its value differs from the last
    // one. "-f -f" and "--rate 48000 --rate 48000" pass, while "--rate 44100 --rate 48000" throws.
    // Accepted repeats are still appended to the list.
    if (!slot.empty() && !spec.repeatable && slot.back() != value && mistakes == Mistakes::kRefused)
        throw UsageError(command + ": " + shown + " given twice (see orma " + command + " --help)");
    ordered.emplace_back(spec.name, value);
    slot.push_back(std::move(value));
}

// An option given as a flag answers an empty string here, not nothing.
std::optional<std::string> CommandLine::Value(const std::string& option) const
{
    const auto found = values.find(option);
    if (found == values.end())
        return std::nullopt;
    return found->second.back();
}

std::vector<std::string> CommandLine::Values(const std::string& option) const
{
    const auto found = values.find(option);
    return found == values.end() ? std::vector<std::string>() : found->second;
}

// The too-many check runs first and names the first extra argument: with most 2 and "a b c" it
// reports "c".
void CommandLine::ExpectPositional(std::size_t least, std::size_t most, const char* names) const
{
    if (positional.size() > most)
        throw UsageError(command + ": unexpected argument \"" + positional[most] + "\"; expected " + names +
                         " (see orma " + command + " --help)");
    if (positional.size() < least)
        throw UsageError(command + ": expected " + names + " (see orma " + command + " --help)");
}

// from_chars takes a leading minus but no plus sign or spaces, and must consume the whole text.
// Overflowing int64 sets an error code, so overflowing text gets the same message as text outside
// [least, most].
std::int64_t ParseInteger(const std::string& text, std::int64_t least, std::int64_t most, const std::string& what)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < least || value > most)
        throw UsageError(what + " must be a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + ", not \"" + text + "\"");
    return value;
}

std::pair<std::string, std::string> ParseAssignment(const std::string& text, const std::string& what)
{
    // Only the first '=' splits, so "A=B=C" is (A, "B=C"); an empty value is allowed, an empty
    // name is not.
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError(what + " needs NAME=VALUE, not \"" + text + "\"");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::pair<int, int> ParsePoint(const std::string& text, const std::string& what)
{
    // Splits at the first comma, and each half must be a whole number within -32768..32767. So
    // "10,-5" is (10, -5), while "1,2,3" fails on its y text "2,3".
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError(what + " needs X,Y, not \"" + text + "\"");
    return {static_cast<int>(ParseInteger(text.substr(0, comma), -32768, 32767, what + " x")),
            static_cast<int>(ParseInteger(text.substr(comma + 1), -32768, 32767, what + " y"))};
}
