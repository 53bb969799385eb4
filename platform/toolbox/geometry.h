#pragma once

// Toolbox records: points, rectangles, colours, four-character codes, and the two rectangle
// operations the modules import (459 intersect, 6719 offset).
//
// Coordinates are signed 16-bit and local to the current port. A rectangle covers the pixels
// from top-left (inclusive) to bottom-right (exclusive): (0, 0, 2, 3) is 3 wide and 2 high.

#include <cstdint>

// Vertical first, as the modules lay it out.
struct TbPoint {
    std::int16_t v = 0;
    std::int16_t h = 0;

    friend bool operator==(const TbPoint&, const TbPoint&) = default;
};

struct TbRectangle {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;

    friend bool operator==(const TbRectangle&, const TbRectangle&) = default;
};

// 16 bits per component; the raster keeps the top 8 (0xff00 and 0xffff both give 255).
struct TbColour {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;

    friend bool operator==(const TbColour&, const TbColour&) = default;
};

// 'PICT' and friends: first character most significant.
constexpr std::uint32_t TbFourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

inline constexpr std::uint32_t kTbPictureType = TbFourCharCode("PICT");
static_assert(kTbPictureType == 0x50494354u);

// Not part of the imported set: helpers for the library and tests.
bool TbRectangleIsEmpty(const TbRectangle& r);
bool TbRectangleContains(const TbRectangle& r, TbPoint p);

// --- 459: out = a ∩ b; non-zero when not empty. An empty result is stored as (0, 0, 0, 0).
// out may be a or b.
int TbIntersectRectangles(const TbRectangle* a, const TbRectangle* b, TbRectangle* out);

// --- 6719: move a rectangle by (dh, dv). Coordinates saturate at the 16-bit limits.
void TbOffsetRectangle(TbRectangle* r, int dh, int dv);
