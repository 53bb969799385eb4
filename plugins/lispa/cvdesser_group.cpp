/*
 * Registers the group's editor view kinds on initialization and builds its two effect types. The
 * offline type is fully configured first, because the real-time type copies its settings and then
 * adds its own factory, page tables and extra property. Both types are held by unique_ptr until
 * they are added to the group.
 */
#include "plugins/lispa/cvdesser_group.h"

#include <memory>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "plugins/lispa/cvdesser_process.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/group_view_kinds.h"

namespace lispa {

namespace {
// Both effect types share this product code.
constexpr std::uint32_t kProduct = FourCharCode("VAro");
// Meant for the host only, passed unchanged.
constexpr std::int32_t kTypeProperty = 6;
// Only the offline type adds this property directly; the real-time type gets it through the copy.
constexpr std::int32_t kOfflineProperty = 8;
constexpr std::int32_t kRealTimeProperty = 48;
} // namespace

ORMA_PLUGIN_GROUP(CVDesserGroup, "ORMA LISPA Plug-In\nOMLispaPlugIn\nOMLispa\nOMLi")

void CVDesserGroup::Initialize()
{
    InitializeMeterEditorGroup(*this);
}

void CVDesserGroup::CreateEffectTypes()
{
    auto offline = std::make_unique<CEffectTypeAS>(FourCharCode("tmAS"), kProduct, 0, 1);
    offline->SetName("ORMA LISPA\nOMLi");
    offline->SetProperty32Value(kTypeProperty);
    offline->AddProperty(kOfflineProperty);
    offline->SetStemFormats(0, 0, 0); // mono in, mono out
    offline->SetProcessFactory(CVDesserProcessAS::Create);

    // Names, properties (8 among them) and stem formats come with the copy.
    auto realTime = std::make_unique<CEffectTypeRTAS>(FourCharCode("tmNR"), kProduct, 0, 1);
    // The offline type must be complete before this copy, since the copy carries over what it has
    // so far.
    realTime->CopySettingsFrom(offline.get());
    realTime->SetProcessFactory(CVDesserProcessRTAS::Create);
    realTime->SetPageTableName("MonoPageTables");
    // Added after the copy, so the real-time type ends up with both properties.
    realTime->AddProperty(kRealTimeProperty);

    // Until here a throw would free both types through their unique_ptrs; after release nothing in
    // this function deletes them.
    AddEffectType(offline.release());
    AddEffectType(realTime.release());
}

} // namespace lispa
