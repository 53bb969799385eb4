#pragma once

// The 22 host controls of LARYNE by index, and their item texts. The rows themselves (IDs,
// names, mappings, texts, entry, defaults and pushes) are CVMorphProcess::Controls().
//
// Sliders run from 0 to 1; for the first five and the pulse width 0 is the largest display
// value (the editor draws them reversed).

#include <cstdint>

namespace laryne {

enum ControlIndex : std::int32_t {
    kWidth = 1,
    kBreathMix = 2,
    kLength = 3,
    kBreathFrequency = 4,
    kGain = 5,
    kModelVoiceType = 6,
    kVocalRange = 7,
    kPrecision = 8,
    kSourceGlottal = 9,
    kPulseWidth = 10,
    kBypass = 11,
    kLevelMatching = 12,
    kShapingReset = 13,
    kFirstPointHeight = 14, // "graph point 1 Vert" .. "graph point 5 Vert": 14..18
    kFirstPointPosition = 19, // "graph point 2 Horz" .. "graph point 5 Horz": 19..22
    kLastPoint = 22,
};

inline constexpr std::int32_t kControlCount = 22;

// The glottal types a user chooses from, in the order of glottal_subset; controls 6 and 9
// share the list.
inline constexpr const char* kVoiceTypes[] = {"soft", "medium", "loud", "intense"};
inline constexpr const char* kVocalRanges[] = {"soprano", "alto/tenor", "baritone/bass", "instrument"};
inline constexpr const char* kPrecisions[] = {"subtle", "medium", "extreme"};

// The points the tract shape's graph edits: heights of points 1 to 5, positions of points 2 to 5.
inline constexpr std::int32_t kPointHeightCount = 5;
inline constexpr std::int32_t kPointPositionCount = 4;
static_assert(kFirstPointPosition == kFirstPointHeight + kPointHeightCount);
static_assert(kLastPoint == kFirstPointPosition + kPointPositionCount - 1 && kLastPoint == kControlCount);

} // namespace laryne
