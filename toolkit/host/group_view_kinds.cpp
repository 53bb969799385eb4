/*
 * Registers the view kinds that a group's editors can name. Both set-ups run the library's group
 * set-up and the three picture-based kinds first, then each adds its own kinds.
 */
#include "toolkit/host/group_view_kinds.h"

#include "platform/library/views/standard_views.h"
#include "toolkit/editor/my_text_popup_editor.h"
#include "toolkit/editor/pict_meter_view.h"

namespace {

void InitializeWithPictureViews(CEffectGroup& group)
{
    // Runs before any registration, so an exception from it leaves no kind registered.
    group.CDSPProcessGroup::Initialize();
    RegisterBackgroundPictView();
    RegisterSliderPict();
    RegisterViewClass("PictBackgroundTextEditor", CPictBackgroundTextEditor::Create);
}

} // namespace

void InitializeMeterEditorGroup(CEffectGroup& group)
{
    InitializeWithPictureViews(group);
    RegisterViewClass("PictMeterView", CPictMeterView::Create);
}

void InitializePopupEditorGroup(CEffectGroup& group)
{
    InitializeWithPictureViews(group);
    RegisterViewClass("CustomTextPopup", CMyTextPopupEditor::Create);
    RegisterViewClass("PictureView", CPictureView::Create);
}
