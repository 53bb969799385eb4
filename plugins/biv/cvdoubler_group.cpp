/*
 * Declares the BIV plug-in group and builds its five effect types. CreateEffectTypes configures
 * the offline mono type in full, then derives each other type by copying settings from one already
 * configured and overriding only what differs: stem formats, process factory, page table name or
 * an added property. Each copy must therefore follow its source's set-up. The group takes
 * ownership of every type through AddEffectType.
 */
#include "plugins/biv/cvdoubler_group.h"

#include <memory>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "plugins/biv/cvdoubler_process.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/group_view_kinds.h"

namespace biv {

namespace {
constexpr std::uint32_t kProduct = FourCharCode("ROva");
// Meant for the host only, passed unchanged.
constexpr std::int32_t kTypeProperty = 6;
constexpr std::int32_t kOfflineProperty = 8;
constexpr std::int32_t kRealTimeProperty = 48;
// Stem formats.
constexpr std::int32_t kMono = 0;
constexpr std::int32_t kStereo = 1;
} // namespace

ORMA_PLUGIN_GROUP(CVDoublerGroup, "ORMA BIV Plug-In\nOMBivPlugIn\nOMBiv\nOMBi")

void CVDoublerGroup::Initialize()
{
    InitializePopupEditorGroup(*this);
}

void CVDoublerGroup::CreateEffectTypes()
{
    // The last two arguments, 0 and 1, are the same for all five types.
    auto mono = std::make_unique<CEffectTypeAS>(FourCharCode("tmAS"), kProduct, 0, 1);
    mono->SetName("ORMA BIV\nOMBi");
    mono->SetStemFormats(kMono, kMono, 0);
    mono->SetProcessFactory(CVDoublerProcessAS::Create, 0);
    mono->SetProperty32Value(kTypeProperty);
    mono->AddProperty(kOfflineProperty);

    auto stereo = std::make_unique<CEffectTypeAS>(FourCharCode("StAS"), kProduct, 0, 1);
    // The copy comes from the fully configured mono type, so the name and stem formats set next
    // are the only changes; the offline factory and properties are taken as they are.
    stereo->CopySettingsFrom(mono.get());
    stereo->SetName("ORMA BIV stereo\nOMBS");
    stereo->SetStemFormats(kStereo, kStereo, 0);

    auto monoRealTime = std::make_unique<CEffectTypeRTAS>(FourCharCode("tmNR"), kProduct, 0, 1);
    // Copied from the offline mono type; the real-time factory set next replaces the offline one,
    // and the real-time property is added on top of what was copied.
    monoRealTime->CopySettingsFrom(mono.get());
    monoRealTime->SetProcessFactory(CVDoublerProcessRTAS::Create, 0);
    monoRealTime->SetPageTableName("MonoPageTables");
    monoRealTime->AddProperty(kRealTimeProperty);

    auto stereoRealTime = std::make_unique<CEffectTypeRTAS>(FourCharCode("StRT"), kProduct, 0, 1);
    // Copied from the real-time mono type rather than the offline stereo one, so it keeps the
    // real-time factory; only the stem formats and the page table change.
    stereoRealTime->CopySettingsFrom(monoRealTime.get());
    stereoRealTime->SetStemFormats(kStereo, kStereo, 0);
    stereoRealTime->SetPageTableName("StereoPageTables");

    // Mono in, stereo out: the voice doubled into a stereo pair.
    auto monoToStereo = std::make_unique<CEffectTypeRTAS>(FourCharCode("MSRT"), kProduct, 0, 1);
    // Copied from the stereo real-time type, so it keeps "StereoPageTables"; only the input
    // becomes mono.
    monoToStereo->CopySettingsFrom(stereoRealTime.get());
    monoToStereo->SetStemFormats(kMono, kStereo, 0);

    // release() hands each type to the group. The order of adding differs from the order of
    // building: within each pair, stereo comes before mono.
    AddEffectType(stereo.release());
    AddEffectType(mono.release());
    AddEffectType(stereoRealTime.release());
    AddEffectType(monoRealTime.release());
    AddEffectType(monoToStereo.release());
}

} // namespace biv
