/*
 * Reads the meter's picture IDs and step count from its description, splits its bounds into an
 * upper and a lower clip rectangle, and moves the boundary between them as values arrive. SetValue
 * relies on the vertical flag and rectangles that SetViewRect sets, with the boundary starting at
 * the bottom. It quantises each value to a level and, when the level moves, redraws through Draw,
 * which paints each picture over the full bounds clipped to its own rectangle.
 */
#include "toolkit/editor/pict_meter_view.h"

#include <algorithm>
#include <new>

#include "platform/library/view_language/view_language.h"
#include "platform/library/views/view_drawing.h"

namespace {
// 1 / 2147483647: full scale.
constexpr double kFractionPerValue = 4.656612875245797e-10;
} // namespace

CPlugInView* CPictMeterView::Create()
{
    return new (std::nothrow) CPictMeterView;
}

CPictMeterView::~CPictMeterView() = default;

void CPictMeterView::InitFromItemParse(ViewParseState& state)
{
    CCustomView::InitFromItemParse(state);
    const ViewItem& list = *ViewNullCheck(state.TakeList());
    if (list.items.size() < 3)
        ThrowViewNullCheck();
    upperPicture = ViewItemNumber(list.items[0]);
    lowerPicture = ViewItemNumber(list.items[1]);
    steps = ViewItemNumber(list.items[2]);
}

void CPictMeterView::SetViewRect(const ViewItemRecord& record)
{
    CPlugInView::SetViewRect(record);
    const TbRectangle b = GetBounds();
    vertical = b.right - b.left <= b.bottom - b.top ? 1 : 0;
    upperRect = b;
    lowerRect = b;
    lowerRect.top = b.bottom;
}

void CPictMeterView::SetValue(std::int32_t value)
{
    // Values below 0 read as empty, so that no level leaves the range of its steps.
    const double f = std::max(0.0, value * kFractionPerValue);
    if (f == lastFraction)
        return;
    // Rounds to the nearest step: with 10 steps, a value of about half scale gives f 0.5 and level
    // int(5.5) = 5.
    const auto level = static_cast<std::int32_t>(steps * f + 0.5);
    bool redraw = false;
    if (level != lastLevel) {
        if (vertical == 1) {
            const TbRectangle b = GetBounds();
            const int height = b.bottom - b.top;
            const auto lit = static_cast<int>(static_cast<double>(level) / steps * height + 0.5);
            // With a height of 100 and level 5 of 10, lit is int(50.5) = 50, so the boundary sits
            // 50 above the bottom and the lower picture fills the lower half.
            const auto boundary = static_cast<std::int16_t>(upperRect.top + height - lit);
            upperRect.bottom = boundary;
            lowerRect.top = boundary;
            redraw = true;
        }
        lastLevel = level;
    }
    lastFraction = f;
    if (redraw && HasDrawingPort())
        Draw(nullptr);
}

void CPictMeterView::Draw(const TbRectangle*)
{
    BeginResourceAccess();
    const TbRectangle b = GetBounds();
    BeginDrawing(&upperRect);
    view_drawing::DrawPictureOrPlaceholder(upperPicture, b);
    EndDrawing();
    BeginDrawing(&lowerRect);
    view_drawing::DrawPictureOrPlaceholder(lowerPicture, b);
    EndDrawing();
    EndResourceAccess();
}
