/*
 * Maps between the host's signed 32-bit control value and a plug-in's value. Continuous controls
 * spread a real range linearly over the whole 32-bit span; discrete ones spread integer indexes
 * over it and round back to the nearest index. Linear formats and reads a number with an optional
 * unit prefix, List matches its item texts and OnOff matches its two labels. Each constructor
 * rejects a bad range with CDAEError(ORMA_STATUS_BAD_ARGUMENT), then stores its default through
 * InitializeValue.
 */
#include "platform/library/plugin_control.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/library/dae_error.h"
#include "platform/library/name_list.h"

namespace {

// The control value's span: cv + 2147483648 runs from 0 to 4294967295.
constexpr double kValueOffset = 2147483648.0;
// 4294967295 is 2^32 - 1, so INT32_MIN maps to exactly min and INT32_MAX to exactly max.
constexpr double kValueSpan = 4294967295.0;

// Sizes are compared first; each byte goes through unsigned char because std::tolower is only
// defined for values an unsigned char can hold, or EOF.
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only spaces and tabs are trimmed; other whitespace stays.
std::string_view TrimBlanks(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// --- CPluginControl -------------------------------------------------------------------------------

CPluginControl::CPluginControl(std::uint32_t controlId, const char* nameList, bool isAutomatable)
    : id(controlId), names(nameList != nullptr ? nameList : ""), automatable(isAutomatable)
{
}

CPluginControl::~CPluginControl() = default;

std::string CPluginControl::GetName(std::int32_t maxLength) const
{
    return SelectName(names, maxLength);
}

// Records the default before setting the value, so both start out equal.
void CPluginControl::InitializeValue(std::int32_t controlValue)
{
    defaultValue = controlValue;
    SetValue(controlValue);
}

// --- CPluginControl_Continuous ----------------------------------------------------------------------

CPluginControl_Continuous::CPluginControl_Continuous(std::uint32_t controlId, const char* nameList,
                                                     double minimum, double maximum, double defaultReal,
                                                     bool isAutomatable)
    : CPluginControl(controlId, nameList, isAutomatable), min(minimum), max(maximum)
{
    // Written as !(min < max) so that equal, reversed and NaN bounds are all rejected.
    if (!(min < max))
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    InitializeValue(RealToControlValue(defaultReal));
}

double CPluginControl_Continuous::ControlValueToReal(std::int32_t controlValue) const
{
    return min + (max - min) * (controlValue + kValueOffset) / kValueSpan;
}

std::int32_t CPluginControl_Continuous::RealToControlValue(double real) const
{
    // NaN maps to min and anything else is clamped; adding 0.5 before floor rounds half up. With
    // min 0 and max 10, real 5 gives floor(2147483647.5 - 2147483648 + 0.5) = 0, and real 10 gives
    // 2147483647.
    const double x = std::isnan(real) ? min : std::clamp(real, min, max);
    return static_cast<std::int32_t>(std::floor((x - min) / (max - min) * kValueSpan - kValueOffset + 0.5));
}

// --- CPluginControl_Discrete ------------------------------------------------------------------------

CPluginControl_Discrete::CPluginControl_Discrete(std::uint32_t controlId, const char* nameList,
                                                 std::int32_t minimum, std::int32_t maximum,
                                                 std::int32_t defaultIndex, bool isAutomatable)
    : CPluginControl(controlId, nameList, isAutomatable), min(minimum), max(maximum)
{
    // Equal bounds are allowed: a control with a single index.
    if (min > max)
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    InitializeValue(IndexToControlValue(defaultIndex));
}

std::int32_t CPluginControl_Discrete::ControlValueToIndex(std::int32_t controlValue) const
{
    const double range = static_cast<double>(max) - min;
    // Rounds to the nearest index: with min 0 and max 1, control value 0 gives floor(0.5000000001
    // + 0.5) = 1 and -1 gives 0, so the span splits at zero.
    return static_cast<std::int32_t>(std::floor(min + range * (controlValue + kValueOffset) / kValueSpan + 0.5));
}

std::int32_t CPluginControl_Discrete::IndexToControlValue(std::int32_t index) const
{
    // A single index has no range to divide by; INT32_MIN maps back to min through
    // ControlValueToIndex, since the range there is 0.
    if (min == max)
        return INT32_MIN;
    const double range = static_cast<double>(max) - min;
    const double i = std::clamp(index, min, max);
    // Truncates toward zero: with min 0 and max 2, index 1 gives trunc(-0.5) = 0, which
    // ControlValueToIndex turns back into 1.
    return static_cast<std::int32_t>(std::trunc((i - min) / range * kValueSpan - kValueOffset));
}

// --- CPluginControl_Linear --------------------------------------------------------------------------

CPluginControl_Linear::CPluginControl_Linear(std::uint32_t controlId, const char* nameList, double minimum,
                                             double maximum, double step, double defaultReal,
                                             bool isAutomatable, const UnitPrefix* firstPrefix,
                                             const UnitPrefix* lastPrefix,
                                             std::int32_t /*reserved: passed by the plug-ins, unused*/)
    : CPluginControl_Continuous(controlId, nameList, minimum, maximum, defaultReal, isAutomatable),
      steps(step > 0 ? static_cast<std::int32_t>(std::lround((maximum - minimum) / step)) : 0)
{
    // The prefix range includes lastPrefix; prefixes are copied only when both ends are given and
    // in order.
    if (firstPrefix != nullptr && lastPrefix != nullptr && firstPrefix <= lastPrefix)
        prefixes.assign(firstPrefix, lastPrefix + 1);
}

std::string CPluginControl_Linear::GetValueString(std::int32_t controlValue) const
{
    const double real = ControlValueToReal(controlValue);
    const UnitPrefix* chosen = nullptr;
    // The first prefix is the fallback, and each prefix whose factor is at most |real| replaces
    // the choice, so the last such one in array order wins. With prefixes of factor 1 and 1000,
    // 2500 prints as "2.50" followed by the second prefix's text.
    for (const UnitPrefix& prefix : prefixes) {
        if (chosen == nullptr || prefix.factor <= std::fabs(real))
            chosen = &prefix;
    }
    const double factor = chosen != nullptr ? chosen->factor : 1.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s", real / factor, chosen != nullptr ? chosen->text : "");
    return text;
}

bool CPluginControl_Linear::SetValueFromString(const char* text, std::int32_t* controlValue) const
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // When there are no digits, end stays at text; infinities and NaN are refused too.
    if (end == text || !std::isfinite(number))
        return false;
    // What follows the number, once trimmed, must equal a prefix text exactly, with case counting;
    // no suffix means factor 1. A prefix of factor 1000 read after "2.5" gives 2500 before
    // conversion.
    const std::string_view rest = TrimBlanks(end);
    double factor = 1.0;
    if (!rest.empty()) {
        const auto match = std::find_if(prefixes.begin(), prefixes.end(),
                                        [&](const UnitPrefix& p) { return *p.text != '\0' && rest == p.text; });
        if (match == prefixes.end())
            return false;
        factor = match->factor;
    }
    *controlValue = RealToControlValue(number * factor);
    return true;
}

// --- CPluginControl_List ----------------------------------------------------------------------------

namespace {
// Runs in the base initialiser, so an empty item list throws before the discrete range is built.
std::int32_t LastIndexOf(const std::vector<std::string>& items)
{
    if (items.empty())
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    return static_cast<std::int32_t>(items.size()) - 1;
}
} // namespace

CPluginControl_List::CPluginControl_List(std::uint32_t controlId, const char* nameList,
                                         const std::vector<std::string>& itemTexts, std::int32_t defaultIndex,
                                         bool isAutomatable)
    : CPluginControl_Discrete(controlId, nameList, 0, LastIndexOf(itemTexts), defaultIndex, isAutomatable),
      items(itemTexts)
{
}

const std::string& CPluginControl_List::GetItem(std::int32_t index) const
{
    // Clamps to GetMinIndex..GetMaxIndex before indexing the item vector.
    return items[static_cast<std::size_t>(std::clamp(index, GetMinIndex(), GetMaxIndex()))];
}

std::string CPluginControl_List::GetValueString(std::int32_t controlValue) const
{
    return GetItem(ControlValueToIndex(controlValue));
}

bool CPluginControl_List::SetValueFromString(const char* text, std::int32_t* controlValue) const
{
    if (text == nullptr)
        return false;
    // Both sides trimmed: items may be padded for alignment (" 4 voices" beside "16 voices").
    const std::string_view wanted = TrimBlanks(text);
    // When two items compare equal, the first one wins.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (EqualIgnoringCase(TrimBlanks(items[i].c_str()), wanted)) {
            *controlValue = IndexToControlValue(static_cast<std::int32_t>(i));
            return true;
        }
    }
    return false;
}

// --- CPluginControl_OnOff ---------------------------------------------------------------------------

CPluginControl_OnOff::CPluginControl_OnOff(std::uint32_t controlId, const char* nameList,
                                           std::int32_t defaultIndex, bool isAutomatable, const char* onName,
                                           const char* offName)
    : CPluginControl_Discrete(controlId, nameList, 0, 1, defaultIndex, isAutomatable),
      onText(onName != nullptr ? onName : "On"), offText(offName != nullptr ? offName : "Off")
{
}

std::string CPluginControl_OnOff::GetValueString(std::int32_t controlValue) const
{
    // Any non-zero index reads as on.
    return ControlValueToIndex(controlValue) != 0 ? onText : offText;
}

bool CPluginControl_OnOff::SetValueFromString(const char* text, std::int32_t* controlValue) const
{
    if (text == nullptr)
        return false;
    const std::string_view wanted = TrimBlanks(text);
    // The on text is tried first, so it wins if both labels match.
    if (EqualIgnoringCase(wanted, onText))
        *controlValue = IndexToControlValue(1);
    else if (EqualIgnoringCase(wanted, offText))
        *controlValue = IndexToControlValue(0);
    else
        return false;
    return true;
}
