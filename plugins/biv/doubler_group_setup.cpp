/*
 * Runs the library's group set-up, then registers the view classes that the layout tables name.
 */
#include "plugins/biv/doubler_group_setup.h"

#include "platform/library/views/standard_views.h"
#include "toolkit/editor/my_text_popup_editor.h"

namespace biv {

void InitializeDoublerGroup(CEffectGroup& group)
{
    // The qualified call skips virtual dispatch, so a group's own Initialize override is not
    // re-entered.
    group.CDSPProcessGroup::Initialize();
    RegisterBackgroundPictView();
    RegisterSliderPict();
    RegisterViewClass("PictBackgroundTextEditor", CPictBackgroundTextEditor::Create);
    RegisterViewClass("CustomTextPopup", CMyTextPopupEditor::Create);
    RegisterViewClass("PictureView", CPictureView::Create);
}

} // namespace biv
