#pragma once

// The ten host controls of BIV by index, and the items of its list. The rows themselves (IDs,
// names, mappings, texts, entry, defaults and pushes) are CVDoublerProcess::Controls().

#include <cstdint>

namespace biv {

enum ControlIndex : std::int32_t {
    kTimbre = 1,
    kVibratoVariation = 2,
    kPitchVariation = 3,
    kTimingVariation = 4,
    kOriginalLevel = 5,
    kDoubleLevel = 6,
    kInputPan = 7,
    kOutputPan = 8,
    kVocalRange = 9,
    kMasterBypass = 10,
};

inline constexpr std::int32_t kControlCount = 10;

inline constexpr const char* kVocalRanges[] = {"soprano", "alto/tenor", "baritone/bass", "instrument"};

} // namespace biv
