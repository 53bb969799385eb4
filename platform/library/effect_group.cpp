/*
 * Holds a plug-in group's identity and owns its effect types. Initialize runs the card driver
 * set-up, installs the standard view creators and only then calls the virtual CreateEffectTypes,
 * so types registered there can rely on those creators. Each name setter clears the cached
 * settings path, which GetSettingsPath rebuilds lazily from the names and the version's low byte.
 */
#include "platform/library/effect_group.h"

#include <algorithm>

#include "platform/library/dae_error.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/name_list.h"
#include "platform/library/views/standard_views.h"

std::int32_t InitSADriver()
{
    return 0;
}

CDSPProcessGroup::CDSPProcessGroup() = default;
CDSPProcessGroup::~CDSPProcessGroup() = default;

void CDSPProcessGroup::Initialize()
{
    // A non-zero driver status stops set-up before any view creator or effect type exists.
    if (const std::int32_t status = InitSADriver(); status != 0)
        throw CDAEError(status);
    InstallStandardViewCreators();
    CreateEffectTypes();
}

void CDSPProcessGroup::CreateEffectTypes()
{
}

CEffectGroup::CEffectGroup() = default;
CEffectGroup::~CEffectGroup() = default;

void CEffectGroup::SetManufacturerName(const char* names, std::uint32_t id)
{
    manufacturerNames = names != nullptr ? names : "";
    manufacturerId = id;
    settingsPath.clear();
}

void CEffectGroup::SetProductName(const char* names, std::int32_t newVersion)
{
    productNames = names != nullptr ? names : "";
    version = newVersion;
    settingsPath.clear();
}

void CEffectGroup::AddGestalt(std::int32_t selector)
{
    gestalts.push_back(selector);
}

std::int32_t CEffectGroup::GetGestalt(std::int32_t selector, std::int32_t value) const
{
    constexpr std::int32_t kMidiSelector = 28;
    // Selector 28 is answered before the added list is searched, so adding 28 with AddGestalt
    // never changes its answer.
    if (selector == kMidiSelector)
        return static_cast<std::uint32_t>(value) == FourCharCode("midi") ? 2 : 0;
    return std::find(gestalts.begin(), gestalts.end(), selector) != gestalts.end() ? 1 : 0;
}

std::string CEffectGroup::GetManufacturerName(std::int32_t maxLength) const
{
    return SelectName(manufacturerNames, maxLength);
}

std::string CEffectGroup::GetProductName(std::int32_t maxLength) const
{
    return SelectName(productNames, maxLength);
}

const std::string& CEffectGroup::GetSettingsPath()
{
    constexpr std::int32_t kMaxName = 127;
    if (settingsPath.empty()) {
        // Example: version 0x0203 gives "3" as the last part, since only the low byte counts.
        settingsPath = "Plug-Ins/" + GetManufacturerName(kMaxName) + "/" + GetProductName(kMaxName) + "/" +
                       std::to_string(version & 0xff);
    }
    return settingsPath;
}

void CEffectGroup::AddEffectType(CEffectType* type)
{
    std::unique_ptr<CEffectType> owned(type);
    // A null pointer is dropped, so the list never holds null entries and FindEffectType can call
    // through each one.
    if (owned)
        types.push_back(std::move(owned));
}

CEffectType* CEffectGroup::GetEffectType(std::int32_t index) const
{
    // Type indices are 0-based, unlike process controls, which count from 1.
    if (index < 0 || index >= GetNumEffectTypes())
        return nullptr;
    return types[static_cast<std::size_t>(index)].get();
}

CEffectType* CEffectGroup::FindEffectType(std::uint32_t productId, std::uint32_t typeId) const
{
    for (const auto& type : types) {
        // The first type in adding order whose two IDs both match wins.
        if (type->GetProductID() == productId && type->GetTypeID() == typeId)
            return type.get();
    }
    return nullptr;
}
