#pragma once

// The SORVA editor window, 450 x 365 pixels: row 0 holds the size, rows 1 to 11 the views in the
// order they are added, and the end row (left = -1) closes the table. The pop-up of the voice
// count shares the rectangle of the inactive box picture added just before it. The spread's
// slider and value box carry the IDs 'SLD4' and 'TXT4', by which a mono-output editor finds them.

#include "toolkit/editor/view_layout.h"

namespace sorva {

inline constexpr std::int16_t kWindowWidth = 450;
inline constexpr std::int16_t kWindowHeight = 365;

extern const ViewLayoutEntry kSorvaLayout[13];

} // namespace sorva
