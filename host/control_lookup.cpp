#include "host/control_lookup.h"

#include "host/four_char.h"
#include "host/host_error.h"
#include "host/module_loader.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

bool Matches(const ControlInfo& control, const std::string& wanted)
{
    if (ToLower(FourCharText(control.id)) == wanted)
        return true;
    for (const auto& name : control.names)
        if (ToLower(name) == wanted)
            return true;
    return false;
}

std::string ControlList(const std::vector<const ControlInfo*>& controls)
{
    std::string list;
    for (const auto* control : controls)
        list += (list.empty() ? "" : ", ") + control->LongName() + " (" + FourCharText(control->id) + ")";
    return list;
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

}  // namespace

const ControlInfo& FindControl(const Instance& instance, const std::string& name)
{
    const std::string wanted = ToLower(name);
    std::vector<const ControlInfo*> found;
    std::vector<const ControlInfo*> all;
    for (const auto& control : instance.Controls()) {
        all.push_back(&control);
        if (Matches(control, wanted))
            found.push_back(&control);
    }
    const std::string plugin = instance.Owner().ShortName();
    if (found.empty())
        throw UsageError(plugin + " has no control '" + name + "'; its controls: " + ControlList(all));
    if (found.size() > 1)
        throw UsageError("'" + name + "' names several controls of " + plugin + ": " + ControlList(found));
    return *found.front();
}

bool ReadsAsValue(Instance& scratch, int index, const std::string& text)
{
    std::vector<std::int32_t> starts;
    for (const std::int32_t value : {kLowest, kHighest, scratch.Control(index).defaultValue, std::int32_t{0}}) {
        if (starts.size() < 2 && std::ranges::find(starts, value) == starts.end() && TryValue(scratch, index, value))
            starts.push_back(value);
    }
    if (starts.size() < 2)
        throw Failure(scratch.Owner().ShortName() + " accepts fewer than two of the values tried for control " +
                      std::to_string(index) + " (both ends, the default, the middle) at " +
                      std::to_string(scratch.SampleRate()) + " Hz, so a text for it cannot be checked");
    scratch.SetValue(index, starts[0]);
    const std::int32_t fromFirst = scratch.SetValueFromText(index, text);
    scratch.SetValue(index, starts[1]);
    const std::int32_t fromSecond = scratch.SetValueFromText(index, text);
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
    for (auto item = static_cast<std::int64_t>(control.minimum); item <= static_cast<std::int64_t>(control.maximum); ++item)
        texts.push_back(TextOfValue(scratch, index, scratch.ToControlValue(index, static_cast<double>(item))));
    return texts;
}

void SetControlFromText(Instance& target, Instance& scratch, const std::string& name, const std::string& text)
{
    const ControlInfo& control = FindControl(target, name);
    if (!ReadsAsValue(scratch, control.index, text)) {
        std::string message = target.Owner().ShortName() + ": control " + control.LongName() + " (" +
                              FourCharText(control.id) + ") cannot read \"" + text + "\"";
        if (!control.continuous) {
            std::string items;
            for (const auto& item : RangeTexts(scratch, control.index))
                items += (items.empty() ? "" : ", ") + item.value_or("?");
            message += "; its values: " + items;
        }
        throw UsageError(message);
    }
    target.SetValueFromText(control.index, text);
}
