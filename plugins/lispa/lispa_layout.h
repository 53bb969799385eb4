#pragma once

// The LISPA editor window, 535 x 365 pixels: row 0 holds the size, rows 1 to 12 the views in the
// order they are added, and the end row (left = -1) closes the table. The high-pass slider
// stands leftmost and is drawn reversed (its curve falls); the gain-reduction meter, found by
// its ID 'mtr1', stands at the left edge.

#include "toolkit/editor/view_layout.h"

namespace lispa {

inline constexpr std::int16_t kWindowWidth = 535;
inline constexpr std::int16_t kWindowHeight = 365;

extern const ViewLayoutEntry kLispaLayout[14];

} // namespace lispa
