#pragma once

// CMyTextPopupEditor: the pop-up menu of a list control in the editors of ORMA LARYNE, BIV and
// SORVA, registered as "CustomTextPopup". It is the library's CTextCustomPopupEditor with two
// changes: it draws no box or frame of its own, because the inactive picture view placed under
// it in the layout table (its parent, with the same rectangle) is its box; and every redraw of
// the pop-up first has that parent redraw, so the text always lands on a fresh box.
//
// Redraw guard: one byte for the whole module, clear at load. A redraw request sets it while the
// parent redraws; the parent's redraw reaches the pop-up again as its subview, and that nested
// request, finding the guard set, skips the parent. So one request draws the box once and the
// pop-up twice, and leaves the guard clear.
//
// Threads: user-interface thread only; the guard protects against nested calls, not threads.

#include "platform/library/views/text_popup_editor.h"

class CMyTextPopupEditor : public CTextCustomPopupEditor {
public:
    // The creator registered under "CustomTextPopup": null when memory runs out.
    static CPlugInView* Create();
    ~CMyTextPopupEditor() override;

    // The region is not used: the parent and then this view redraw whole.
    void RedrawInRegion(const TbRectangle* region) override;
    // Draws nothing: the parent picture is the box.
    void DrawFrame() override;

    // For tests: whether the module's redraw guard is set.
    static bool IsRedrawGuardSet();
};
