#pragma once

// The command line of one `orma` command: options (long "--name", "--name=value" or "--name value",
// and a few one-letter forms, combined where they take no value: -fq) and positional arguments;
// "--" ends the options. Every mistake is a
// bad-usage HostError that names the command.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct OptionSpec {
    const char* name;        // without the dashes
    char letter = 0;         // one-letter form, 0 when none
    bool takesValue = false;
    bool repeatable = false;
};

class CommandLine {
public:
    CommandLine(std::string command, std::span<const std::string> arguments, std::span<const OptionSpec> options);
    // The value of `option` as far as a command line that may hold mistakes can be read (unknown
    // options and missing values passed over), for what must happen even where it is refused.
    static std::optional<std::string> ValueDespiteMistakes(std::span<const std::string> arguments,
                                                           std::span<const OptionSpec> options,
                                                           const std::string& option);

    const std::string& Command() const { return command; }
    const std::vector<std::string>& Positional() const { return positional; }
    bool Has(const std::string& option) const { return values.count(option) > 0; }
    // The option's value (the last when given more than once), or nothing.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value of a repeatable option, in order.
    std::vector<std::string> Values(const std::string& option) const;
    // Every option given, as (name, value) in the order of the command line; value empty for a flag.
    const std::vector<std::pair<std::string, std::string>>& InOrder() const { return ordered; }

    // Checks the count of positional arguments ("<plug-in> <file>" names them for the message).
    void ExpectPositional(std::size_t least, std::size_t most, const char* names) const;

private:
    enum class Mistakes { kRefused, kPassedOver };
    CommandLine(std::string command, std::span<const std::string> arguments, std::span<const OptionSpec> options,
                Mistakes mistakes);

    // Records one option, its value inline or the argument after `i` (which then moves on).
    void Take(const OptionSpec& spec, const std::string& shown, const std::optional<std::string>& inlineValue,
              std::span<const std::string> arguments, std::size_t& i);

    std::string command;
    Mistakes mistakes = Mistakes::kRefused;
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::pair<std::string, std::string>> ordered;
};

// Whole-text integers within [least, most]; `what` names the option in the message.
std::int64_t ParseInteger(const std::string& text, std::int64_t least, std::int64_t most, const std::string& what);

// "NAME=VALUE" split at the first '='; the name must not be empty.
std::pair<std::string, std::string> ParseAssignment(const std::string& text, const std::string& what);

// "X,Y" as two integers.
std::pair<int, int> ParsePoint(const std::string& text, const std::string& what);
