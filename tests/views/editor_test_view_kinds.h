#pragma once

// The view kinds of the tests' editor table, registered in the module's registry (after the
// library's group set-up has installed the standard creators). Header-only, so that the views
// bench and fuzzer, which the fuzzing build makes without the tests, register the same list.

#include "platform/library/views/standard_views.h"
#include "toolkit/editor/my_text_popup_editor.h"

inline void RegisterEditorTestViewKinds()
{
    RegisterBackgroundPictView();
    RegisterSliderPict();
    RegisterViewClass("PictBackgroundTextEditor", CPictBackgroundTextEditor::Create);
    RegisterViewClass("CustomTextPopup", CMyTextPopupEditor::Create);
    RegisterViewClass("PictButton", CPictButton::Create);
    RegisterViewClass("PointEditor", CControlEditor::Create);
    RegisterViewClass("PictureView", CPictureView::Create);
}
