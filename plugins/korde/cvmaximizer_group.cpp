/*
 * Registers the group's two effect types under one product code. The offline type gets the name, a
 * property, mono stem formats and its process factory. The real-time type copies those settings,
 * then takes its own factory, page table and extra property. Initialize only hands the group to
 * the shared meter-editor set-up.
 */
#include "plugins/korde/cvmaximizer_group.h"

#include <memory>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "plugins/korde/cvmaximizer_process.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/group_view_kinds.h"

namespace korde {

namespace {
constexpr std::uint32_t kProduct = FourCharCode("ZAda");
// Meant for the host only, passed unchanged.
constexpr std::int32_t kTypeProperty = 6;
constexpr std::int32_t kOfflineProperty = 8;
constexpr std::int32_t kRealTimeProperty = 48;
} // namespace

ORMA_PLUGIN_GROUP(CVMaximizerGroup, "ORMA KORDE Plug-In\nORMA KORDEPlugIn\nORMAKORDE\nOMKd")

void CVMaximizerGroup::Initialize()
{
    InitializeMeterEditorGroup(*this);
}

void CVMaximizerGroup::CreateEffectTypes()
{
    auto offline = std::make_unique<CEffectTypeAS>(FourCharCode("tmAS"), kProduct, 0, 1);
    offline->SetName("ORMA KORDE\nOMKd");
    offline->SetProperty32Value(kTypeProperty);
    offline->AddProperty(kOfflineProperty);
    offline->SetStemFormats(0, 0, 0); // mono in, mono out
    offline->SetProcessFactory(CVMaximizerProcessAS::Create);

    // Names, properties (8 among them) and stem formats come with the copy.
    auto realTime = std::make_unique<CEffectTypeRTAS>(FourCharCode("tmNR"), kProduct, 0, 1);
    // Reads offline before its release below, so the copy has to come first.
    realTime->CopySettingsFrom(offline.get());
    realTime->SetProcessFactory(CVMaximizerProcessRTAS::Create);
    realTime->SetPageTableName("MonoPageTables");
    realTime->AddProperty(kRealTimeProperty);

    // Until these releases, the unique_ptrs delete both types if any earlier step throws.
    AddEffectType(offline.release());
    AddEffectType(realTime.release());
}

} // namespace korde
