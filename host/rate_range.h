#pragma once

// The host rates at which a plug-in runs. A module says nothing about them but refuses a rate it
// cannot take, so they are found by setting rates on a scratch instance.
//
// Threads: user-interface thread.

#include "host/instance.h"

#include <memory>
#include <optional>
#include <string>

struct RateRange {
    int lowest = 0;
    int highest = 0;
};

// Sets the first of a few common rates (48000, 44100, 96000, ...) that `instance` takes and answers
// it; none when it takes none of them.
std::optional<int> SetCommonRate(Instance& instance);

// An instance like `model`: its type, control values and rate. A control's value may be what lets
// the plug-in run at a rate (LISPA's high-pass must lie below half the rate), so where the defaults
// rule the rate out, the values go in first at a common rate, and the rate after them; a value the
// plug-in refuses is left at its default.
std::unique_ptr<Instance> InstanceLike(const Instance& model);

// The run of host rates (8000..192000 Hz) around the first of the common rates that an instance
// like `model` takes, its ends found by halving the steps between a rate taken and one refused;
// none when it takes none of the common rates.
std::optional<RateRange> ProbeRates(const Instance& model);

// "above 8000 Hz", "from 8000 to 96000 Hz", "up to 96000 Hz", or "from 8000 to 192000 Hz".
std::string RateRangeText(const RateRange& range);

// Why `model`'s plug-in refused `rate`: "laryne refuses 8000 Hz (it runs at host rates above 8000 Hz)".
std::string RateRefusal(const Instance& model, int rate);
