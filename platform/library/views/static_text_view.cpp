#include "platform/library/views/static_text_view.h"

#include <utility>

#include "platform/library/views/view_drawing.h"

namespace {

constexpr TbColour kPaper{0xffff, 0xffff, 0xffff};
constexpr TbColour kInk{0, 0, 0};
// The text's first baseline below the box's top, and its distance from the left edge.
constexpr int kBaselineFromTop = 10;
constexpr int kTextInset = 2;

} // namespace

CStaticTextView::CStaticTextView(std::string shownText) : text(std::move(shownText))
{
}

void CStaticTextView::Draw(const TbRectangle* region)
{
    BeginDrawing(region);
    const TbRectangle box = GetBounds();
    view_drawing::FillRectangle(box, kPaper);
    view_drawing::FrameRectangle(box, kInk);
    view_drawing::TextStyle style;
    style.inset = kTextInset;
    view_drawing::DrawTextLine(text, box, style, box.top + kBaselineFromTop);
    EndDrawing();
}
