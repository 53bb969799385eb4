/*
 * Checks the option parser shared by orma's commands. A table of option specs goes to CommandLine,
 * which sorts the arguments into positionals, single values and repeated values. On a mistake it
 * throws a HostError of kind BadUsage whose message names the command. The file also checks the
 * parsers that accept only a whole integer in range, a name=value assignment or an x,y point.
 */
#include "apps/orma/command_line.h"

#include "host/host_error.h"

#include <gtest/gtest.h>

namespace {

// Each spec gives a long name, a one-letter name (0 for none) and whether a value follows; "set"
// alone has a fourth true, and only it may be given twice, as the tests below show.
constexpr OptionSpec kOptions[] = {
    {"output", 'o', true}, {"set", 0, true, true}, {"force", 'f'}, {"block", 0, true}, {"quiet", 'q'}};

// "render" is the command name the parser puts at the front of its messages.
CommandLine Parse(std::vector<std::string> arguments) { return CommandLine("render", arguments, kOptions); }

// Yields the BadUsage message, or an empty string when the arguments parse, so a case that wrongly
// parses fails the find in the test below.
std::string UsageOf(std::vector<std::string> arguments)
{
    try {
        Parse(arguments);
    } catch (const HostError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::BadUsage);
        return error.what();
    }
    return "";
}

}  // namespace

TEST(CommandLine, OptionsTakeTheirValuesInEveryForm)
{
    const CommandLine line = Parse({"laryne", "-o", "a.wav", "in.wav", "--set", "gain=-6", "--set=pola=inverted",
                                    "-f", "--block=64", "--", "--strange.wav"});
    EXPECT_EQ(line.Positional(), (std::vector<std::string>{"laryne", "in.wav", "--strange.wav"}));
    EXPECT_EQ(line.Value("output"), "a.wav");
    EXPECT_EQ(line.Values("set"), (std::vector<std::string>{"gain=-6", "pola=inverted"}));
    EXPECT_TRUE(line.Has("force"));
    EXPECT_EQ(line.Value("block"), "64");
    EXPECT_FALSE(line.Has("seed"));
    EXPECT_EQ(Parse({"-oout.wav"}).Value("output"), "out.wav");
    // A lone "-" is a positional, not an option.
    EXPECT_EQ(Parse({"-", "x"}).Positional().front(), "-");

    // One-letter options without a value combine; one with a value ends the group.
    const CommandLine combined = Parse({"-fq", "in.wav", "-qfo", "out.wav"});
    EXPECT_TRUE(combined.Has("force"));
    EXPECT_TRUE(combined.Has("quiet"));
    EXPECT_EQ(combined.Value("output"), "out.wav");
    EXPECT_EQ(combined.Positional(), std::vector<std::string>{"in.wav"});
    // In "-fof" the o ends the group and takes the rest, "f", as its value.
    EXPECT_EQ(Parse({"-fof"}).Value("output"), "f");
}

TEST(CommandLine, MistakesAreBadUsageNamingTheCommand)
{
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--loud"}, "render: unknown option --loud (see orma render --help)"},
        {{"-x"}, "unknown option -x"},
        {{"-fx"}, "unknown option -x"},
        {{"-fo"}, "-o needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"--force=yes"}, "--force takes no value"},
        {{"-o", "a", "--output", "b"}, "--output given twice"},
    };
    // Each expected text need only appear inside the full message; the first case shows the full
    // form, with the command and a help hint.
    for (const auto& c : cases)
        EXPECT_NE(UsageOf(c.arguments).find(c.message), std::string::npos) << UsageOf(c.arguments);
}

TEST(CommandLine, NumbersAssignmentsAndPointsAreCheckedWhole)
{
    EXPECT_EQ(ParseInteger("512", 1, 65536, "--block"), 512);
    // Trailing text, a leading space, exponent form, an empty string and values outside 1..65536
    // all throw.
    for (const char* bad : {"", "12x", "0", "65537", "-1", " 5", "1e3"})
        EXPECT_THROW(ParseInteger(bad, 1, 65536, "--block"), HostError) << bad;
    EXPECT_EQ(ParseAssignment("gain=-6=x", "--set"), (std::pair<std::string, std::string>{"gain", "-6=x"}));
    EXPECT_EQ(ParseAssignment("gain=", "--set").second, "");
    EXPECT_THROW(ParseAssignment("=3", "--set"), HostError);
    EXPECT_EQ(ParsePoint("10,-20", "--click"), (std::pair<int, int>{10, -20}));
    EXPECT_THROW(ParsePoint("10;20", "--click"), HostError);
}
