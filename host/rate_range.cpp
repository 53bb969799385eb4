#include "host/rate_range.h"

#include "host/audio_format.h"

namespace {

// Where a search for a rate the plug-in takes starts: the common rates, the usual first.
constexpr int kCommonRates[] = {48000, 44100, 96000, 88200, 32000, 22050, 16000, 192000, 176400, 11025, 8000};

// The first rate from `taken` towards `refused` (exclusive) that the plug-in refuses, less one step:
// the last it takes, provided the rates it takes between the two are one run.
int LastTaken(Instance& scratch, int taken, int refused)
{
    while (taken - refused > 1 || refused - taken > 1) {
        const int middle = taken + (refused - taken) / 2;
        (scratch.TrySetSampleRate(middle) ? taken : refused) = middle;
    }
    return taken;
}

}  // namespace

std::optional<int> SetCommonRate(Instance& instance)
{
    for (const int rate : kCommonRates)
        if (instance.TrySetSampleRate(rate))
            return rate;
    return std::nullopt;
}

std::unique_ptr<Instance> InstanceLike(const Instance& model)
{
    auto like = std::make_unique<Instance>(model.SharedOwner(), model.Type());
    const bool direct = model.SampleRate() > 0 && like->TrySetSampleRate(model.SampleRate());
    if (!direct) {
        // A refused rate may leave the instance as the refusal left it.
        like = std::make_unique<Instance>(model.SharedOwner(), model.Type());
        SetCommonRate(*like);
    }
    for (const auto& control : model.Controls())
        like->TrySetValue(control.index, model.Value(control.index));
    if (!direct && model.SampleRate() > 0)
        like->TrySetSampleRate(model.SampleRate());
    return like;
}

std::optional<RateRange> ProbeRates(const Instance& model)
{
    const auto scratch = InstanceLike(model);
    const auto anchor = SetCommonRate(*scratch);
    if (!anchor)
        return std::nullopt;
    RateRange range;
    range.lowest = scratch->TrySetSampleRate(kLowestRate) ? kLowestRate : LastTaken(*scratch, *anchor, kLowestRate);
    range.highest = scratch->TrySetSampleRate(kHighestRate) ? kHighestRate : LastTaken(*scratch, *anchor, kHighestRate);
    return range;
}

std::string RateRangeText(const RateRange& range)
{
    // A limit just past a round number reads best as that number.
    const auto above = [](int lowest) {
        return (lowest - 1) % 100 == 0 ? "above " + std::to_string(lowest - 1) + " Hz"
                                       : "from " + std::to_string(lowest) + " Hz up";
    };
    const auto below = [](int highest) {
        return (highest + 1) % 100 == 0 ? "below " + std::to_string(highest + 1) + " Hz"
                                        : "up to " + std::to_string(highest) + " Hz";
    };
    if (range.lowest > kLowestRate && range.highest == kHighestRate)
        return above(range.lowest);
    if (range.lowest == kLowestRate && range.highest < kHighestRate)
        return below(range.highest);
    return "from " + std::to_string(range.lowest) + " to " + std::to_string(range.highest) + " Hz";
}

std::string RateRefusal(const Instance& model, int rate)
{
    std::string text = model.Owner().ShortName() + " refuses " + std::to_string(rate) + " Hz";
    const auto range = ProbeRates(model);
    if (!range)
        return text + " (and every common rate from " + std::to_string(kLowestRate) + " to " +
               std::to_string(kHighestRate) + " Hz)";
    if (rate >= range->lowest && rate <= range->highest)
        return text + " (though it runs at host rates " + RateRangeText(*range) + ")";
    return text + " (it runs at host rates " + RateRangeText(*range) + ")";
}
