/*
 * Turns user-typed control names and value texts into control settings on an instance by probing a
 * second, unused scratch instance of the same type. FindControl resolves the name. RangeTexts,
 * TextOfValue and ReadsAsValue set values on the scratch instance to learn the texts the plug-in
 * shows and whether it reads a text. RangeOf and the DisplayNumber and ParseTypedNumber parsers
 * turn those texts into a range, a step and a unit. SetControlFromText chooses the continuous or
 * the discrete path and writes to the target only after the scratch instance has accepted the same
 * entry.
 */
#include "host/control_lookup.h"

#include "host/four_char.h"
#include "host/host_error.h"
#include "host/module_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Probe values for the two ends of a control's raw value range, in RangeOf, RangeTexts and
// ReadsAsValue, and stored as RangeEnd::controlValue.
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// An all-blank or empty text gives an empty view; otherwise "  -6 dB\t" gives "-6 dB".
std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The platform's unit prefixes for 10^3 to 10^18.
constexpr std::string_view kPrefixes = "kMGTPE";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drops blanks anywhere, not only at the ends, so "6.5 k Hz" becomes "6.5kHz" for unit comparison.
std::string WithoutBlanks(std::string_view text)
{
    std::string kept;
    for (const char c : text)
        if (c != ' ' && c != '\t')
            kept += c;
    return kept;
}

// At most nine digits and no sign, so the value always fits an int and WholeNumber's from_chars
// cannot overflow; "" and "+3" are not whole numbers.
bool IsWholeNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), IsDigit);
}

int WholeNumber(std::string_view text)
{
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// "Output Gain (gain)".
std::string ControlName(const ControlInfo& control)
{
    return control.LongName() + " (" + FourCharText(control.id) + ")";
}

// "test_module: Output Gain (gain)".
std::string Title(const Instance& instance, const ControlInfo& control)
{
    return instance.Owner().ShortName() + ": " + ControlName(control);
}

// Lists each control's own index and name, comma separated: "1 Output Gain (gain), 2 Mix (mix)".
std::string ControlList(const std::vector<const ControlInfo*>& controls)
{
    std::string list;
    for (const auto* control : controls)
        list += (list.empty() ? "" : ", ") + std::to_string(control->index) + " " + ControlName(*control);
    return list;
}

bool MatchesExactly(const ControlInfo& control, const std::string& wanted)
{
    return FourCharText(control.id) == wanted || std::ranges::find(control.names, wanted) != control.names.end();
}

bool MatchesIgnoringCase(const ControlInfo& control, const std::string& wanted)
{
    const std::string lower = ToLower(wanted);
    return ToLower(FourCharText(control.id)) == lower ||
           std::ranges::any_of(control.names, [&](const std::string& name) { return ToLower(name) == lower; });
}

// Sets a probe value on `scratch`; false when the plug-in refuses it. A plug-in may refuse a value
// halfway through taking it in, so the value the control had before is set again to put it back
// in step.
bool TryValue(Instance& scratch, int index, std::int32_t value)
{
    const std::int32_t before = scratch.Value(index);
    if (scratch.TrySetValue(index, value))
        return true;
    scratch.TrySetValue(index, before);
    return false;
}

// A failure of the plug-in while taking a value the user gave is a value it refuses.
HostError Refusal(const Instance& instance, const ControlInfo& control, const std::string& shown)
{
    return UsageError(instance.Owner().ShortName() + " refuses " + ControlName(control) + " = " + shown + " at " +
                      std::to_string(instance.SampleRate()) + " Hz");
}

// Only Failure errors become a usage refusal naming the control, `shown` and the rate; other kinds
// pass through unchanged. Returns whatever SetValueFromText returns, which ReadsAsValue compares.
std::int32_t Enter(Instance& instance, const ControlInfo& control, const std::string& text, const std::string& shown)
{
    try {
        return instance.SetValueFromText(control.index, text);
    } catch (const HostError& error) {
        if (error.Kind() != ErrorKind::Failure)
            throw;
        throw Refusal(instance, control, shown);
    }
}

// A number in plain digits, as every plug-in's text entry reads it ("%f" or "%d").
std::string PlainDigits(double number)
{
    // Fixed notation never writes an exponent, so 1e3 becomes "1000", which "%f" and "%d" readers
    // both take.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

// Checks the typed number against the shown range, then settles on an entry using scratch, and
// only then enters it on target, so a rejected text leaves target untouched. The answer is empty
// unless the value set differs from the number typed.
std::string SetContinuous(Instance& target, Instance& scratch, const ControlInfo& control, const std::string& text,
                          bool clamp)
{
    const DisplayRange range = RangeOf(scratch, control);
    const std::string title = Title(target, control);
    const auto typed = ParseTypedNumber(text, range.unit);
    if (!typed)
        throw UsageError(title + " takes " + range.Text() + ", not \"" + text + "\"");
    const double x = *typed;

    // The ends are the numbers their texts show: past one is outside, whatever it would round to.
    // The margin only absorbs the rounding of reading decimals two ways ("1550" against "1.55k").
    const auto margin = [](const RangeEnd& end) {
        // Relative to the end's size: for an end of 24.0 the margin is about 4e-14, so 24.0000001
        // is already outside.
        return 8 * std::numeric_limits<double>::epsilon() * std::fabs(end.number.value);
    };
    const RangeEnd* passed = nullptr;
    if (range.low && x < range.low->number.value - margin(*range.low))
        passed = &*range.low;
    if (range.high && x > range.high->number.value + margin(*range.high))
        passed = &*range.high;
    if (passed) {
        // If both checks fire, the high end wins, because it is assigned last.
        if (!clamp)
            throw UsageError(title + " takes " + range.Text() + ", not \"" + text + "\" (--clamp sets the nearest end)");
        try {
            // The raw end value (kLowest or kHighest) is set directly, not the text, so clamping
            // cannot be misread; RangeOf keeps each controlValue with its own end even when the
            // ends are swapped.
            target.SetValue(control.index, passed->controlValue);
        } catch (const HostError&) {
            throw Refusal(target, control, range.Shown(*passed));
        }
        return ControlName(control) + ": " + text + " is outside " + range.Span() + "; set to " + range.Shown(*passed);
    }

    const std::string digits = PlainDigits(x);
    // Rejects plug-ins that ignore typed text before any entry is made, because an unread text
    // would look like success.
    if (!ReadsAsValue(scratch, control.index, digits))
        throw UsageError(title + " does not read typed numbers such as \"" + digits + "\"");
    // The number as the plug-in reads it shows the steps of the values near it (a plug-in that
    // reads whole numbers only shows whole ones); the nearest of those is the value to set.
    Enter(scratch, control, digits, text);
    const auto near = ParseDisplayNumber(scratch.ValueText(control.index));
    // Example: typing 1.234 where the plug-in shows "1.23" gives decimals 2, so Nearest(1.234) is
    // 1.23 and "1.23" is entered. With no number in the shown text, the digits are entered as
    // typed.
    const std::string entry = near ? PlainDigits(near->Nearest(x)) : digits;
    Enter(scratch, control, entry, text);
    const std::string shownText(Trimmed(scratch.ValueText(control.index)));
    const auto shown = ParseDisplayNumber(shownText);
    // The larger of the two steps plus a tiny relative slack. 1.234 shown as "1.23" differs by
    // 0.004, within 0.01, so it passes; a plug-in showing "12.3" fails.
    if (shown && near &&
        std::fabs(shown->value - x) > std::max(shown->Step(), near->Step()) * (1 + 1e-6) + 1e-9 * std::fabs(x))
        throw UsageError(title + " reads \"" + text + "\" as \"" + shownText + "\"");
    Enter(target, control, entry, text);
    // Within 1e-12 relative (or absolute below 1) the number counts as set exactly and no note is
    // returned.
    if (!shown || std::fabs(shown->value - x) <= 1e-12 * std::max(1.0, std::fabs(x)))
        return {};
    const std::string withUnit = shown->unit.empty() && !range.unit.empty() ? shownText + " " + range.unit : shownText;
    return ControlName(control) + ": " + text + " set to " + withUnit + ", the nearest value it holds";
}

void SetItem(Instance& target, const ControlInfo& control, std::size_t item, const std::string& text)
{
    // Items are numbered from control.minimum, so item 0 is the minimum's value.
    const std::int32_t value = target.ToControlValue(control.index, control.minimum + static_cast<double>(item));
    if (!target.TrySetValue(control.index, value))
        throw Refusal(target, control, text);
}

void SetDiscrete(Instance& target, Instance& scratch, const ControlInfo& control, const std::string& text)
{
    // An item's text the plug-in reads directly is entered on target as typed and takes precedence
    // over every numeric interpretation below.
    if (ReadsAsValue(scratch, control.index, text)) {
        Enter(target, control, text, text);
        return;
    }
    std::vector<std::string> items;
    for (const auto& item : RangeTexts(scratch, control.index))
        items.push_back(item ? std::string(Trimmed(*item)) : "?");
    // A number would be misleading for a switch, where 1 would be its first item, Off.
    const bool isSwitch = items.size() == 2 && ToLower(items[0]) == "off" && ToLower(items[1]) == "on";
    if (!isSwitch) {
        // People type the number an item shows ("8" for "8 voices"); that wins over the item's number
        // from 1, which the same figure may also be.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto shown = ParseDisplayNumber(items[i]);
            const auto typed = shown ? ParseTypedNumber(text, shown->unit) : std::nullopt;
            // Example: items "4 voices" and "8 voices", typed "8": ParseTypedNumber("8", "voices")
            // is 8, equal to the second item's shown value, so item 1 is set.
            if (typed && *typed == shown->value) {
                SetItem(target, control, i, text);
                return;
            }
        }
        const std::string_view typed = Trimmed(text);
        // Only when no item shows the typed number: "2" picks the second item; 0 or a number past
        // the count falls through to the error.
        if (IsWholeNumber(typed)) {
            const int number = WholeNumber(typed);
            if (number >= 1 && number <= static_cast<int>(items.size())) {
                SetItem(target, control, static_cast<std::size_t>(number - 1), text);
                return;
            }
        }
    }
    std::string takes;
    for (std::size_t i = 0; i < items.size(); ++i)
        takes += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    if (!isSwitch)
        takes = "one of " + takes + " (or its number from 1 to " + std::to_string(items.size()) + ")";
    throw UsageError(Title(target, control) + " takes " + takes + ", not \"" + text + "\"");
}

}  // namespace

// Candidate pointers refer into instance.Controls(), so the returned reference lives as long as
// that list.
const ControlInfo& FindControl(const Instance& instance, const std::string& name)
{
    const std::string plugin = instance.Owner().ShortName();
    std::vector<const ControlInfo*> all;
    for (const auto& control : instance.Controls())
        all.push_back(&control);
    const auto matching = [&](auto matches) {
        std::vector<const ControlInfo*> found;
        for (const auto* control : all)
            if (matches(*control, name))
                found.push_back(control);
        return found;
    };
    std::vector<const ControlInfo*> found = matching(MatchesExactly);
    // A whole-number name that matches no ID or name exactly is always taken as an index and
    // returns or throws here, so it is never tried ignoring case.
    if (found.empty() && IsWholeNumber(name)) {
        const int index = WholeNumber(name);
        if (index < 1 || index > static_cast<int>(all.size()))
            throw UsageError(plugin + " has no control " + name + "; its controls are numbered 1 to " +
                             std::to_string(all.size()));
        // Index n is the n-th entry of Controls(), counted from 1.
        return *all[static_cast<std::size_t>(index - 1)];
    }
    if (found.empty())
        found = matching(MatchesIgnoringCase);
    if (found.empty())
        throw UsageError(plugin + " has no control '" + name + "'; its controls: " + ControlList(all));
    if (found.size() > 1)
        throw UsageError("'" + name + "' names several controls of " + plugin + ": " + ControlList(found) +
                         "; give a name exactly as orma info shows it, or the index");
    return *found.front();
}

// Example: " -1.55k Hz": negative, digits "1.55", decimals 2, factor 1000, value -1550, halfStep
// 5, unit "Hz". A sign with no digits ("-", "+.") gives none.
std::optional<DisplayNumber> ParseDisplayNumber(const std::string& whole)
{
    const std::string_view text = Trimmed(whole);
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++at;
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    const std::size_t wholeDigits = at - start;
    int decimals = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) {
            ++at;
            ++decimals;
        }
    }
    if (wholeDigits == 0 && decimals == 0)
        return std::nullopt;
    std::string digits(text.substr(start, at - start));
    // "5." becomes "5" and ".5" becomes "0.5"; the sign was left out of digits and is applied
    // after parsing.
    if (digits.back() == '.')
        digits.pop_back();
    if (digits.front() == '.')
        digits.insert(0, "0");
    double number = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc() ||
        !std::isfinite(number))
        return std::nullopt;
    double factor = 1;
    // The prefix counts only directly after the digits: in "1.00 k" the blank makes "k" part of
    // the unit and the factor stays 1.
    if (at < text.size())
        if (const auto prefix = kPrefixes.find(text[at]); prefix != std::string_view::npos) {
            factor = std::pow(1000.0, static_cast<double>(prefix + 1));
            ++at;
        }
    DisplayNumber result;
    result.value = (negative ? -number : number) * factor;
    if (!std::isfinite(result.value))
        return std::nullopt;
    // Half a unit of the last digit scaled by the prefix: "1.55k" shows steps of 10, so halfStep
    // is 5.
    result.halfStep = 0.5 * std::pow(10.0, -decimals) * factor;
    result.unit = std::string(Trimmed(text.substr(at)));
    result.decimals = decimals;
    result.factor = factor;
    return result;
}

// Example with "1.55k" (decimals 2, factor 1000): x = 1553 gives steps 155.3, rounded to 155, so
// 1550; x = 1555 gives 155.5 plus the margin, so 156 and 1560. For negative x, copysign pushes the
// margin away from zero too.
double DisplayNumber::Nearest(double x) const
{
    const double scale = std::pow(10.0, decimals);
    const double steps = x * scale / factor;
    // Halfway lies within rounding of the products above: a margin far below a step takes it away
    // from zero as std::round does.
    const double whole = std::round(steps + std::copysign(1e-9 * std::max(1.0, std::fabs(steps)), steps));
    return whole * factor / scale;
}

// Only the sign, digits and points go to ParseDisplayNumber, so a prefix or unit never reaches it;
// "1.2.3" leaves ".3" as its unit and gives none.
std::optional<double> ParseTypedNumber(const std::string& text, const std::string& unit)
{
    const std::string_view whole = Trimmed(text);
    std::size_t at = whole.empty() || (whole[0] != '-' && whole[0] != '+') ? 0 : 1;
    while (at < whole.size() && (IsDigit(whole[at]) || whole[at] == '.'))
        ++at;
    auto number = ParseDisplayNumber(std::string(whole.substr(0, at)));
    if (!number || !number->unit.empty())
        return std::nullopt;
    // An exponent: 'e' or 'E', a sign, digits. An 'E' without digits is the platform's prefix.
    std::size_t digits = at + 1;
    if (digits < whole.size() && (whole[digits] == '-' || whole[digits] == '+'))
        ++digits;
    // An exponent needs a digit after 'e' or 'E' and its optional sign; "1E3" is 1000, while "1E"
    // falls through and 'E' is read as a prefix below.
    if (at < whole.size() && (whole[at] == 'e' || whole[at] == 'E') && digits < whole.size() &&
        IsDigit(whole[digits])) {
        std::size_t end = digits;
        while (end < whole.size() && IsDigit(whole[end]))
            ++end;
        // The mantissa as ParseDisplayNumber read it, with the exponent, read as one number.
        std::string mantissa = PlainDigits(std::fabs(number->value));
        mantissa += 'e';
        mantissa += whole.substr(at + 1, end - at - 1);
        double value = 0;
        const auto read = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), value);
        if (read.ec != std::errc() || read.ptr != mantissa.data() + mantissa.size() || !std::isfinite(value))
            return std::nullopt;
        number->value = whole[0] == '-' ? -value : value;
        at = end;
    }
    // Blanks are removed on both sides and case is ignored, so "4 : 1" matches ":1" and "-6db"
    // matches "dB".
    const std::string after = WithoutBlanks(whole.substr(at));
    const std::string wanted = ToLower(WithoutBlanks(unit));
    const auto isUnit = [&](std::string_view rest) { return rest.empty() || ToLower(std::string(rest)) == wanted; };
    if (isUnit(after))
        return number->value;
    // People write kHz as well as the platform's k.
    const auto prefix = after.front() == 'K' ? 0 : kPrefixes.find(after.front());
    if (prefix == std::string_view::npos || !isUnit(std::string_view(after).substr(1)))
        return std::nullopt;
    const double value = number->value * std::pow(1000.0, static_cast<double>(prefix + 1));
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Matches whole words of the lower-cased long name, left to right, and the first listed word wins:
// "Low Freq Gain" gives Hz, while "Frequencies" matches nothing.
std::string UnitOfName(const ControlInfo& control)
{
    static const std::pair<std::string_view, std::string_view> kUnits[] = {
        {"freq", "Hz"},      {"frequency", "Hz"}, {"gain", "dB"},   {"level", "dB"}, {"threshold", "dB"},
        {"ceiling", "dB"},   {"attack", "ms"},    {"release", "ms"}, {"mix", "%"},   {"impact", "%"}};
    const std::string name = ToLower(control.LongName());
    for (std::size_t start = 0; start < name.size();) {
        const std::size_t end = std::min(name.find(' ', start), name.size());
        const std::string_view word = std::string_view(name).substr(start, end - start);
        for (const auto& [implying, unit] : kUnits)
            if (word == implying)
                return std::string(unit);
        start = end + 1;
    }
    return {};
}

std::string DisplayRange::Shown(const RangeEnd& end) const
{
    return end.number.unit.empty() && !unit.empty() ? end.text + " " + unit : end.text;
}

std::string DisplayRange::Span() const
{
    if (low && high)
        return Shown(*low) + " to " + Shown(*high);
    return low ? "at least " + Shown(*low) : high ? "at most " + Shown(*high) : "any number";
}

std::string DisplayRange::Text() const
{
    if (low && high)
        return "a number from " + Span();
    return low || high ? "a number of " + Span() : "a number";
}

std::string DisplayRange::Steps() const
{
    const auto step = [](const RangeEnd& end) { return PlainDigits(end.number.Step()); };
    // Steps are compared as printed texts, so ends showing "0.1" and "1" give "in steps of 0.1 to
    // 1", and equal steps print once.
    if (low && high && step(*low) != step(*high))
        return "in steps of " + step(*low) + " to " + step(*high);
    return low ? "in steps of " + step(*low) : high ? "in steps of " + step(*high) : "";
}

// Expects a continuous control, for which RangeTexts returns exactly the two end texts, at kLowest
// and then kHighest.
DisplayRange RangeOf(Instance& scratch, const ControlInfo& control)
{
    const std::vector<ProbedText> texts = RangeTexts(scratch, control.index);
    std::vector<RangeEnd> ends;
    DisplayRange range;
    const std::int32_t values[] = {kLowest, kHighest};
    for (std::size_t i = 0; i < 2; ++i) {
        if (!texts[i])
            continue;
        if (const auto number = ParseDisplayNumber(*texts[i])) {
            ends.push_back({*number, std::string(Trimmed(*texts[i])), values[i]});
            // Each parsed end overwrites the unit, so when both ends parse the kHighest end's unit
            // is kept, even when it is empty.
            range.unit = number->unit;
        }
    }
    if (range.unit.empty())
        range.unit = UnitOfName(control);
    if (ends.size() == 2) {
        // Orders by shown value, not raw value, so a plug-in showing its largest number at kLowest
        // has that end as high.
        const bool rising = ends[0].number.value <= ends[1].number.value;
        range.low = ends[rising ? 0 : 1];
        range.high = ends[rising ? 1 : 0];
    } else if (ends.size() == 1) {
        // Raw value 0 lies between the ends; if its shown number is above the known end, that end
        // is low, and if it is below, high. An equal or unreadable middle leaves both ends
        // unknown.
        const ProbedText middle = TextOfValue(scratch, control.index, 0);
        const auto inside = middle ? ParseDisplayNumber(*middle) : std::nullopt;
        if (inside && inside->value > ends[0].number.value)
            range.low = ends[0];
        else if (inside && inside->value < ends[0].number.value)
            range.high = ends[0];
    }
    return range;
}

// Leaves scratch at whatever value the second entry produced, so callers must not rely on
// scratch's value afterwards.
bool ReadsAsValue(Instance& scratch, int index, const std::string& text)
{
    std::vector<std::int32_t> starts;
    // Tried in order, skipping repeats, until two are accepted; e.g. with kLowest refused, the
    // starts are kHighest and the default, or 0 if the default equals kHighest.
    for (const std::int32_t value : {kLowest, kHighest, scratch.Control(index).defaultValue, std::int32_t{0}}) {
        if (starts.size() < 2 && std::ranges::find(starts, value) == starts.end() && TryValue(scratch, index, value))
            starts.push_back(value);
    }
    if (starts.size() < 2)
        throw Failure(scratch.Owner().ShortName() + " accepts fewer than two of the values tried for control " +
                      std::to_string(index) + " (both ends, the default, the middle) at " +
                      std::to_string(scratch.SampleRate()) + " Hz, so a text for it cannot be checked");
    const ControlInfo& control = scratch.Control(index);
    scratch.SetValue(index, starts[0]);
    const std::int32_t fromFirst = Enter(scratch, control, text, text);
    scratch.SetValue(index, starts[1]);
    const std::int32_t fromSecond = Enter(scratch, control, text, text);
    // An unread text leaves the two differing starts in place, so the results differ and the
    // answer is false.
    return fromFirst == fromSecond;
}

ProbedText TextOfValue(Instance& scratch, int index, std::int32_t value)
{
    if (!TryValue(scratch, index, value))
        return std::nullopt;
    return scratch.ValueText(index);
}

std::vector<ProbedText> RangeTexts(Instance& scratch, int index)
{
    const ControlInfo& control = scratch.Control(index);
    std::vector<ProbedText> texts;
    if (control.continuous) {
        texts.push_back(TextOfValue(scratch, index, kLowest));
        texts.push_back(TextOfValue(scratch, index, kHighest));
        return texts;
    }
    // One text per item from minimum to maximum inclusive, in order, so position i is item i as
    // SetItem and SetDiscrete count them.
    for (auto item = static_cast<std::int64_t>(control.minimum); item <= static_cast<std::int64_t>(control.maximum); ++item)
        texts.push_back(TextOfValue(scratch, index, scratch.ToControlValue(index, static_cast<double>(item))));
    return texts;
}

std::string SetControlFromText(Instance& target, Instance& scratch, const std::string& name, const std::string& text,
                               bool clamp)
{
    // The name is resolved on target, but the same control index is then probed on scratch, which
    // must be of the same type.
    const ControlInfo& control = FindControl(target, name);
    if (control.continuous)
        return SetContinuous(target, scratch, control, text, clamp);
    SetDiscrete(target, scratch, control, text);
    return {};
}
