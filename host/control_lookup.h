#pragma once

// Controls as the user names them and values as the user types them.
//
// Threads: user-interface thread.

#include "host/instance.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

// A value text found by setting the value on a scratch instance; none when the plug-in refused
// the value (a plug-in may rule out part of a range at some rates).
using ProbedText = std::optional<std::string>;

// The control `name` names: its four-character ID or a variant of its name exactly; else its
// index as `orma info` prints it; else the ID or a variant ignoring case. None, or several at the
// first of these that finds any, give a bad-usage HostError that lists the controls.
const ControlInfo& FindControl(const Instance& instance, const std::string& name);

// Whether the plug-in reads `text` as a value of control `index`. The plug-ins leave a control
// unchanged when they cannot read a text, which looks the same as a text meaning the value the
// control already had; so `scratch` (an instance of the same type that nothing else uses) enters
// the text from two different values, and a text that was read lands on one value both times.
// The two are the ends of the range, or the default or the middle in place of an end the plug-in
// refuses. A text whose value the plug-in refuses is bad usage naming the control, the text and
// the rate.
bool ReadsAsValue(Instance& scratch, int index, const std::string& text);

// Value texts at points of the control's range, set on `scratch` (the plug-ins format only a
// control's current value): every item of a discrete control; the minimum and maximum of a
// continuous one. A refused value has no text.
std::vector<ProbedText> RangeTexts(Instance& scratch, int index);

// The text the control shows for `value`, set on `scratch`; none when the plug-in refuses the
// value, and then `scratch` is set back to the value it had.
ProbedText TextOfValue(Instance& scratch, int index, std::int32_t value);

// A number as the plug-ins show them: "-6.0 dB", " 500", "1.00k" (k, M, G, T, P, E right after the
// digits multiply by powers of 1000, as the platform's sliders show large values).
struct DisplayNumber {
    double value = 0;      // with the prefix's factor applied
    double halfStep = 0;   // half a unit of the last digit shown: how far the shown value may be off
    std::string unit;      // the text after the number and its prefix, blanks trimmed
    int decimals = 0;      // digits shown after the point
    double factor = 1;     // the prefix's

    // A unit of the last digit shown: the distance between two values the text can show here.
    double Step() const { return factor / std::pow(10.0, decimals); }
    // The value nearest `x` among those the text can show here (whole multiples of the step); a
    // value halfway between two goes away from zero.
    double Nearest(double x) const;
};

// The whole text as a number: sign, digits with an optional fraction, an optional prefix, blanks
// and a unit. No exponents, no infinities: anything else is none.
std::optional<DisplayNumber> ParseDisplayNumber(const std::string& text);

// A number as the user types it for a quantity in `unit`: sign, digits with an optional fraction
// and an optional exponent ("-6.0e0", "1E3"), then nothing, the unit, a prefix, or a prefix and the
// unit, blanks anywhere after the number and the unit in any case ("-6 dB", "-6db", "6500Hz",
// "6.5 kHz", "4k", "4 : 1"). None for anything else, also a unit where `unit` is empty, and a
// number too large to be finite.
std::optional<double> ParseTypedNumber(const std::string& text, const std::string& unit);

// One end of a continuous control's range as its texts show it.
struct RangeEnd {
    DisplayNumber number;
    std::string text;  // the plug-in's, trimmed
    std::int32_t controlValue = 0;
};

// A continuous control's range, smallest first, and the unit of its numbers: the one its texts
// show ("dB", ":1"), else the one its name implies (Freq: Hz; Gain, Level, Threshold, Ceiling: dB;
// Attack, Release: ms; Mix, Impact: %), else none. An end the plug-in refuses at the rate is none.
struct DisplayRange {
    std::optional<RangeEnd> low;
    std::optional<RangeEnd> high;
    std::string unit;

    // An end's text with the unit where the text shows none: "-30.0 dB".
    std::string Shown(const RangeEnd& end) const;
    // "-24.0 dB to 24.0 dB".
    std::string Span() const;
    // "a number from -24.0 dB to 24.0 dB".
    std::string Text() const;
    // The steps of the values the texts show at both ends: "in steps of 0.1", "in steps of 0.1 to
    // 1" (where the texts show fewer digits for larger values), empty with no end known.
    std::string Steps() const;
};

// The range from the texts at both ends of the control values. A plug-in may show the largest
// value at either end, and refuse an end at some rates; with one end known, the text of the middle
// tells which it is.
DisplayRange RangeOf(Instance& scratch, const ControlInfo& control);

// The unit a continuous control's name implies, or empty.
std::string UnitOfName(const ControlInfo& control);

// Sets control `name` of `target` from the text the user typed. A continuous control takes a
// number in its unit (ParseTypedNumber; the unit may be left out), within the range its texts show
// (DisplayRange: a number past an end as shown is outside, whatever it would round to); outside
// the range it is bad usage, or with `clamp` the nearest end, and the answer is a note saying so. Within the range it holds the values its text shows: the number sets the nearest of
// them (DisplayNumber::Nearest, with the steps the text shows near the number), handed to the
// plug-in in plain digits, and where the value set differs from the number, the answer is a note
// giving the value set. A plug-in that lands more than a step away is bad usage (it reads the
// number as something else). A list or switch takes an item's text; a
// list also the number an item's text shows ("8" for " 8 voices"), else its item's number from 1
// (the text wins where a number is both). Every refusal names the control and what it takes.
// `scratch` as for ReadsAsValue.
std::string SetControlFromText(Instance& target, Instance& scratch, const std::string& name, const std::string& text,
                               bool clamp = false);
