/*
 * Registers the LARYNE plug-in with the host library: the view kinds that the editor layout may
 * name, and the offline and real-time effect types whose factories build its processes.
 */
#include "plugins/laryne/cvmorph_group.h"

#include <memory>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/views/standard_views.h"
#include "plugins/laryne/area_graph_view.h"
#include "plugins/laryne/cvmorph_process.h"
#include "toolkit/editor/my_text_popup_editor.h"
#include "toolkit/host/group_scaffolding.h"

namespace laryne {

namespace {
constexpr std::uint32_t kProduct = FourCharCode("DIra");
// Meant for the host only, passed unchanged.
constexpr std::int32_t kTypeProperty = 6;
constexpr std::int32_t kRealTimeProperty = 48;
} // namespace

ORMA_PLUGIN_GROUP(CVMorphGroup, "ORMA LARYNE Plug-In\nORMALARYNE\nOMLARYNE\nOMLa")

void CVMorphGroup::Initialize()
{
    CDSPProcessGroup::Initialize();
    RegisterBackgroundPictView();
    RegisterSliderPict();
    RegisterViewClass("PictBackgroundTextEditor", CPictBackgroundTextEditor::Create);
    RegisterViewClass("CustomTextPopup", CMyTextPopupEditor::Create);
    RegisterViewClass("PictButton", CPictButton::Create);
    RegisterViewClass("AreaGraph", AreaGraphView::Create);
    RegisterViewClass("PointEditor", CControlEditor::Create);
    RegisterViewClass("PictureView", CPictureView::Create);
}

void CVMorphGroup::CreateEffectTypes()
{
    // The offline type is set up in full first; the real-time type copies its settings and then
    // sets its own factory, page tables and one extra property.
    auto offline = std::make_unique<CEffectTypeAS>(FourCharCode("tmAS"), kProduct, 0, 1);
    offline->SetName("ORMA LARYNE\nOMLa");
    offline->SetProperty32Value(kTypeProperty);
    offline->SetStemFormats(0, 0, 0); // mono in, mono out
    offline->SetProcessFactory(CVMorphProcessAS::Create, 0);

    auto realTime = std::make_unique<CEffectTypeRTAS>(FourCharCode("tmNR"), kProduct, 0, 1);
    realTime->CopySettingsFrom(offline.get());
    realTime->SetProcessFactory(CVMorphProcessRTAS::Create, 0);
    realTime->SetPageTableName("MonoPageTables");
    realTime->AddProperty(kRealTimeProperty);

    // Ownership passes to the group through release, and only after both types are fully built.
    AddEffectType(offline.release());
    AddEffectType(realTime.release());
}

} // namespace laryne
