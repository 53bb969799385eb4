#pragma once

// The LARYNE editor window, 693 x 572 pixels: row 0 holds the size, rows 1 to 34 the views in
// the order they are added, and the end row (left = -1) closes the table.
//
// The full-window background comes first, so every view inside the window nests in it; each
// pop-up shares the rectangle of the inactive box picture added just before it and becomes its
// subview; the nine point editors stand outside the window at (800, 800), where no click
// reaches them, so that each point control still has a bound control editor. The graph is
// found by its ID 'grf2'.

#include "toolkit/editor/view_layout.h"

namespace laryne {

inline constexpr std::int16_t kWindowWidth = 693;
inline constexpr std::int16_t kWindowHeight = 572;

extern const ViewLayoutEntry kLaryneLayout[36];

} // namespace laryne
