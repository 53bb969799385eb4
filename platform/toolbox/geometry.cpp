/*
 * Implements the rectangle tests and the two imported rectangle operations. The operations log
 * their ordinal and arguments before acting.
 */
#include "platform/toolbox/geometry.h"

#include <algorithm>

#include "platform/toolbox/toolbox_internal.h"

bool TbRectangleIsEmpty(const TbRectangle& r)
{
    // A zero or negative width or height counts as empty.
    return r.right <= r.left || r.bottom <= r.top;
}

bool TbRectangleContains(const TbRectangle& r, TbPoint p)
{
    // The edges are half-open: right and bottom are excluded.
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

int TbIntersectRectangles(const TbRectangle* a, const TbRectangle* b, TbRectangle* out)
{
    toolbox_detail::LogCall(459, {a->top, a->left, a->bottom, a->right, b->top, b->left, b->bottom, b->right});
    // The result is built in a local before being stored, so out may be a or b.
    TbRectangle r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
        std::min(a->right, b->right)};
    if (TbRectangleIsEmpty(r))
        r = TbRectangle{};
    *out = r;
    return TbRectangleIsEmpty(r) ? 0 : 1;
}

void TbOffsetRectangle(TbRectangle* r, int dh, int dv)
{
    toolbox_detail::LogCall(6719, {r->top, r->left, r->bottom, r->right, dh, dv});
    using toolbox_detail::Saturate16;
    // Each edge is summed in long long and clamped, so offsetting 32767 by 10 stays at 32767.
    r->top = Saturate16(static_cast<long long>(r->top) + dv);
    r->bottom = Saturate16(static_cast<long long>(r->bottom) + dv);
    r->left = Saturate16(static_cast<long long>(r->left) + dh);
    r->right = Saturate16(static_cast<long long>(r->right) + dh);
}
