/*
 * A text pop-up editor for a discrete control. The class list sets the text style, the shadow, the
 * insets and the baseline offset. Draw fills a white box, frames and shadows it when Shadow is
 * nonzero, and writes the control's value text. TrackMouse waits for the release. Released over
 * the box, it steps to the next index, wrapping from last to first; below the box, it picks the
 * item at that point in a column of box-high rows, the same rows GetItemRect describes.
 */
#include "platform/library/views/text_popup_editor.h"

#include "platform/library/plugin_control.h"
#include "platform/library/views/class_list.h"
#include "platform/library/views/pict_text_editor.h"
#include "platform/library/views/view_geometry.h"
#include "platform/toolbox/toolbox.h"

namespace {

constexpr TbColour kBoxColour{0xffff, 0xffff, 0xffff};
constexpr TbColour kFrameColour{0, 0, 0};
constexpr TbColour kShadowColour{0x8000, 0x8000, 0x8000};

} // namespace

CTextCustomPopupEditor::CTextCustomPopupEditor() = default;

void CTextCustomPopupEditor::ReadClassList(const ViewItem& list)
{
    for (ClassListCursor cursor(list); !cursor.AtEnd();) {
        const ViewItem& key = cursor.NextKey();
        // Keys are matched by name; ClickedOffset's number is taken and not kept.
        if (ClassListCursor::IsKey(key, "FontType"))
            style_.font = cursor.TakeFontNumber();
        else if (ClassListCursor::IsKey(key, "FontSize"))
            style_.size = static_cast<std::int16_t>(cursor.TakeNumber());
        else if (ClassListCursor::IsKey(key, "FontFace"))
            style_.face = static_cast<std::int16_t>(cursor.TakeNumber());
        else if (ClassListCursor::IsKey(key, "Shadow"))
            shadow_ = cursor.TakeNumber() != 0;
        else if (ClassListCursor::IsKey(key, "VerticalOffset"))
            verticalOffset_ = cursor.TakeNumber();
        else if (ClassListCursor::IsKey(key, "TextAlignment"))
            style_.alignment = ReadTextAlignment(cursor.TakeText());
        else if (ClassListCursor::IsKey(key, "LeftInset"))
            style_.inset = cursor.TakeNumber();
        else if (ClassListCursor::IsKey(key, "RightInset"))
            rightInset_ = cursor.TakeNumber();
        else if (ClassListCursor::IsKey(key, "ClickedOffset"))
            cursor.TakeNumber();
    }
}

void CTextCustomPopupEditor::Draw(const TbRectangle* region)
{
    BeginDrawing(region);
    DrawFrame();
    TbRectangle textBox = GetBounds();
    // The right edge moves in by rightInset_; the subtraction is done in long long and then
    // clamped to 16 bits.
    textBox.right = view_geometry::Clamp16(static_cast<long long>(textBox.right) - rightInset_);
    // The right inset applies to flush-right text; the left one is the style's own inset.
    view_drawing::TextStyle shown = style_;
    if (shown.alignment == view_drawing::TextAlignment::kFlushRight)
        shown.inset = 0;
    // The baseline sits verticalOffset_ above the box's bottom: with a bottom of 40 and an offset
    // of 5, the text stands on row 35.
    view_drawing::DrawTextLine(GetValueText(), textBox, shown, GetBounds().bottom - verticalOffset_);
    EndDrawing();
}

void CTextCustomPopupEditor::DrawFrame()
{
    const TbRectangle box = GetBounds();
    view_drawing::FillRectangle(box, kBoxColour);
    if (!shadow_)
        return;
    // The frame is one pixel short on the bottom and right; for a box of {0, 0, 20, 100}, column
    // 99 and row 19 are left for the shadow, each starting one pixel in from the corner.
    const TbRectangle frame{box.top, box.left, static_cast<std::int16_t>(box.bottom - 1),
                            static_cast<std::int16_t>(box.right - 1)};
    view_drawing::FrameRectangle(frame, kFrameColour);
    view_drawing::FillRectangle(TbRectangle{static_cast<std::int16_t>(box.top + 1), frame.right, box.bottom, box.right},
                                kShadowColour);
    view_drawing::FillRectangle(TbRectangle{frame.bottom, static_cast<std::int16_t>(box.left + 1), box.bottom, box.right},
                                kShadowColour);
}

TbRectangle CTextCustomPopupEditor::GetItemRect(std::int32_t item) const
{
    const TbRectangle box = GetBounds();
    const long long height = view_geometry::Height(box);
    // Item 0 starts at the box's bottom; with a bottom of 40 and a height of 20, item 2 spans 80
    // to 100.
    const long long top = box.bottom + item * height;
    return TbRectangle{view_geometry::Clamp16(top), box.left, view_geometry::Clamp16(top + height), box.right};
}

void CTextCustomPopupEditor::TrackMouse()
{
    TbPoint release;
    do {
        BeginDrawing();
        TbMousePosition(&release);
        EndDrawing();
    } while (TbMouseButtonHeld() != 0);

    // A control that is not discrete takes no change from this editor.
    const auto* list = dynamic_cast<const CPluginControl_Discrete*>(GetControl());
    if (list == nullptr)
        return;
    const std::int32_t current = list->GetValueIndex();
    if (TbRectangleContains(GetBounds(), release)) {
        // Releasing over the box steps the index, wrapping from the maximum back to the minimum.
        const std::int32_t next = current < list->GetMaxIndex() ? current + 1 : list->GetMinIndex();
        ChangeControlValue(list->IndexToControlValue(next));
        return;
    }
    const TbRectangle box = GetBounds();
    const int itemHeight = view_geometry::Height(box);
    // Releases beside the item column or above the box's bottom are ignored, and a zero-height box
    // is rejected before the division.
    if (itemHeight <= 0 || release.h < box.left || release.h >= box.right || release.v < box.bottom)
        return;
    // Rows are counted from the box's bottom: with a bottom of 40 and a height of 20, a release at
    // v 75 gives item 1, that is the minimum index plus 1.
    const long long item = (release.v - box.bottom) / itemHeight;
    // Releases below the last item change nothing.
    if (item < list->GetItemCount())
        ChangeControlValue(list->IndexToControlValue(static_cast<std::int32_t>(list->GetMinIndex() + item)));
}
