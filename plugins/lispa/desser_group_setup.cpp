/*
 * Runs the library's group initialization first, then registers the background, slider,
 * text-editor and meter view classes that the editors refer to.
 */
#include "plugins/lispa/desser_group_setup.h"

#include "platform/library/views/standard_views.h"
#include "plugins/lispa/pict_meter_view.h"

namespace lispa {

void InitializeDesserGroup(CEffectGroup& group)
{
    group.CDSPProcessGroup::Initialize();
    RegisterBackgroundPictView();
    RegisterSliderPict();
    RegisterViewClass("PictBackgroundTextEditor", CPictBackgroundTextEditor::Create);
    RegisterViewClass("PictMeterView", CPictMeterView::Create);
}

} // namespace lispa
