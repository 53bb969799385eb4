#pragma once

// Effect types: what a host can instantiate. Each type carries the plug-in's product code, its
// own type code, names, stem formats (channel layout), properties, the page-table name the
// host's control surfaces use, and the factory that makes its process.
//
// Threads: built once while the group sets up (the module's open), read-only afterwards.

#include <cstdint>
#include <string>
#include <vector>

class CEffectProcess;

// A process factory: no arguments; the new process's CEffectProcess part, or null.
using ProcessFactory = CEffectProcess* (*)();

class CEffectType {
public:
    // The last two arguments mean something to the host only; they are kept as given.
    CEffectType(std::uint32_t typeId, std::uint32_t productId, std::int32_t variant, std::int32_t revision);
    virtual ~CEffectType();
    CEffectType(const CEffectType&) = delete;
    CEffectType& operator=(const CEffectType&) = delete;

    // ORMA_EFFECT_KIND_AUDIOSUITE (1) or ORMA_EFFECT_KIND_REALTIME.
    virtual std::int32_t GetKind() const = 0;

    void SetName(const char* names);
    void SetProperty32Value(std::int32_t value);
    void AddProperty(std::int32_t code);
    // Stem formats 0 (mono, one channel) and 1 (stereo, two channels) for input and output;
    // the third is passed on unchanged. Throws CDAEError(ORMA_STATUS_BAD_ARGUMENT) for others.
    void SetStemFormats(std::int32_t input, std::int32_t output, std::int32_t third);
    // The second argument is accepted and ignored (the plug-ins pass 0).
    void SetProcessFactory(ProcessFactory factory, std::int32_t unused = 0);
    void SetPageTableName(const char* name);
    // Copies names, properties, stem formats and channel counts, property value, factory and
    // page-table name; the type and product codes stay this type's own.
    void CopySettingsFrom(const CEffectType* other);

    std::uint32_t GetTypeID() const { return typeId; }
    std::uint32_t GetProductID() const { return productId; }
    std::int32_t GetVariant() const { return variant; }
    std::int32_t GetRevision() const { return revision; }
    const std::string& GetNameList() const { return names; }
    std::string GetName(std::int32_t maxLength) const;
    std::int32_t GetProperty32Value() const { return propertyValue; }
    const std::vector<std::int32_t>& GetProperties() const { return properties; }
    std::int32_t GetStemFormat(int which) const { return stemFormats[which]; }
    std::int32_t GetNumInputChannels() const { return inputChannels; }
    std::int32_t GetNumOutputChannels() const { return outputChannels; }
    ProcessFactory GetProcessFactory() const { return factory; }
    const std::string& GetPageTableName() const { return pageTableName; }

private:
    std::uint32_t typeId;
    std::uint32_t productId;
    std::int32_t variant;
    std::int32_t revision;
    std::string names;
    std::int32_t propertyValue = 0;
    std::vector<std::int32_t> properties;
    std::int32_t stemFormats[3] = {0, 0, 0};
    std::int32_t inputChannels = 1;
    std::int32_t outputChannels = 1;
    ProcessFactory factory = nullptr;
    std::string pageTableName;
};

// Offline processing (kind 1): the host hands whole buffers to CEffectProcessAS::ProcessAudio.
class CEffectTypeAS : public CEffectType {
public:
    using CEffectType::CEffectType;
    std::int32_t GetKind() const override;
};

// Real-time processing in the host's mixer: blocks go to CEffectProcessRTAS::RenderAudio.
class CEffectTypeRTAS : public CEffectType {
public:
    using CEffectType::CEffectType;
    std::int32_t GetKind() const override;
};
