#include "host/control_lookup.h"

#include "host/four_char.h"
#include "host/host_error.h"
#include "host/module_loader.h"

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
    scratch.SetValue(index, kLowest);
    const std::int32_t fromLowest = scratch.SetValueFromText(index, text);
    scratch.SetValue(index, kHighest);
    const std::int32_t fromHighest = scratch.SetValueFromText(index, text);
    return fromLowest == fromHighest;
}

std::string TextOfValue(Instance& scratch, int index, std::int32_t value)
{
    scratch.SetValue(index, value);
    return scratch.ValueText(index);
}

std::vector<std::string> RangeTexts(Instance& scratch, int index)
{
    const ControlInfo& control = scratch.Control(index);
    std::vector<std::string> texts;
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
                items += (items.empty() ? "" : ", ") + item;
            message += "; its values: " + items;
        }
        throw UsageError(message);
    }
    target.SetValueFromText(control.index, text);
}
