#pragma once

// The BIV editor window, 557 x 439 pixels: row 0 holds the size, rows 1 to 19 the views in the
// order they are added, and the end row (left = -1) closes the table. Six value boxes above six
// vertical sliders; below them the Vocal range pop-up on its box and the two horizontal pan
// sliders with their small value boxes. The pan sliders and their boxes carry the view IDs
// 'SLD7', 'SLD8', 'TXT7' and 'TXT8', by which the editor of a mono-output instance hides them.

#include "toolkit/editor/view_layout.h"

namespace biv {

inline constexpr std::int16_t kWindowWidth = 557;
inline constexpr std::int16_t kWindowHeight = 439;

extern const ViewLayoutEntry kDoublerLayout[21];

} // namespace biv
