// Controls as the user names and sets them, presets that hold what a plug-in cannot take, and the
// rates a plug-in runs at.

#include "tests/e2e/orma_run.h"

#include <bit>
#include <cstring>
#include <limits>
#include <random>

namespace {

#define REQUIRE_LARYNE()                                                                             \
    if (!std::filesystem::exists(std::filesystem::path(ORMA_BUILD_MODULE_DIR) / "laryne.dpm"))       \
    GTEST_SKIP() << "laryne.dpm is not built"

// The "now" text of the control on the line after `header` in orma info's output.
std::string NowText(const std::string& info, const std::string& header)
{
    // The search starts at the header, so the text returned is from the first `now "` after that
    // control's line, not from an earlier control. For `'gain' ... now "-6.0 dB"` it returns -6.0
    // dB.
    const auto at = info.find(header);
    // A missing header gives a marker text rather than an empty string, so the EXPECT_EQ that
    // follows fails and names the header it looked for.
    if (at == std::string::npos)
        return "<no " + header + ">";
    const auto now = info.find("now \"", at);
    const auto end = info.find('"', now + 5);
    return info.substr(now + 5, end - now - 5);
}

// The type letter chooses the layout Record writes: 'd' writes `real` as 8 bytes, any other letter
// writes `integer` as 4. Both default to 0, so {'d', "gain", 1.0} leaves integer at 0, and {'l',
// "pola", 0, 7} sets only integer.
struct Entry {
    char type;
    std::string name;
    double real = 0;
    std::int32_t integer = 0;
};

// Writes the low `size` bytes of value, most significant first. Value 0x0102 with size 4 gives 00
// 00 01 02.
void AppendBigEndian(std::string& bytes, std::uint64_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A settings record without this host's header: entries in the platform's layout.
std::string Record(const std::vector<Entry>& entries)
{
    // The payload opens with four fixed bytes, ahead of every entry.
    std::string payload("\x01\x01\x01\x01", 4);
    for (const auto& entry : entries) {
        // Each entry's key is its type letter, an underscore and the name, ended by a NUL. {'d',
        // "gain"} gives "d_gain\0".
        payload += std::string(1, entry.type) + "_" + entry.name + '\0';
        // Pads the payload with NULs to a multiple of four, so each value starts aligned. After
        // the 4-byte prefix and "d_gain\0" the size is 11, so (4 - 3) % 4 = 1 NUL is added. The
        // outer % 4 adds nothing when the size is already a multiple of four, instead of adding 4.
        payload.append((4 - payload.size() % 4) % 4, '\0');
        // bit_cast writes the double's exact bits, so NaN and the infinities reach the file
        // unchanged. For other types the int32 is cast to uint32, so a negative item is written as
        // its two's-complement 4 bytes.
        if (entry.type == 'd')
            AppendBigEndian(payload, std::bit_cast<std::uint64_t>(entry.real), 8);
        else
            AppendBigEndian(payload, static_cast<std::uint32_t>(entry.integer), 4);
    }
    // The record begins with 56 zero bytes. Only the first four are filled, with the total size in
    // little-endian order, the reverse of the big-endian values in the payload. A 24-byte payload
    // gives size 80, stored as 0x50 00 00 00.
    std::string record(56, '\0');
    const auto size = static_cast<std::uint32_t>(56 + payload.size());
    for (int i = 0; i < 4; ++i)
        record[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    return record + payload;
}

}  // namespace

// Each accepted setting is one info run with a single --set. The cases cover names in any case,
// short names, a control's index ("3" is ltcy, "5" is bypa), an optional unit in any case with or
// without a space, a k suffix, exponents, and item names or numbers counted from 1.
TEST(Controls, ValuesAreNumbersInTheShownUnitOrItemsAndNothingElse)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // `now` is the text info shows after the setting, so a value between steps is checked as
    // shown. "gain=23.96" shows 24.0 dB.
    const struct {
        const char* setting;
        const char* header;  // the control's line in orma info
        const char* now;
    } accepted[] = {
        {"gain=-6", "'gain'", "-6.0 dB"},       {"gain=-6 dB", "'gain'", "-6.0 dB"},
        {"Gain=-6dB", "'gain'", "-6.0 dB"},     {"gn=+3.5", "'gain'", "3.5 dB"},
        {"gain=23.96", "'gain'", "24.0 dB"},    {"ltcy=1k", "'ltcy'", "1.00k"},
        {"ltcy=.5", "'ltcy'", "0.50"},          {"3=250", "'ltcy'", "250.00"},
        {"pola=2", "'pola'", "inverted"},       {"pola= SILENT", "'pola'", "silent"},
        {"mute=on", "'mute'", "On"},            {"5=On", "'bypa'", "On"},
        {"gain=-6 DB", "'gain'", "-6.0 dB"},    {"ltcy=1 k", "'ltcy'", "1.00k"},
        {"gain=-6.0e0", "'gain'", "-6.0 dB"},   {"gain=1E1 dB", "'gain'", "10.0 dB"},
        {"ltcy=2.5e+2", "'ltcy'", "250.00"},
    };
    // Every setting runs in its own process, so one case's value cannot carry over into the next.
    for (const auto& c : accepted) {
        const auto run = RunOrma(folder.Path(), {"info", "test_module", "--set", c.setting});
        EXPECT_EQ(run.exitCode, 0) << c.setting << ": " << run.err;
        EXPECT_EQ(NowText(run.out, c.header), c.now) << c.setting;
    }

    // Each refused gain text is quoted after this shared prefix, so the texts in the loop are
    // checked as refused word for word.
    const std::string gainRange = "test_module: Output Gain (gain) takes a number from -24.0 dB to 24.0 dB, not ";
    std::vector<ErrorCase> refused;
    // Texts that are not plain numbers: trailing letters, a cut-off exponent, a k suffix on a dB
    // control, a foreign unit, empty text, inf, nan, hex, a decimal comma, a space after the sign,
    // and an exponent too large for a double. All exit with 2.
    for (const char* text : {"6abc", "1e", "1e+", "4k", "-6 Hz", "", "inf", "nan", "0x10", "6,5", "- 6", "1e999"})
        refused.push_back({{"info", "test_module", "--set", std::string("gain=") + text}, 2,
                           gainRange + "\"" + text + "\""});
    // A well-formed number outside the range gets the --clamp hint. The malformed texts above do
    // not, since their expected messages end at the closing quote.
    refused.push_back({{"info", "test_module", "--set", "gain=30"}, 2,
                       gainRange + "\"30\" (--clamp sets the nearest end)"});
    // A negative number is outside ltcy's range of 0.00 to 1.00k. Its expected text starts at the
    // control's name, not at "test_module:".
    refused.push_back({{"info", "test_module", "--set", "ltcy=-1"}, 2,
                       "Latency (ltcy) takes a number from 0.00 to 1.00k, not \"-1\""});
    // A control without a unit takes none.
    refused.push_back({{"info", "test_module", "--set", "ltcy=5 ms"}, 2,
                       "Latency (ltcy) takes a number from 0.00 to 1.00k, not \"5 ms\""});
    // Polarity's items are taken by name or by number from 1 to 3, so both 4 and 0 are refused.
    refused.push_back({{"info", "test_module", "--set", "pola=4"}, 2,
                       "Polarity (pola) takes one of normal, inverted or silent (or its number from 1 to 3), not \"4\""});
    refused.push_back({{"info", "test_module", "--set", "pola=0"}, 2, "not \"0\""});
    // A number for a switch would mean its first item, Off, by the count from 1.
    refused.push_back({{"info", "test_module", "--set", "mute=1"}, 2, "Mute (mute) takes Off or On, not \"1\""});
    // An index past the last control is refused with the count of controls, here 5.
    refused.push_back({{"info", "test_module", "--set", "6=1"}, 2,
                       "test_module has no control 6; its controls are numbered 1 to 5"});
    // Runs every refused case in the same folder, passing Stdout::kEmpty along with them.
    ExpectErrors(folder, refused, Stdout::kEmpty);

    // With --clamp a number outside the range sets the nearest end, and a note says so.
    const auto clamped = RunOrma(folder.Path(), {"info", "test_module", "--set", "gain=30", "--clamp", "--set",
                                                 "ltcy=-5", "--clamp"});
    EXPECT_EQ(clamped.exitCode, 0) << clamped.err;
    EXPECT_EQ(clamped.err, "note: test_module: Output Gain (gain): 30 is outside -24.0 dB to 24.0 dB; set to 24.0 dB\n"
                           "note: test_module: Latency (ltcy): -5 is outside 0.00 to 1.00k; set to 0.00\n");
    EXPECT_EQ(NowText(clamped.out, "'gain'"), "24.0 dB");
    EXPECT_EQ(NowText(clamped.out, "'ltcy'"), "0.00");
}

// Here "Brth" and "BrtH" name different controls, so a name typed in the exact case picks one
// control (sld1 and sld2), while "brth" in the error list below matches both and is refused. Index
// 5 is Gain (sld6), and Type=3 picks the third item, "loud".
TEST(Controls, LaryneNamesDifferingInCaseAndWholeNumberControls)
{
    REQUIRE_LARYNE();
    TemporaryFolder folder;
    const auto run = RunOrma(folder.Path(), {"info", "laryne", "--set", "Brth=50", "--set", "BrtH=3000", "--set",
                                             "5=-6", "--set", "Type=3", "--set", "Lnth=0.7"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(NowText(run.out, "'sld1'"), "50");
    EXPECT_EQ(NowText(run.out, "'sld2'"), "3000");
    EXPECT_EQ(NowText(run.out, "'sld6'"), "-6");
    EXPECT_EQ(NowText(run.out, "'gmdl'"), "loud");
    EXPECT_EQ(NowText(run.out, "'sld3'"), "0.70");
    // A shorter name with a k suffix: BrH=4k sets sld2 to 4000.
    EXPECT_EQ(NowText(RunOrma(folder.Path(), {"info", "laryne", "--set", "BrH=4k"}).out, "'sld2'"), "4000");
    // The units the names imply: Hz (and kHz) for a frequency, % for a mix, dB for a gain.
    const auto units = RunOrma(folder.Path(), {"info", "laryne", "--set", "Breath Freq=3.5 kHz", "--set",
                                               "Breath Mix=15%", "--set", "Gain=-6 dB"});
    // The units come from the controls' names: "3.5 kHz" sets 3500 Hz, "15%" sets 15, and "-6 dB"
    // sets -6.
    ASSERT_EQ(units.exitCode, 0) << units.err;
    EXPECT_EQ(NowText(units.out, "'sld2'"), "3500");
    EXPECT_EQ(NowText(units.out, "'sld1'"), "15");
    EXPECT_EQ(NowText(units.out, "'sld6'"), "-6");

    // Covers an ambiguous name, values past the ends (Gain 30, Breath Freq 100), a unit for the
    // wrong kind of control, and a unit on a control that takes none. All exit with 2.
    ExpectErrors(folder,
                 {{{"info", "laryne", "--set", "brth=50"}, 2,
                   "'brth' names several controls of laryne: 2 Breath Mix (sld1), 4 Breath Freq (sld2); give a "
                   "name exactly as orma info shows it, or the index"},
                  {{"info", "laryne", "--set", "Gain=30"}, 2,
                   "laryne: Gain (sld6) takes a number from -24 dB to 24 dB, not \"30\""},
                  {{"info", "laryne", "--set", "BrH=100"}, 2,
                   "laryne: Breath Freq (sld2) takes a number from 500 Hz to 8000 Hz, not \"100\""},
                  {{"info", "laryne", "--set", "Gain=6 Hz"}, 2,
                   "laryne: Gain (sld6) takes a number from -24 dB to 24 dB, not \"6 Hz\""},
                  {{"info", "laryne", "--set", "Laryne Width=1 dB"}, 2,
                   "laryne: Laryne Width (sld4) takes a number from 0.50 to 2.00, not \"1 dB\""}},
                 Stdout::kEmpty);
}

// odd.pst has one entry for each way an entry can fail to load. A NaN gain is left out, a ltcy of
// 5000 is clamped to 1000, and pola's item 7 becomes "silent". The unknown name 'abcd', the 'd'
// entry for mute where an 'l' is expected, and bypa are ignored.
TEST(Controls, APresetLoadsWhatItCanAndWarnsOfTheRest)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    folder.WriteText("odd.pst", Record({{'d', "gain", std::numeric_limits<double>::quiet_NaN()},
                                        {'d', "ltcy", 5000.0},
                                        {'l', "pola", 0, 7},
                                        {'l', "abcd", 0, 1},
                                        {'d', "mute", 1.0},
                                        {'l', "bypa", 0, 1}}));
    // Preset items count from 0, so pola 1 is "inverted"; a --set number counts from 1, where
    // pola=2 is inverted.
    folder.WriteText("fine.pst", Record({{'d', "ltcy", 12.0}, {'l', "pola", 0, 1}}));
    WriteAudio(folder / "in.wav", Tones(1000, 1), 44100);
    const std::string expected =
        "warning: preset odd.pst: Output Gain (gain) holds nan, not a finite number; left out, it is still \"0.0 "
        "dB\"\n"
        "warning: preset odd.pst: Latency (ltcy) holds 5000, outside its range 0 to 1000; loaded as 1000, the "
        "nearest end: it is now \"1.00k\"\n"
        "warning: preset odd.pst: Polarity (pola) holds item 7, outside its items 0 to 2; it is now \"silent\"\n"
        "warning: preset odd.pst: 'abcd' names no control of test_module; ignored\n"
        "warning: preset odd.pst: Mute (mute) has a 'd' entry where a 'l' one belongs; ignored\n"
        "warning: preset odd.pst: Master Bypass (bypa) is not kept in settings; its entry is ignored\n";
    // With warnings the exit code is 1 rather than 0, and info still prints the values that
    // loaded.
    const auto info = RunOrma(folder.Path(), {"info", "test_module", "--preset", "odd.pst", "-q"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err, expected);
    EXPECT_EQ(NowText(info.out, "'ltcy'"), "1.00k");
    EXPECT_EQ(NowText(info.out, "'pola'"), "silent");

    // A render says it once, renders with what loaded, and exits with 1.
    const auto render = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.wav", "--preset",
                                                "odd.pst", "-q"});
    // The same warnings come once on a render. Because pola loaded as "silent", the first output
    // channel is expected to be 1000 zero samples.
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_EQ(render.err, expected);
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples[0], std::vector<float>(1000, 0.0f));  // silent

    // A preset in which every entry loads gives exit 0 and no warning text.
    const auto fine = RunOrma(folder.Path(), {"info", "test_module", "--preset", "fine.pst"});
    EXPECT_EQ(fine.exitCode, 0);
    EXPECT_EQ(fine.err, "");
    EXPECT_EQ(NowText(fine.out, "'pola'"), "inverted");
}

TEST(Controls, ARateThePluginRefusesSaysAtWhichItRuns)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // test_module's range of rates is checked as a whole line of info's output.
    EXPECT_NE(RunOrma(folder.Path(), {"info", "test_module"}).out.find("\nrates: 8000..192000 Hz\n"),
              std::string::npos);
    REQUIRE_LARYNE();
    // LARYNE's breath filter must lie below half the rate: at its default of 4000 Hz, 8000 Hz is refused.
    const auto info = RunOrma(folder.Path(), {"info", "laryne"});
    // With laryne's breath filter at its default of 4000 Hz, the lowest rate is one above twice
    // that: 8001.
    EXPECT_NE(info.out.find("\nrates: 8001..192000 Hz\n"), std::string::npos) << info.out;
    // The same lowest rate appears in the --json output, as "lowest".
    EXPECT_NE(RunOrma(folder.Path(), {"info", "laryne", "--json"}).out.find(
                  "\"rates\": {\"lowest\": 8001, \"highest\": 192000},"),
              std::string::npos);
    // Setting BrH=8000 doubles to 16000, so the lowest rate shown rises to 16001.
    EXPECT_NE(RunOrma(folder.Path(), {"info", "laryne", "--set", "BrH=8000"}).out.find("\nrates: 16001..192000 Hz\n"),
              std::string::npos);
    WriteAudio(folder / "low.wav", Tones(1000, 1), 8000);
    // Both an info at --rate 8000 and a render of an 8000 Hz file are refused with exit 1. The
    // message gives the rate the plug-in needs to be above.
    ExpectErrors(folder, {{{"info", "laryne", "--rate", "8000"}, 1,
                           "laryne refuses 8000 Hz (it runs at host rates above 8000 Hz)"},
                          {{"render", "laryne", "low.wav", "-o", "out.wav"}, 1,
                           "laryne refuses 8000 Hz (it runs at host rates above 8000 Hz)"}});
}

namespace {

// The first of the plug-ins these tests use that is not built, or nothing.
std::string MissingPlugin()
{
    // Checks the plug-ins in this order and returns the first missing one, so the skip message
    // names just one of them.
    for (const char* plugin : {"laryne", "lispa", "korde"})
        if (!std::filesystem::exists(std::filesystem::path(ORMA_BUILD_MODULE_DIR) / (std::string(plugin) + ".dpm")))
            return plugin;
    return {};
}

}  // namespace

// Skips the test if any of laryne, lispa or korde is not built. The C++17 if-with-initializer
// keeps `missing` inside the macro's statement.
#define REQUIRE_PLUGINS()                                                                            \
    if (const std::string missing = MissingPlugin(); !missing.empty())                               \
    GTEST_SKIP() << missing << ".dpm is not built"

// One rule for every continuous control: a number within its range sets the nearest value the
// control holds, one of the steps its texts show, and a note gives that value where it differs
// from the number. info says the steps.
TEST(Controls, ANumberBetweenStepsSetsTheNearestStepWithANote)
{
    REQUIRE_TEST_MODULE();
    REQUIRE_PLUGINS();
    TemporaryFolder folder;
    const struct {
        const char* plugin;
        const char* setting;
        const char* header;
        const char* now;
        const char* note;  // empty: none
    } cases[] = {
        {"test_module", "gain=1.55", "'gain'", "1.6 dB", "Output Gain (gain): 1.55 set to 1.6 dB"},
        {"test_module", "gain=-1.55", "'gain'", "-1.6 dB", "Output Gain (gain): -1.55 set to -1.6 dB"},
        {"test_module", "gain=23.96", "'gain'", "24.0 dB", "Output Gain (gain): 23.96 set to 24.0 dB"},
        {"test_module", "gain=2.5", "'gain'", "2.5 dB", ""},
        {"test_module", "ltcy=12.3449", "'ltcy'", "12.34", "Latency (ltcy): 12.3449 set to 12.34"},
        {"lispa", "Threshold=-47.5", "'sld1'", "-48", "Threshold (sld1): -47.5 set to -48 dB"},
        {"lispa", "Threshold=-47.4", "'sld1'", "-47", "Threshold (sld1): -47.4 set to -47 dB"},
        {"lispa", "Compression=98.5", "'sld3'", "99:1", "Compression (sld3): 98.5 set to 99:1"},
        {"lispa", "Compression=2.45", "'sld3'", "2.5:1", "Compression (sld3): 2.45 set to 2.5:1"},
        {"lispa", "HPF=6501", "'sld2'", "6501", ""},
        {"lispa", "Attack=7.5ms", "'sld4'", "8", "Attack (sld4): 7.5ms set to 8 ms"},
        {"korde", "Gain=1.55", "'sld1'", "1.6", "Gain (sld1): 1.55 set to 1.6 dB"},
        {"korde", "Ceiling=-6.0e0", "'sld3'", "-6.0", ""},
        {"laryne", "Gain=6.5", "'sld6'", "7", "Gain (sld6): 6.5 set to 7 dB"},
        {"laryne", "Lnth=0.705", "'sld3'", "0.71", "Laryne Length (sld3): 0.705 set to 0.71"},
    };
    for (const auto& c : cases) {
        const auto run = RunOrma(folder.Path(), {"info", c.plugin, "--set", c.setting});
        EXPECT_EQ(run.exitCode, 0) << c.setting << ": " << run.err;
        EXPECT_EQ(NowText(run.out, c.header), c.now) << c.setting;
        // `*c.note` is false only for the empty note, which expects stderr to be empty.
        EXPECT_EQ(run.err, *c.note ? "note: " + std::string(c.plugin) + ": " + c.note + ", the nearest value it holds\n"
                                   : "")
            << c.setting;
    }

    // info says what a control takes: the steps at both ends of its range.
    const auto lispa = RunOrma(folder.Path(), {"info", "lispa"});
    // Each line is checked as a substring of info's output. Compression's step grows from 0.1 to 1
    // across its range, which is why 2.45 lands on 2.5 while 98.5 lands on 99.
    for (const char* line : {"continuous, unit dB, in steps of 1, \"-80\" .. \"0\", default \"-48\"",
                             "continuous, unit Hz, in steps of 1, \"100\" .. \"15000\", default \"8000\"",
                             "continuous, unit :1, in steps of 0.1 to 1, \"1.0:1\" .. \"99:1\", default \"2.4:1\""})
        EXPECT_NE(lispa.out.find(line), std::string::npos) << line << "\nin\n" << lispa.out;
    const auto json = RunOrma(folder.Path(), {"info", "korde", "--json"});
    // In korde's JSON, `step` holds two numbers, both 0.1 here.
    EXPECT_NE(json.out.find("\"masterBypass\": false, \"step\": [0.1, 0.1]}"), std::string::npos) << json.out;
}

// The range is the one info shows: a number past a shown end is outside it, whatever it would round
// to, and --clamp sets that end; the ends typed as shown are in, also where the control's real end
// lies a little beyond or short of what its text shows (LISPA's Compression reaches past 99:1,
// its HighPass Freq at 100 Hz and LARYNE's Width at 2.00 land a hair from the end). Every command
// that reads --set holds to it.
TEST(Controls, ANumberPastAShownEndIsOutsideTheRangeWhateverItRoundsTo)
{
    REQUIRE_TEST_MODULE();
    REQUIRE_PLUGINS();
    TemporaryFolder folder;
    const struct {
        const char* plugin;
        const char* name;
        const char* range;  // as the refusal gives it
        std::vector<const char*> outside;
        std::vector<std::pair<const char*, const char*>> ends;  // typed, now
        const char* header;
    } cases[] = {
        {"lispa", "HighPass Freq", "HighPass Freq (sld2) takes a number from 100 Hz to 15000 Hz",
         {"99.6", "99.5", "15000.4", "15000.6", "15.0004k"}, {{"100", "100"}, {"15000", "15000"}, {"15 kHz", "15000"}},
         "'sld2'"},
        {"lispa", "Compression", "Compression (sld3) takes a number from 1.0:1 to 99:1",
         {"0.96", "99.4", "99.5"}, {{"1", "1.0:1"}, {"1.0:1", "1.0:1"}, {"99", "99:1"}}, "'sld3'"},
        {"test_module", "gain", "Output Gain (gain) takes a number from -24.0 dB to 24.0 dB",
         {"24.04", "-24.04", "24.0001 dB"}, {{"24", "24.0 dB"}, {"-24.0 dB", "-24.0 dB"}}, "'gain'"},
        {"test_module", "ltcy", "Latency (ltcy) takes a number from 0.00 to 1.00k",
         {"1004", "-0.004", "1.001k"}, {{"1.00k", "1.00k"}, {"1000", "1.00k"}, {"0", "0.00"}}, "'ltcy'"},
        {"laryne", "Laryne Width", "Laryne Width (sld4) takes a number from 0.50 to 2.00",
         {"2.004", "0.496"}, {{"2.00", "2.00"}, {"0.5", "0.50"}}, "'sld4'"},
        {"laryne", "Gain", "Gain (sld6) takes a number from -24 dB to 24 dB", {"24.4", "-24.4"},
         {{"24", "24"}, {"-24 dB", "-24"}}, "'sld6'"},
        {"korde", "Ceiling", "Ceiling (sld3) takes a number from -30.0 dB to 0.0 dB", {"0.04", "-30.04"},
         {{"0", "0.0"}, {"-30.0", "-30.0"}}, "'sld3'"},
    };
    std::vector<ErrorCase> refused;
    for (const auto& c : cases) {
        // Each outside text is refused with exit 2 and the --clamp hint. "15.0004k" is refused
        // just as "15000.4" is.
        for (const char* text : c.outside)
            refused.push_back({{"info", c.plugin, "--set", std::string(c.name) + "=" + text}, 2,
                               std::string(c.plugin) + ": " + c.range + ", not \"" + text +
                                   "\" (--clamp sets the nearest end)"});
        // Each end typed as shown is accepted and sets that end, even where the control's real end
        // lies past or short of the shown text.
        for (const auto& [typed, now] : c.ends) {
            const auto run = RunOrma(folder.Path(), {"info", c.plugin, "--set", std::string(c.name) + "=" + typed});
            EXPECT_EQ(run.exitCode, 0) << c.plugin << " " << c.name << "=" << typed << ": " << run.err;
            EXPECT_EQ(NowText(run.out, c.header), now) << c.plugin << " " << c.name << "=" << typed;
        }
    }
    // render, preset save and editor read --set alike.
    WriteAudio(folder / "in.wav", Tones(1000, 1), 44100);
    const std::string past = "lispa: HighPass Freq (sld2) takes a number from 100 Hz to 15000 Hz, not \"15000.4\"";
    // The same out-of-range HPF is refused with the same message by render, preset save and
    // editor.
    refused.push_back({{"render", "lispa", "in.wav", "-o", "out.wav", "--set", "HPF=15000.4"}, 2, past});
    refused.push_back({{"preset", "save", "lispa", "out.pst", "--set", "HPF=15000.4"}, 2, past});
    refused.push_back({{"editor", "lispa", "out.png", "--set", "HPF=15000.4"}, 2, past});
    // Runs all the refusals gathered above, without Stdout::kEmpty.
    ExpectErrors(folder, refused);

    // --clamp comes before the --set options here, yet it still clamps both. HPF 99.6 is set to
    // the lower end, 100 Hz, and Compression 99.4 to the upper end, 99:1.
    const auto clamped = RunOrma(folder.Path(), {"info", "lispa", "--clamp", "--set", "HPF=99.6", "--set",
                                                 "Compression=99.4"});
    EXPECT_EQ(clamped.exitCode, 0) << clamped.err;
    EXPECT_EQ(clamped.err, "note: lispa: HighPass Freq (sld2): 99.6 is outside 100 Hz to 15000 Hz; set to 100 Hz\n"
                           "note: lispa: Compression (sld3): 99.4 is outside 1.0:1 to 99:1; set to 99:1\n");
    EXPECT_EQ(NowText(clamped.out, "'sld2'"), "100");
    EXPECT_EQ(NowText(clamped.out, "'sld3'"), "99:1");
}

// A preset value outside its control's range loads as the nearest end, with a warning; a preset
// saved with the master bypass on says that the bypass is not stored.
TEST(Controls, PresetValuesOutsideTheRangeLoadAsTheNearestEnd)
{
    REQUIRE_TEST_MODULE();
    REQUIRE_PLUGINS();
    TemporaryFolder folder;
    // Preset 'd' values are checked against 0 to 1. sld2 at 2.0 loads as 1 and sld1 at -0.5 loads
    // as 0, and the warnings give the texts those ends show.
    folder.WriteText("high.pst", Record({{'d', "sld2", 2.0}, {'d', "sld1", -0.5}}));
    const auto info = RunOrma(folder.Path(), {"info", "lispa", "--preset", "high.pst"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err, "warning: preset high.pst: HighPass Freq (sld2) holds 2, outside its range 0 to 1; loaded as 1, "
                        "the nearest end: it is now \"100\"\n"
                        "warning: preset high.pst: Threshold (sld1) holds -0.5, outside its range 0 to 1; loaded as 0, "
                        "the nearest end: it is now \"-80\"\n");
    EXPECT_EQ(NowText(info.out, "'sld2'"), "100");
    EXPECT_EQ(NowText(info.out, "'sld1'"), "-80");
    // The render with high.pst exits with 1 because of the warnings, but it still writes
    // preset.wav.
    WriteAudio(folder / "in.wav", Tones(4000, 1), 44100);
    EXPECT_EQ(RunOrma(folder.Path(), {"render", "lispa", "in.wav", "-o", "preset.wav", "--preset", "high.pst"}).exitCode,
              1);
    // ends.pst holds exactly the values high.pst was clamped to. Equal samples in the two renders
    // show that a clamped value renders the same as that end typed directly.
    folder.WriteText("ends.pst", Record({{'d', "sld2", 1.0}, {'d', "sld1", 0.0}}));
    ASSERT_EQ(RunOrma(folder.Path(), {"render", "lispa", "in.wav", "-o", "ends.wav", "--preset", "ends.pst"}).exitCode,
              0);
    EXPECT_EQ(ReadAudio(folder / "preset.wav").samples, ReadAudio(folder / "ends.wav").samples);

    // For each of these plug-ins, saving with Master Bypass on exits with 1 and warns, but still
    // writes bypassed.pst. Saving with bypa off prints no warning.
    for (const char* plugin : {"test_module", "korde"}) {
        const auto saved = RunOrma(folder.Path(), {"preset", "save", plugin, "bypassed.pst", "-f", "--set",
                                                   "Master Bypass=on"});
        EXPECT_EQ(saved.exitCode, 1) << saved.err;
        EXPECT_NE(saved.err.find("warning: preset save: Master Bypass (bypa) is not stored in a preset; bypassed.pst "
                                 "leaves it out\n"),
                  std::string::npos)
            << saved.err;
        EXPECT_TRUE(std::filesystem::exists(folder / "bypassed.pst"));
        EXPECT_EQ(RunOrma(folder.Path(), {"preset", "save", plugin, "plain.pst", "-f", "--set", "bypa=off"}).err
                      .find("warning"),
                  std::string::npos);
    }
}

// A preset value that is not finite (NaN, +inf, -inf alike) is left out with a warning: its
// control keeps the value it had (the plug-ins would take +inf as the top of the range, -inf as the
// bottom and NaN as nothing), and the rest of the preset loads.
TEST(Controls, PresetValuesThatAreNotFiniteAreLeftOut)
{
    REQUIRE_PLUGINS();
    TemporaryFolder folder;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* shown;
    } values[] = {{kInfinity, "inf"}, {-kInfinity, "-inf"}, {std::numeric_limits<double>::quiet_NaN(), "nan"}};
    for (const auto& v : values) {
        // gain.pst is rewritten for each value. sld1 holds the non-finite value, and sld3 at 0.5
        // loads normally and shows -15.0, so the rest of the preset still loads.
        folder.WriteText("gain.pst", Record({{'d', "sld1", v.value}, {'d', "sld3", 0.5}}));
        const auto info = RunOrma(folder.Path(), {"info", "korde", "--preset", "gain.pst"});
        EXPECT_EQ(info.exitCode, 1) << v.shown;
        EXPECT_EQ(info.err, std::string("warning: preset gain.pst: Gain (sld1) holds ") + v.shown +
                                ", not a finite number; left out, it is still \"0.0\"\n");
        // A left-out value keeps korde's default Gain text, "0.0".
        EXPECT_EQ(NowText(info.out, "'sld1'"), "0.0") << v.shown;
        EXPECT_EQ(NowText(info.out, "'sld3'"), "-15.0") << v.shown;
    }

    // All three beside values that load, one of them outside its range: render, info and preset show
    // agree, and the render is that of a preset without them.
    folder.WriteText("odd.pst", Record({{'d', "sld1", kInfinity},
                                        {'d', "sld2", -kInfinity},
                                        {'d', "sld3", std::numeric_limits<double>::quiet_NaN()},
                                        {'d', "sld4", 1.0},
                                        {'d', "sld5", -0.5}}));
    folder.WriteText("rest.pst", Record({{'d', "sld4", 1.0}, {'d', "sld5", 0.0}}));
    const std::string expected =
        "warning: preset odd.pst: Threshold (sld1) holds inf, not a finite number; left out, it is still \"-48\"\n"
        "warning: preset odd.pst: HighPass Freq (sld2) holds -inf, not a finite number; left out, it is still "
        "\"8000\"\n"
        "warning: preset odd.pst: Compression (sld3) holds nan, not a finite number; left out, it is still \"2.4:1\"\n"
        "warning: preset odd.pst: Release (sld5) holds -0.5, outside its range 0 to 1; loaded as 0, the nearest end: "
        "it is now \"3\"\n";
    const auto info = RunOrma(folder.Path(), {"info", "lispa", "--preset", "odd.pst"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err, expected);
    for (const auto& [header, now] : std::vector<std::pair<const char*, const char*>>{
             {"'sld1'", "-48"}, {"'sld2'", "8000"}, {"'sld3'", "2.4:1"}, {"'sld4'", "100"}, {"'sld5'", "3"}})
        EXPECT_EQ(NowText(info.out, header), now) << header;
    // preset show lists each raw value (inf, -inf, nan) next to the text the control keeps, and
    // gives the same warnings and exit code as info.
    const auto shown = RunOrma(folder.Path(), {"preset", "show", "odd.pst", "lispa"});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_EQ(shown.err, expected);
    for (const char* line : {"'sld1' inf", "Threshold = \"-48\"", "'sld2' -inf", "HighPass Freq = \" 8000\"",
                             "'sld3' nan", "Compression = \"2.4:1\""})
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\nin\n" << shown.out;

    // Noise, so that the high band LISPA works on has something in it.
    Planar noise(1);
    // A fixed seed makes the 8000 samples the same on every run, so the two renders can be
    // compared sample by sample.
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int i = 0; i < 8000; ++i)
        noise[0].push_back(uniform(generator));
    WriteAudio(folder / "in.wav", noise, 44100);
    const auto render = RunOrma(folder.Path(), {"render", "lispa", "in.wav", "-o", "odd.wav", "--preset", "odd.pst",
                                                "-q"});
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_EQ(render.err, expected);
    ASSERT_EQ(RunOrma(folder.Path(), {"render", "lispa", "in.wav", "-o", "rest.wav", "--preset", "rest.pst"}).exitCode,
              0);
    // Equal samples show that the render left the non-finite entries out and otherwise used what
    // rest.pst holds.
    EXPECT_EQ(ReadAudio(folder / "odd.wav").samples, ReadAudio(folder / "rest.wav").samples);
}

// info's rates are those of the settings given, and render takes a file at any of them: the
// settings come first, then the rate.
TEST(Controls, InfoAndRenderAgreeOnTheRatesOfASetting)
{
    REQUIRE_PLUGINS();
    TemporaryFolder folder;
    WriteAudio(folder / "16k.wav", Tones(4000, 1), 16000);
    WriteAudio(folder / "10000.wav", Tones(4000, 1), 10000);
    WriteAudio(folder / "10001.wav", Tones(4000, 1), 10001);
    // Here the lowest rate is one above twice the HighPass frequency, unless that is below 8000.
    // HPF=3000 gives 6001, so the floor stays 8000, and 16000 Hz passes for both info and render.
    EXPECT_NE(RunOrma(folder.Path(), {"info", "lispa", "--set", "HPF=3000"}).out.find("\nrates: 8000..192000 Hz\n"),
              std::string::npos);
    const auto at16k = RunOrma(folder.Path(), {"info", "lispa", "--set", "HPF=3000", "--rate", "16000"});
    EXPECT_EQ(at16k.exitCode, 0) << at16k.err;
    EXPECT_NE(at16k.out.find("at 16000 Hz\n"), std::string::npos) << at16k.out;
    const auto render = RunOrma(folder.Path(), {"render", "lispa", "16k.wav", "-o", "out.wav", "--set", "HPF=3000"});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(ReadAudio(folder / "out.wav").info.samplerate, 16000);

    // HPF=5000 gives a lowest rate of 10001, so a 10001 Hz file renders and a 10000 Hz file is
    // refused.
    EXPECT_NE(RunOrma(folder.Path(), {"info", "lispa", "--set", "HPF=5000"}).out.find("\nrates: 10001..192000 Hz\n"),
              std::string::npos);
    EXPECT_EQ(RunOrma(folder.Path(), {"render", "lispa", "10001.wav", "-o", "10001-out.wav", "--set", "HPF=5000"})
                  .exitCode,
              0);
    // Without --set, lispa's default HPF of 8000 refuses 16000 Hz. With HPF=9000 the --set after
    // --rate still applies first, so 16000 is refused against a floor above 18000.
    ExpectErrors(folder, {{{"render", "lispa", "10000.wav", "-o", "x.wav", "--set", "HPF=5000"}, 1,
                           "lispa refuses 10000 Hz (it runs at host rates above 10000 Hz)"},
                          {{"render", "lispa", "16k.wav", "-o", "x.wav"}, 1,
                           "lispa refuses 16000 Hz (it runs at host rates above 16000 Hz)"},
                          {{"info", "lispa", "--rate", "16000", "--set", "HPF=9000"}, 1,
                           "lispa refuses 16000 Hz (it runs at host rates above 18000 Hz)"}});
}
