#pragma once

// Drawing steps the library's standard views share. All draw into the current port, so call
// them between CPlugInView::BeginDrawing and EndDrawing; pictures come from the current resource
// file (CCustomView::BeginResourceAccess).

#include <cstdint>
#include <string_view>

#include "platform/toolbox/geometry.h"

namespace view_drawing {

// The picture scaled into frame, or the Toolbox's placeholder for it when the resource file
// lacks it. Returns whether the picture was there.
bool DrawPictureOrPlaceholder(std::int32_t pictureId, const TbRectangle& frame);
// The picture's own size; false when it is missing.
bool FindPictureSize(std::int32_t pictureId, int* width, int* height);

void FillRectangle(const TbRectangle& r, const TbColour& colour);
// A one-pixel outline along the inside of r.
void FrameRectangle(const TbRectangle& r, const TbColour& colour);

enum class TextAlignment : std::uint8_t { kFlushLeft, kCentered, kFlushRight };

struct TextStyle {
    std::int16_t font = 0;
    std::int16_t size = 9;
    std::int16_t face = 0;
    TbColour colour{0, 0, 0};
    TextAlignment alignment = TextAlignment::kFlushLeft;
    // Pixels kept free at the aligned edge (left for flush left, right for flush right).
    int inset = 0;
};

// One line of text in box, its baseline at the given window row; longer text than the box holds
// is clipped by the drawing clip. Texts longer than 255 characters are cut.
void DrawTextLine(std::string_view text, const TbRectangle& box, const TextStyle& style, int baseline);

// The font number of a font name ("geneva" 3, "new york" 2, "monaco" 4, "chicago" 0,
// "helvetica" 21, "times" 20, "courier" 22, case ignored); unknown names give 1, the
// application font. Every font draws with the Toolbox's one bitmap face; the number is kept.
std::int16_t FontNumberOfName(std::string_view name);

// A class-list colour component: the number times 256, kept to 16 bits, so both 255 and 0xffff
// give 0xff00.
std::uint16_t ColourComponent(std::int32_t number);

} // namespace view_drawing
