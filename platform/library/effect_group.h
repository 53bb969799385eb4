#pragma once

// The plug-in group: the one object a module hands the host. It carries the plug-in's identity
// (maker names, manufacturer code, plug-in names, version, gestalt answers, settings folder)
// and owns the effect types, listed in the order they were added.
//
// A plug-in derives its group from CEffectGroup (toolkit/host/group_scaffolding.h makes the
// constructor, destructor and factory), overrides Initialize to run CDSPProcessGroup::Initialize
// and then register its view kinds, and overrides CreateEffectTypes.
//
// Threads: built, set up and destroyed on the host's thread that opens and closes the module;
// read-only in between.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEffectType;

// Stand-in for the host's DSP-card driver set-up; this platform has no cards: it answers 0.
std::int32_t InitSADriver();

class CDSPProcessGroup {
public:
    CDSPProcessGroup();
    virtual ~CDSPProcessGroup();
    CDSPProcessGroup(const CDSPProcessGroup&) = delete;
    CDSPProcessGroup& operator=(const CDSPProcessGroup&) = delete;

    // The library's group set-up: the card driver interface (a non-zero answer throws
    // CDAEError with it), then CreateEffectTypes, once.
    virtual void Initialize();

protected:
    virtual void CreateEffectTypes();
};

class CEffectGroup : public CDSPProcessGroup {
public:
    // Empty names, no gestalt selectors, no types.
    CEffectGroup();
    ~CEffectGroup() override;

    void SetManufacturerName(const char* names, std::uint32_t manufacturerId);
    void SetProductName(const char* names, std::int32_t version);
    void AddGestalt(std::int32_t selector);
    // Selector 28: 2 when value is 'midi', else 0. A selector added with AddGestalt: 1.
    // Any other: 0.
    std::int32_t GetGestalt(std::int32_t selector, std::int32_t value) const;

    // The variants chosen for at most maxLength characters.
    std::string GetManufacturerName(std::int32_t maxLength) const;
    std::string GetProductName(std::int32_t maxLength) const;
    std::uint32_t GetManufacturerID() const { return manufacturerId; }
    std::int32_t GetVersion() const { return version; }

    // "Plug-Ins/<maker>/<plug-in>/<version low byte>", names chosen for at most 127 characters;
    // built on the first request and kept.
    const std::string& GetSettingsPath();

    // The group owns the type from here on.
    void AddEffectType(CEffectType* type);
    std::int32_t GetNumEffectTypes() const { return static_cast<std::int32_t>(types.size()); }
    CEffectType* GetEffectType(std::int32_t index) const;
    CEffectType* FindEffectType(std::uint32_t productId, std::uint32_t typeId) const;

    // The rate a new process starts with until the host sets one.
    std::int32_t GetSampleRate() const { return sampleRate; }

private:
    std::string manufacturerNames;
    std::uint32_t manufacturerId = 0;
    std::string productNames;
    std::int32_t version = 0;
    std::vector<std::int32_t> gestalts;
    std::string settingsPath;
    std::vector<std::unique_ptr<CEffectType>> types;
    std::int32_t sampleRate = 44100;
};
