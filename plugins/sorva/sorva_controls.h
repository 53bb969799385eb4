#pragma once

// The six host controls of SORVA by index, the items of its voices list and the voice counts they
// select. The rows themselves (IDs, names, mappings, texts, entry, defaults and pushes) are
// CVSorvaProcess::Controls().

#include <cstdint>

namespace sorva {

enum ControlIndex : std::int32_t {
    kVibratoVariation = 1,
    kPitchVariation = 2,
    kTimingVariation = 3,
    kStereoSpread = 4,
    kVoices = 5,
    kMasterBypass = 6,
};

inline constexpr std::int32_t kControlCount = 6;

inline constexpr const char* kVoiceItems[] = {" 4 voices", " 8 voices", "16 voices", "32 voices"};
inline constexpr std::int32_t kVoiceTable[] = {4, 8, 16, 32};

} // namespace sorva
