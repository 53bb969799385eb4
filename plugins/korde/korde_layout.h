#pragma once

// The KORDE editor window, 479 x 365 pixels: row 0 holds the size, rows 1 to 9 the views in the
// order they are added, and the end row (left = -1) closes the table. The input meter ('mtr1')
// stands left of the three sliders, the output meter ('mtr2') right of them.

#include "toolkit/editor/view_layout.h"

namespace korde {

inline constexpr std::int16_t kWindowWidth = 479;
inline constexpr std::int16_t kWindowHeight = 365;

extern const ViewLayoutEntry kKordeLayout[11];

} // namespace korde
