#pragma once

// Controls as the user names them and values as the user types them.
//
// Threads: user-interface thread.

#include "host/instance.h"

#include <string>
#include <vector>

// The control whose four-character ID or any variant of whose name equals `name`, ignoring case.
// None or several give a bad-usage HostError that lists the valid names.
const ControlInfo& FindControl(const Instance& instance, const std::string& name);

// Whether the plug-in reads `text` as a value of control `index`. The plug-ins leave a control
// unchanged when they cannot read a text, which looks the same as a text meaning the value the
// control already had; so `scratch` (an instance of the same type that nothing else uses) enters
// the text once from each end of the range, and a text that was read lands on one value both times.
bool ReadsAsValue(Instance& scratch, int index, const std::string& text);

// Value texts at points of the control's range, set on `scratch` (the plug-ins format only a
// control's current value): every item of a discrete control; the minimum and maximum of a
// continuous one.
std::vector<std::string> RangeTexts(Instance& scratch, int index);

// The text the control shows for `value`, set on `scratch`.
std::string TextOfValue(Instance& scratch, int index, std::int32_t value);

// Sets control `name` of `target` from the text the user typed ("-6", "loud", "on"): a control
// that does not exist or a text the plug-in cannot read gives a bad-usage HostError naming the
// control (and, for a list or switch, its items). `scratch` as for ReadsAsValue.
void SetControlFromText(Instance& target, Instance& scratch, const std::string& name, const std::string& text);
