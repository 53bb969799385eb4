// Typed value entry is outside input, for every control of every module. Input: an effect type
// (byte 0), a control (byte 1), a seed for the other controls (byte 2, 0 for the defaults), then
// the text as the host hands it over (up to its first NUL).
//
// Whatever the text: the entry answers success; the control ends inside its range; a text that
// holds no number leaves a slider as it was; the control's own text typed back in gives a value
// whose text differs from it by at most one unit of its last digit (a list or switch: the same
// index); every control's value text stays readable.
//
// Entry reads the number at the start of the text as strtod does (toolkit/host/value_text.h),
// where scanf would read a little less: "0x" is 0 there.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/modules/module_fuzz.h"
#include "host/host_error.h"

namespace {

using namespace module_fuzz;

// Sets every other control from `seed`, skipping what the plug-in refuses.
void SpreadControls(Instance& instance, int except, unsigned seed)
{
    std::uint32_t state = seed * 2654435761u + 1u;
    for (const ControlInfo& control : instance.Controls()) {
        if (control.index == except || control.masterBypass)
            continue;
        state = state * 1664525u + 1013904223u;
        const double unit = (state >> 8) / 16777216.0;
        const double real = control.continuous ? control.minimum + unit * (control.maximum - control.minimum)
                                               : std::floor(unit * control.itemCount);
        instance.TrySetValue(control.index, instance.ToControlValue(control.index, real));
    }
}

// The number a value text starts with, the unit of its last digit, and what follows the number.
struct ShownNumber {
    double value = 0.0;
    double unit = 1.0;
    std::string rest;
    bool read = false;
};

ShownNumber ReadShown(const std::string& text)
{
    ShownNumber shown;
    char* end = nullptr;
    shown.value = std::strtod(text.c_str(), &end);
    shown.read = end != text.c_str() && std::isfinite(shown.value);
    if (!shown.read)
        return shown;
    const std::string number(text.c_str(), static_cast<std::size_t>(end - text.c_str()));
    if (const auto point = number.find('.'); point != std::string::npos)
        shown.unit = std::pow(10.0, -static_cast<double>(number.size() - point - 1));
    shown.rest = end;
    return shown;
}

std::int32_t Enter(const TypeChoice& choice, Instance& instance, const ControlInfo& control, const std::string& text)
{
    try {
        return instance.SetValueFromText(control.index, text);
    } catch (const HostError& error) {
        Broken(choice, "entering \"" + text + "\" in " + control.LongName() + ": " + error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3 || Types().empty())
        return 0;
    const TypeChoice& choice = Types()[data[0] % Types().size()];
    Instance instance(choice.module, choice.type);
    instance.SetSampleRate(kRate);
    const ControlInfo& control = instance.Controls()[data[1] % instance.Controls().size()];
    if (data[2] != 0)
        SpreadControls(instance, control.index, data[2]);
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));

    const std::int32_t before = instance.Value(control.index);
    const std::int32_t after = Enter(choice, instance, control, text);
    const double real = instance.ToReal(control.index, after);
    const double slack = 1e-9 * std::max(1.0, std::fabs(control.maximum - control.minimum));
    if (!(real >= std::min(control.minimum, control.maximum) - slack &&
          real <= std::max(control.minimum, control.maximum) + slack))
        Broken(choice, control.LongName() + " left its range at " + std::to_string(real) + " after \"" + text + "\"");
    // Entry reads a number as strtod does (a whole number reads fewer texts still).
    char* end = nullptr;
    static_cast<void>(std::strtod(text.c_str(), &end));
    if (control.continuous && end == text.c_str() && after != before)
        Broken(choice, control.LongName() + " moved on \"" + text + "\", which holds no number");

    const std::string shown = instance.ValueText(control.index);
    const std::int32_t again = Enter(choice, instance, control, shown);
    const std::string shownAgain = instance.ValueText(control.index);
    if (!control.continuous && again != after)
        Broken(choice, control.LongName() + " moved on its own text \"" + shown + "\"");
    const ShownNumber first = ReadShown(shown);
    const ShownNumber second = ReadShown(shownAgain);
    if (control.continuous && first.read && second.read && first.rest == second.rest &&
        std::fabs(first.value - second.value) > first.unit * 1.0001)
        Broken(choice, control.LongName() + " shows \"" + shown + "\", typed back in \"" + shownAgain + "\"");

    for (const ControlInfo& other : instance.Controls())
        if (instance.ValueText(other.index).size() > 255)
            Broken(choice, other.LongName() + "'s value text is over 255 characters");
    return 0;
}
