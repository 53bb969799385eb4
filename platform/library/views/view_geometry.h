#pragma once

// Rectangle arithmetic for the library's own use. The Toolbox's 459 and 6719 would do the same
// but appear in the call log, which belongs to the plug-ins' own drawing.

#include <algorithm>
#include <cstdint>

#include "platform/toolbox/geometry.h"

namespace view_geometry {

inline std::int16_t Clamp16(long long value)
{
    return static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767));
}

// Empty results are (0, 0, 0, 0), as the Toolbox stores them.
inline TbRectangle Intersection(const TbRectangle& a, const TbRectangle& b)
{
    const TbRectangle common{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                             std::min(a.right, b.right)};
    return TbRectangleIsEmpty(common) ? TbRectangle{} : common;
}

inline TbRectangle Offset(const TbRectangle& r, int dh, int dv)
{
    return TbRectangle{Clamp16(static_cast<long long>(r.top) + dv), Clamp16(static_cast<long long>(r.left) + dh),
                       Clamp16(static_cast<long long>(r.bottom) + dv), Clamp16(static_cast<long long>(r.right) + dh)};
}

// a holds b, edges included.
inline bool Holds(const TbRectangle& a, const TbRectangle& b)
{
    return b.left >= a.left && b.top >= a.top && b.right <= a.right && b.bottom <= a.bottom;
}

inline int Width(const TbRectangle& r)
{
    return r.right - r.left;
}

inline int Height(const TbRectangle& r)
{
    return r.bottom - r.top;
}

} // namespace view_geometry
