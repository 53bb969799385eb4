#pragma once

// CTextCustomPopupEditor: a pop-up menu of one list control, showing the text of the current
// item (the process's CProcess::GetValueString) in a box that DrawFrame paints.
//
// Mouse, made for a scripted mouse: the items drop down below the box, one box height each, in
// index order. The item under the point where the button is released is chosen; a release on
// the box itself (a click) steps to the next item, wrapping after the last; a release anywhere
// else changes nothing. The choice goes to the process's CProcess::SetControlValue. A control
// that is not a list offers no items.
//
// Class list: "FontType" n (or a font name), "FontSize" n, "FontFace" n (style bits), "Shadow" n
// (0 off; on from the constructor), "VerticalOffset" n (the baseline's height above the box's
// bottom, default 3), "TextAlignment" text (default "flushLeft"), "LeftInset" n (default 4),
// "RightInset" n (default 2); "ClickedOffset" n is accepted and changes nothing.
//
// Threads: user-interface thread only.

#include <cstdint>

#include "platform/library/views/control_editor.h"
#include "platform/library/views/view_drawing.h"

class CTextCustomPopupEditor : public CControlEditor {
public:
    CTextCustomPopupEditor();

    // Between BeginDrawing and EndDrawing: DrawFrame, then the current item's text.
    void Draw(const TbRectangle* region) override;
    void TrackMouse() override;

    // Fills the box white and, with the shadow on, outlines it in black with a grey shadow
    // along its right and bottom edges. Called between BeginDrawing and EndDrawing.
    virtual void DrawFrame();

    bool HasShadow() const { return shadow_; }
    const view_drawing::TextStyle& GetTextStyle() const { return style_; }
    int GetVerticalOffset() const { return verticalOffset_; }
    // The rectangle of item `item` in the drop-down list.
    TbRectangle GetItemRect(std::int32_t item) const;

protected:
    void ReadClassList(const ViewItem& list) override;

private:
    bool shadow_ = true;
    view_drawing::TextStyle style_{0, 9, 0, TbColour{0, 0, 0}, view_drawing::TextAlignment::kFlushLeft, 4};
    int rightInset_ = 2;
    int verticalOffset_ = 3;
};
