/*
 * Registers the SORVA plug-in group and builds its five effect types. The mono offline type is set
 * up in full; every other type starts from an earlier one through CopySettingsFrom and then
 * changes only its stem formats, process factory, page table name or an added property. Each type
 * is built in a unique_ptr and released into AddEffectType only after all five are ready. The
 * order of the AddEffectType calls differs from the order of building.
 */
#include "plugins/sorva/cvsorva_group.h"

#include <memory>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "plugins/sorva/cvsorva_process.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/group_view_kinds.h"

namespace sorva {

namespace {
// The one product code that all five types share; only the first code of each type tells them
// apart.
constexpr std::uint32_t kProduct = FourCharCode("VSrv");
// Meant for the host only, passed unchanged.
constexpr std::int32_t kTypeProperty = 6;
constexpr std::int32_t kOfflineProperty = 8;
constexpr std::int32_t kRealTimeProperty = 48;
} // namespace

// Newline-separated names of the group, longest first.
ORMA_PLUGIN_GROUP(CVSorvaGroup, "ORMA SORVA Plug-In\nOMSorvaPlugIn\nOMSorva\nOMSo")

void CVSorvaGroup::Initialize()
{
    InitializePopupEditorGroup(*this);
}

// Each type but the first starts as a copy of the one it is made from.
void CVSorvaGroup::CreateEffectTypes()
{
    // Holds the settings that every other type copies, directly or through another copy.
    auto monoOffline = std::make_unique<CEffectTypeAS>(FourCharCode("tmAS"), kProduct, 0, 1);
    monoOffline->SetName("ORMA SORVA\nSrv");
    monoOffline->SetProperty32Value(kTypeProperty);
    monoOffline->AddProperty(kOfflineProperty);
    monoOffline->SetStemFormats(0, 0, 0); // mono in, mono out
    monoOffline->SetProcessFactory(CVSorvaProcessAS::Create, 0);

    auto stereoOffline = std::make_unique<CEffectTypeAS>(FourCharCode("StAS"), kProduct, 0, 1);
    // Keeps mono offline's property and process factory; only the name and stem formats change.
    stereoOffline->CopySettingsFrom(monoOffline.get());
    stereoOffline->SetName("ORMA SORVA stereo\nSoS");
    stereoOffline->SetStemFormats(1, 1, 0); // stereo in, stereo out

    // Starts from the offline settings and swaps in the RTAS factory, so the real-time forms
    // render through CVSorvaProcessRTAS.
    auto monoRealTime = std::make_unique<CEffectTypeRTAS>(FourCharCode("tmNR"), kProduct, 0, 1);
    monoRealTime->CopySettingsFrom(monoOffline.get());
    monoRealTime->SetProcessFactory(CVSorvaProcessRTAS::Create, 0);
    monoRealTime->SetPageTableName("MonoPageTables");
    monoRealTime->AddProperty(kRealTimeProperty);

    auto stereoRealTime = std::make_unique<CEffectTypeRTAS>(FourCharCode("StRT"), kProduct, 0, 1);
    stereoRealTime->CopySettingsFrom(monoRealTime.get());
    stereoRealTime->SetStemFormats(1, 1, 0);
    stereoRealTime->SetPageTableName("StereoPageTables");

    // Copies stereo real-time rather than mono real-time, so it keeps "StereoPageTables" and
    // changes only its input to mono.
    auto monoToStereo = std::make_unique<CEffectTypeRTAS>(FourCharCode("MSRT"), kProduct, 0, 1);
    monoToStereo->CopySettingsFrom(stereoRealTime.get());
    monoToStereo->SetStemFormats(0, 1, 0); // mono in, stereo out

    // release leaves each unique_ptr empty, so AddEffectType gets the only pointer to each type.
    AddEffectType(stereoOffline.release());
    AddEffectType(monoOffline.release());
    AddEffectType(stereoRealTime.release());
    AddEffectType(monoRealTime.release());
    AddEffectType(monoToStereo.release());
}

} // namespace sorva
