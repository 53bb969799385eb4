/*
 * Implements the effect-type record. Most setters just store a value, and a null text becomes an
 * empty string. SetStemFormats turns each format into a channel count before storing anything.
 * CopySettingsFrom copies everything except the four identity values. Each subclass reports its
 * own kind.
 */
#include "platform/library/effect_type.h"

#include "platform/library/dae_error.h"
#include "platform/library/name_list.h"

namespace {

// Channels of a stem format: 0 mono, 1 stereo.
std::int32_t ChannelsOfStemFormat(std::int32_t format)
{
    switch (format) {
    case 0: return 1;
    case 1: return 2;
    default: throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    }
}

} // namespace

CEffectType::CEffectType(std::uint32_t type, std::uint32_t product, std::int32_t variantValue,
                         std::int32_t revisionValue)
    : typeId(type), productId(product), variant(variantValue), revision(revisionValue)
{
}

CEffectType::~CEffectType() = default;

void CEffectType::SetName(const char* newNames)
{
    // Assigning a null pointer to std::string is undefined behaviour, so null is mapped to an
    // empty name list.
    names = newNames != nullptr ? newNames : "";
}

void CEffectType::SetProperty32Value(std::int32_t value)
{
    propertyValue = value;
}

void CEffectType::AddProperty(std::int32_t code)
{
    properties.push_back(code);
}

void CEffectType::SetStemFormats(std::int32_t input, std::int32_t output, std::int32_t third)
{
    // Both formats are checked before any member changes, so a bad format throws with the old
    // formats and counts kept. For example, (0, 1, x) gives 1 input and 2 outputs.
    const std::int32_t inputs = ChannelsOfStemFormat(input);
    const std::int32_t outputs = ChannelsOfStemFormat(output);
    stemFormats[0] = input;
    stemFormats[1] = output;
    stemFormats[2] = third;
    inputChannels = inputs;
    outputChannels = outputs;
}

void CEffectType::SetProcessFactory(ProcessFactory newFactory, std::int32_t)
{
    factory = newFactory;
}

void CEffectType::SetPageTableName(const char* name)
{
    pageTableName = name != nullptr ? name : "";
}

void CEffectType::CopySettingsFrom(const CEffectType* other)
{
    // A null or self source changes nothing; typeId, productId, variant and revision are never
    // copied.
    if (other == nullptr || other == this)
        return;
    names = other->names;
    properties = other->properties;
    stemFormats[0] = other->stemFormats[0];
    stemFormats[1] = other->stemFormats[1];
    stemFormats[2] = other->stemFormats[2];
    inputChannels = other->inputChannels;
    outputChannels = other->outputChannels;
    propertyValue = other->propertyValue;
    factory = other->factory;
    pageTableName = other->pageTableName;
}

std::string CEffectType::GetName(std::int32_t maxLength) const
{
    return SelectName(names, maxLength);
}

std::int32_t CEffectTypeAS::GetKind() const
{
    return ORMA_EFFECT_KIND_AUDIOSUITE;
}

std::int32_t CEffectTypeRTAS::GetKind() const
{
    return ORMA_EFFECT_KIND_REALTIME;
}
