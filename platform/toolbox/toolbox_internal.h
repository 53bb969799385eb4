#pragma once

// Shared by the toolbox's own sources only.

#include <cstdint>
#include <initializer_list>

#include "platform/toolbox/geometry.h"
#include "platform/toolbox/port.h"

namespace toolbox_detail {

std::int16_t Saturate16(long long value);

void LogCall(int ordinal, std::initializer_list<std::int32_t> arguments);

// Raster pixels a drawing may touch: the port's clip moved into raster pixels, within the raster.
// left/top inclusive, right/bottom exclusive.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
};
PixelBox DrawablePixels(const TbPort& port);
// The local rectangle r in raster pixels, limited to box.
PixelBox LocalToPixels(const TbPort& port, const TbRectangle& r, const PixelBox& box);

TbPixel OpaquePixel(const TbColour& colour);
// Callers check the box; (x, y) must lie in the raster.
void WritePixel(TbPort& port, int x, int y, TbPixel pixel);

void ResetPorts();
void ResetResources();
void ResetMouse();
void ResetCallLog();

}  // namespace toolbox_detail
