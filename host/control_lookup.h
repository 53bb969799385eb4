#pragma once

// Controls as the user names them and values as the user types them.
//
// Threads: user-interface thread.

#include "host/instance.h"

#include <optional>
#include <string>
#include <vector>

// A value text found by setting the value on a scratch instance; none when the plug-in refused
// the value (a plug-in may rule out part of a range at some rates).
using ProbedText = std::optional<std::string>;

// The control whose four-character ID or any variant of whose name equals `name`, ignoring case.
// None or several give a bad-usage HostError that lists the valid names.
const ControlInfo& FindControl(const Instance& instance, const std::string& name);

// Whether the plug-in reads `text` as a value of control `index`. The plug-ins leave a control
// unchanged when they cannot read a text, which looks the same as a text meaning the value the
// control already had; so `scratch` (an instance of the same type that nothing else uses) enters
// the text from two different values, and a text that was read lands on one value both times.
// The two are the ends of the range, or the default or the middle in place of an end the plug-in
// refuses. A text whose value the plug-in refuses gives the plug-in's failure.
bool ReadsAsValue(Instance& scratch, int index, const std::string& text);

// Value texts at points of the control's range, set on `scratch` (the plug-ins format only a
// control's current value): every item of a discrete control; the minimum and maximum of a
// continuous one. A refused value has no text.
std::vector<ProbedText> RangeTexts(Instance& scratch, int index);

// The text the control shows for `value`, set on `scratch`; none when the plug-in refuses the
// value, and then `scratch` is set back to the value it had.
ProbedText TextOfValue(Instance& scratch, int index, std::int32_t value);

// Sets control `name` of `target` from the text the user typed ("-6", "loud", "on"): a control
// that does not exist or a text the plug-in cannot read gives a bad-usage HostError naming the
// control (and, for a list or switch, its items). `scratch` as for ReadsAsValue.
void SetControlFromText(Instance& target, Instance& scratch, const std::string& name, const std::string& text);
