/*
 * Checks how the library's linear, on/off and list controls map reals or item indexes to and from
 * the 32-bit control value, whose whole signed range spans a control's range. Slider and List
 * build small controls for each case. Each test runs a table of inputs through one conversion, and
 * the round-trip checks chain a conversion with its inverse. The later tests cover the text side:
 * value texts with unit prefixes, and parsing typed text back to a value, where a refused text
 * must leave the caller's value untouched.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/library/dae_error.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"

namespace {

// The ends of the control value range: a continuous control's minimum maps to kMin and its maximum
// to kMax, and a two-item discrete control uses exactly these two values.
constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

// Builds a linear control over min..max with the given step and default real; the unit prefix
// bounds span the library's prefix constants, and the k and M texts checked below come from these
// sliders.
CPluginControl_Linear Slider(double min, double max, double step = 0.016, double defaultReal = 0.0)
{
    return CPluginControl_Linear(FourCharCode("sld1"), "Slider\nSld", min, max, step, defaultReal, true,
                                 kFirstUnitPrefix, kLastUnitPrefix, 1);
}

// Builds a list whose items read "item 0", "item 1" and so on, starting on index 0.
CPluginControl_List List(int items)
{
    std::vector<std::string> texts;
    for (int i = 0; i < items; ++i)
        texts.push_back("item " + std::to_string(i));
    return CPluginControl_List(FourCharCode("list"), "List", texts, 0, true);
}

TEST(ControlValue, ContinuousRealToControlValue)
{
    // A NaN real lands on kMin and an infinite one on kMax, the same as reals below or above the
    // range.
    struct Case {
        double min, max, real;
        std::int32_t value;
    } cases[] = {
        {0, 1, 0.0, kMin},
        {0, 1, 1.0, kMax},
        {0, 1, 0.5, 0},                  // floor(2147483647.5 - 2147483648 + 0.5)
        {0, 1, 0.25, -1073741824},       // floor(1073741823.75 - 2147483648 + 0.5)
        {0, 1, -0.5, kMin},              // clamped
        {0, 1, 1.5, kMax},               // clamped
        {0, 1, std::numeric_limits<double>::quiet_NaN(), kMin},
        {0, 1, std::numeric_limits<double>::infinity(), kMax},
        {-24, 24, 0.0, 0},
        {0, 1000, 250.0, -1073741824},
        {0, 1000, 1000.0, kMax},
    };
    // The expected values follow floor((real - min) / (max - min) * 4294967295 - 2147483648 +
    // 0.5), clamped to the int32 range; 250 on 0..1000 is the fraction 0.25, so it gives the same
    // -1073741824 as 0.25 on 0..1.
    for (const Case& c : cases) {
        EXPECT_EQ(Slider(c.min, c.max).RealToControlValue(c.real), c.value)
            << c.min << ".." << c.max << " real " << c.real;
    }
}

TEST(ControlValue, ContinuousControlValueToReal)
{
    // The inverse divides (value + 2147483648) by 4294967295 and scales that fraction to min..max,
    // so kMin and kMax give the exact ends and 0 lands just above the middle.
    struct Case {
        double min, max;
        std::int32_t value;
        double real;
    } cases[] = {
        {0, 1, kMin, 0.0},
        {0, 1, kMax, 1.0},
        {0, 1, 0, 2147483648.0 / 4294967295.0},
        {0, 1000, kMax, 1000.0},
        {-24, 24, kMin, -24.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Slider(c.min, c.max).ControlValueToReal(c.value), c.real) << c.value;
    // No rounding to the declared step.
    const auto slider = Slider(0, 1);
    // 0.3 is not a multiple of the 0.016 step, yet it comes back within 1e-9.
    EXPECT_NEAR(slider.ControlValueToReal(slider.RealToControlValue(0.3)), 0.3, 1e-9);
}

TEST(ControlValue, DiscreteIndexesAndControlValues)
{
    // An on/off control with the default texts (both nullptr) on index 0; indexes outside 0..1
    // clamp to the nearer end.
    const CPluginControl_OnOff onOff(FourCharCode("mute"), "Mute", 0, true, nullptr, nullptr);
    EXPECT_EQ(onOff.IndexToControlValue(0), kMin);
    EXPECT_EQ(onOff.IndexToControlValue(1), kMax);
    EXPECT_EQ(onOff.IndexToControlValue(7), kMax);  // clamped
    EXPECT_EQ(onOff.IndexToControlValue(-3), kMin); // clamped
    // The value splits at zero: every negative value reads as index 0, and zero or above reads as
    // index 1.
    struct Case {
        std::int32_t value, index;
    } switchCases[] = {{kMin, 0}, {-1, 0}, {0, 1}, {kMax, 1}};
    for (const Case& c : switchCases)
        EXPECT_EQ(onOff.ControlValueToIndex(c.value), c.index) << c.value;

    const auto three = List(3);
    EXPECT_EQ(three.IndexToControlValue(1), 0); // trunc(-0.5)
    EXPECT_EQ(three.ControlValueToIndex(0), 1);
    // The expected values equal trunc(i * 4294967295 / (items - 1) - 2147483648): for four items,
    // index 1 gives 1431655765 - 2147483648 = -715827883 and index 2 gives 715827882.
    const auto four = List(4);
    EXPECT_EQ(four.IndexToControlValue(1), -715827883);
    EXPECT_EQ(four.IndexToControlValue(2), 715827882);

    // Every index of every list size survives the round trip.
    for (int items = 1; items <= 40; ++items) {
        // Sizes 1 to 40 each check that IndexToControlValue followed by ControlValueToIndex gives
        // back the same index, so the truncation never pushes a value into a neighbouring item.
        const auto list = List(items);
        for (int i = 0; i < items; ++i)
            EXPECT_EQ(list.ControlValueToIndex(list.IndexToControlValue(i)), i) << items << " items, index " << i;
    }
    // A one-item list has no span to divide: its only index maps to kMin, and every value, even
    // kMax, reads back as index 0.
    const auto single = List(1);
    EXPECT_EQ(single.IndexToControlValue(0), kMin);
    EXPECT_EQ(single.ControlValueToIndex(kMax), 0);
}

TEST(ControlValue, DefaultsAndSteps)
{
    // A default of 1.0 on 0..1 is the maximum, so both the default value and the starting value
    // are kMax.
    const auto slider = Slider(0, 1, 0.016, 1.0);
    EXPECT_EQ(slider.GetDefaultValue(), kMax);
    EXPECT_EQ(slider.GetValue(), kMax);
    EXPECT_EQ(slider.GetNumSteps(), 63); // 1 / 0.016 = 62.5
    // The step count is the range divided by the step, made whole where it is not (62.5 above
    // gives 63): 1000 / 1 gives 1000 and 1 / 0.01 gives 100, while a list counts one step per
    // item.
    EXPECT_EQ(Slider(0, 1000, 1).GetNumSteps(), 1000);
    EXPECT_EQ(Slider(0, 1, 0.01).GetNumSteps(), 100);
    EXPECT_EQ(List(4).GetNumSteps(), 4);
    // An explicit default index of 2 is where the list starts, as GetValueIndex reports.
    const CPluginControl_List list(FourCharCode("list"), "List", {"a", "b", "c"}, 2, true);
    EXPECT_EQ(list.GetValueIndex(), 2);
}

TEST(ControlValue, BadRangesAreRefused)
{
    // The constructor throws CDAEError when the minimum is not below the maximum, whether equal or
    // reversed, and when a list has no items.
    EXPECT_THROW(Slider(1, 1), CDAEError);
    EXPECT_THROW(Slider(2, 1), CDAEError);
    EXPECT_THROW(CPluginControl_List(FourCharCode("list"), "List", {}, 0, true), CDAEError);
}

TEST(ControlValue, LibraryValueTexts)
{
    // With nullptr texts the on/off control falls back to Off and On; with given texts, the first
    // one names kMax.
    const CPluginControl_OnOff onOff(FourCharCode("mute"), "Mute", 0, true, nullptr, nullptr);
    EXPECT_EQ(onOff.GetValueString(kMin), "Off");
    EXPECT_EQ(onOff.GetValueString(kMax), "On");
    const CPluginControl_OnOff named(FourCharCode("mode"), "Mode", 0, true, "Wide", "Narrow");
    EXPECT_EQ(named.GetValueString(kMax), "Wide");

    // A list shows the text of the item its value maps to.
    const CPluginControl_List list(FourCharCode("list"), "List", {"soft", "medium", "loud"}, 0, true);
    EXPECT_EQ(list.GetValueString(list.IndexToControlValue(1)), "medium");

    // Continuous texts carry two decimals and, for large magnitudes, a unit prefix: 1000 shows as
    // 1.00k and -2500000 as -2.50M, while 480 stays unprefixed.
    const auto unit = Slider(0, 1);
    EXPECT_EQ(unit.GetValueString(unit.RealToControlValue(0.25)), "0.25");
    EXPECT_EQ(unit.GetValueString(kMin), "0.00");
    const auto samples = Slider(0, 1000, 1);
    EXPECT_EQ(samples.GetValueString(kMax), "1.00k");
    EXPECT_EQ(samples.GetValueString(samples.RealToControlValue(480)), "480.00");
    const auto wide = Slider(-5e6, 5e6, 1);
    EXPECT_EQ(wide.GetValueString(wide.RealToControlValue(-2.5e6)), "-2.50M");
}

TEST(ControlValue, LibraryTextEntry)
{
    // Parsed values are clamped (1.5k gives 1000, -3 gives 0), and a space may stand before the
    // prefix; an uppercase K, trailing letters, a bare prefix, an empty text and nan are refused.
    struct Case {
        const char* text;
        bool read;
        double real; // for the 0..1000 slider
    } sliderCases[] = {
        {"480", true, 480},   {" 1.5k ", true, 1000}, {"0.2 k", true, 200}, {"-3", true, 0},
        {"12x", false, 0},    {"", false, 0},         {"k", false, 0},      {"1.5 K", false, 0},
        {"nan", false, 0},
    };
    const auto samples = Slider(0, 1000, 1);
    for (const Case& c : sliderCases) {
        // The sentinel 12345 shows that a refused text leaves the caller's value as it was.
        std::int32_t value = 12345;
        EXPECT_EQ(samples.SetValueFromString(c.text, &value), c.read) << c.text;
        if (c.read)
            EXPECT_NEAR(samples.ControlValueToReal(value), c.real, 1e-6) << c.text;
        else
            EXPECT_EQ(value, 12345) << c.text;
    }

    // List entry matches whole item texts: 16 finds index 2, and 2, which is only part of an item,
    // is refused.
    const CPluginControl_List list(FourCharCode("list"), "List", {"4", "8", "16"}, 0, true);
    std::int32_t value = 0;
    EXPECT_TRUE(list.SetValueFromString("16", &value));
    EXPECT_EQ(list.ControlValueToIndex(value), 2);
    EXPECT_FALSE(list.SetValueFromString("2", &value));

    // Items padded to line up are found by their text.
    const CPluginControl_List padded(FourCharCode("list"), "List", {" 4 voices", "16 voices"}, 1, true);
    // Leading spaces count on neither side of the comparison, so both spellings find index 0.
    EXPECT_TRUE(padded.SetValueFromString("4 voices", &value));
    EXPECT_EQ(padded.ControlValueToIndex(value), 0);
    EXPECT_TRUE(padded.SetValueFromString(" 4 voices", &value));
    EXPECT_EQ(padded.ControlValueToIndex(value), 0);

    const CPluginControl_List words(FourCharCode("list"), "List", {"normal", "inverted"}, 0, true);
    // Matching ignores case and the leading space, and the second of two items is kMax.
    EXPECT_TRUE(words.SetValueFromString(" Inverted", &value));
    EXPECT_EQ(value, kMax);

    const CPluginControl_OnOff onOff(FourCharCode("mute"), "Mute", 0, true, nullptr, nullptr);
    // On/off entry takes its texts in any case; an unknown word or a null text returns false.
    EXPECT_TRUE(onOff.SetValueFromString("on", &value));
    EXPECT_EQ(value, kMax);
    EXPECT_TRUE(onOff.SetValueFromString("OFF", &value));
    EXPECT_EQ(value, kMin);
    EXPECT_FALSE(onOff.SetValueFromString("maybe", &value));
    EXPECT_FALSE(onOff.SetValueFromString(nullptr, &value));
}

} // namespace
