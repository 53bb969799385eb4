// Control names and value probes in-process with the tests' own module. At 8000 Hz it refuses a
// latency above 800 samples, the top of its Latency range.

#include "host/control_lookup.h"
#include "host/presets.h"

#include "host/host_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace {

constexpr int kLatency = 3;
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = std::filesystem::path(ORMA_TEST_MODULE_DIR) / "test_module.dpm";
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "test_module.dpm is not built";
        module = Module::Load(path);
        target = std::make_unique<Instance>(module, module->EffectTypes().front());
        scratch = std::make_unique<Instance>(module, module->EffectTypes().front());
        target->SetSampleRate(8000);
        scratch->SetSampleRate(8000);
    }

    std::shared_ptr<Module> module;
    std::unique_ptr<Instance> target;
    std::unique_ptr<Instance> scratch;
};

TEST_F(Controls, EveryVariantOfTheNameListComesBackAsDeclared)
{
    // "Po" is a prefix of "Pol" one character shorter, which looks like "Pol" cut to 2; the
    // repeated "Mute" is declared so.
    const std::vector<std::vector<std::string>> expected{{"Output Gain", "Gain", "Gn"},
                                                         {"Polarity", "Polar", "Pol", "Po"},
                                                         {"Latency", "Ltcy", "Lat"},
                                                         {"Mute", "Mute", "Mt"},
                                                         {"Master Bypass", "Bypass"}};
    ASSERT_EQ(target->Controls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(target->Controls()[i].names, expected[i]) << "control " << i + 1;
    EXPECT_EQ(&FindControl(*target, "po"), &target->Control(2));
}

TEST_F(Controls, ARefusedProbeIsUnknownAndLeavesTheScratchInStep)
{
    EXPECT_EQ(RangeTexts(*scratch, kLatency), (std::vector<ProbedText>{"0.00", std::nullopt}));
    ASSERT_EQ(TextOfValue(*scratch, kLatency, scratch->ToControlValue(kLatency, 100)), ProbedText("100.00"));
    EXPECT_EQ(TextOfValue(*scratch, kLatency, kHighest), std::nullopt);
    EXPECT_EQ(scratch->ValueText(kLatency), "100.00") << "the value before the refused one is back";
    EXPECT_EQ(scratch->Latency(), 100);
}

TEST_F(Controls, TextEntryStillWorksBesideARefusedEndAndARefusedTextFails)
{
    // The top of the range is refused: entry is checked from the bottom and the default (also the
    // bottom here) and the middle.
    EXPECT_TRUE(ReadsAsValue(*scratch, kLatency, "250"));
    EXPECT_FALSE(ReadsAsValue(*scratch, kLatency, "loud"));
    SetControlFromText(*target, *scratch, "ltcy", "250");
    EXPECT_EQ(target->Latency(), 250);

    try {
        SetControlFromText(*target, *scratch, "ltcy", "900");
        ADD_FAILURE() << "a refused value was entered";
    } catch (const HostError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::BadUsage);
        EXPECT_STREQ(error.what(), "test_module refuses Latency (ltcy) = 900 at 8000 Hz");
    }
    EXPECT_EQ(target->Latency(), 250);
}

TEST(DisplayNumbers, ReadAsThePluginsShowThemAndNothingElse)
{
    const struct {
        const char* text;
        double value;
        double halfStep;
        const char* unit;
    } numbers[] = {
        {"-6.0 dB", -6.0, 0.05, "dB"}, {" 500", 500, 0.5, ""},     {"1.00k", 1000, 5, ""},
        {"+3.5", 3.5, 0.05, ""},       {".25", 0.25, 0.005, ""},   {"7.", 7, 0.5, ""},
        {"4kHz", 4000, 500, "Hz"},     {"2M", 2e6, 5e5, ""},       {"  0.00  ", 0, 0.005, ""},
    };
    for (const auto& n : numbers) {
        const auto number = ParseDisplayNumber(n.text);
        ASSERT_TRUE(number) << n.text;
        EXPECT_DOUBLE_EQ(number->value, n.value) << n.text;
        EXPECT_DOUBLE_EQ(number->halfStep, n.halfStep) << n.text;
        EXPECT_EQ(number->unit, n.unit) << n.text;
    }
    // None of these is a bare number: nothing at all, or a number with something after it.
    for (const char* text : {"", "dB", "-", ".", "1e3", "inf", "nan", "0x10", "- 6", "6abc"})
        EXPECT_FALSE(ParseDisplayNumber(text) && ParseDisplayNumber(text)->unit.empty()) << text;
    EXPECT_FALSE(ParseDisplayNumber(std::string(300, '9') + "E")) << "beyond a double";
}

TEST(TypedNumbers, TakeTheControlsUnitAsPeopleTypeIt)
{
    const struct {
        const char* text;
        const char* unit;
        std::optional<double> value;
    } cases[] = {
        {"-6", "dB", -6},         {"-6 dB", "dB", -6},       {"-6dB", "dB", -6},        {"-6 DB", "dB", -6},
        {"6500Hz", "Hz", 6500},   {"6.5 kHz", "Hz", 6500},   {"6.5KHZ", "Hz", 6500},    {"6.5k", "Hz", 6500},
        {"5 ms", "ms", 5},        {"5MS", "ms", 5},          {"40 %", "%", 40},         {"4 : 1", ":1", 4},
        {"1.00k", "", 1000},      {"8 voices", "voices", 8}, {"-6 Hz", "dB", {}},       {"5 ms", "", {}},
        {"6.5 kdB", "Hz", {}},    {"1e3", "", 1000},         {"6 dB 6", "dB", {}},      {"dB", "dB", {}},
        {"1..2", "", {}},         {"- 6 dB", "dB", {}},      {"6 m", "ms", {}},         {"", "", {}},
        // Exponents; an 'E' without digits is the prefix.
        {"-6.0e0", "dB", -6},     {"2.5e-1 dB", "dB", 0.25}, {"1E+3Hz", "Hz", 1000},    {"4E", "", 4e18},
        {".5e1k", "Hz", 5000},    {"1e", "", {}},            {"1e+", "", {}},           {"1e999", "", {}},
        {"1e 3", "", {}},         {"e3", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTypedNumber(c.text, c.unit), c.value) << c.text << " in " << c.unit;
}

// A preset's value that is not finite is left out: the control keeps the value it had before the
// preset, not its default, and the rest loads.
TEST_F(Controls, APresetValueThatIsNotFiniteKeepsTheValueBefore)
{
    SetControlFromText(*scratch, *target, "gain", "12");
    SetControlFromText(*scratch, *target, "ltcy", "250");
    const std::vector<unsigned char> saved = MakePreset(*scratch);
    const SettingsEntry gain = DecodeSettingsRecord(saved, "p.pst").entries.front();
    ASSERT_EQ(gain.name, "gain");
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        SetControlFromText(*target, *scratch, "gain", "-6");
        SetControlFromText(*target, *scratch, "ltcy", "0");
        std::vector<unsigned char> preset = saved;
        WriteRealValue(preset, gain, value);
        const auto warnings = RestorePreset(*target, preset, "p.pst");
        ASSERT_EQ(warnings.size(), 1u) << value;
        EXPECT_NE(warnings[0].find("left out, it is still \"-6.0 dB\""), std::string::npos) << warnings[0];
        EXPECT_EQ(target->ValueText(1), "-6.0 dB") << value;
        EXPECT_EQ(target->Latency(), 250) << value;
    }
}

// The value nearest a number among those a shown text's digits can show, halfway away from zero.
TEST(DisplayNumbers, TheNearestValueAmongTheShownSteps)
{
    const struct {
        const char* shown;
        double number;
        double nearest;
    } cases[] = {
        {"1.5 dB", 1.55, 1.6}, {"1.5 dB", -1.55, -1.6}, {"1.5 dB", 1.549, 1.5}, {"1.5 dB", 24.04, 24.0},
        {" -48", -47.5, -48},  {" -48", -47.4, -47},    {"0.50", 0.705, 0.71},  {"0.50", 0.7049, 0.70},
        {"1.00k", 1005, 1010}, {"1.00k", 1004, 1000},   {"99:1", 98.5, 99},     {"6501", 6501, 6501},
    };
    for (const auto& c : cases) {
        const auto shown = ParseDisplayNumber(c.shown);
        ASSERT_TRUE(shown) << c.shown;
        EXPECT_EQ(shown->Nearest(c.number), c.nearest) << c.shown << " " << c.number;
    }
}

}  // namespace
