#pragma once

// A loaded ".dpm" module: the shared object, its counted open and close, and the routines it hands
// out through _PI_GetRoutineDescriptor. Knows the module only through plugin_abi.h.
//
// Threads: every operation here belongs to the user-interface thread. A Module lives as long as
// the last shared_ptr to it; instances hold one, so the module's last close (which deletes every
// instance left) can never come before an instance's own deletion.

#include "platform/library/plugin_abi.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct EffectType {
    int index = 0;  // in the module's list, from 0
    std::uint32_t manufacturer = 0;
    std::uint32_t product = 0;
    std::uint32_t code = 0;  // 'tmAS', 'MSRT', ...
    int kind = 0;            // OrmaEffectKind
    int inputChannels = 0;
    int outputChannels = 0;
    std::string name;       // the longest variant of the type's name list
    std::string shortName;  // the variant of at most 4 characters
    std::string pageTableName;

    bool IsRealTime() const { return kind == ORMA_EFFECT_KIND_REALTIME; }
    bool IsAudioSuite() const { return kind == ORMA_EFFECT_KIND_AUDIOSUITE; }
};

class Module {
public:
    // Loads, opens and reads the group's identity and effect types; a HostError names the file.
    static std::shared_ptr<Module> Load(const std::filesystem::path& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // The name users type: the file's stem ("laryne" for laryne.dpm).
    std::string ShortName() const { return path.stem().string(); }
    std::string PluginName(int maxLength = 255) const;
    std::string ManufacturerName(int maxLength = 255) const;
    std::uint32_t ManufacturerCode() const { return manufacturer; }
    int Version() const;
    const std::vector<EffectType>& EffectTypes() const { return effectTypes; }
    // The page-table resource (XML), empty when the module carries none.
    std::string PageTable() const;

    // The module's tick clock in 1/60-second ticks, which idle calls and meters read.
    std::uint32_t Ticks() const;
    void AdvanceTicks(std::uint32_t ticks) const;

    // The routine of a selector, null when the module does not answer it.
    template <class Routine>
    Routine Find(OrmaSelector selector) const
    {
        return reinterpret_cast<Routine>(routines[static_cast<std::size_t>(selector)]);
    }
    // The same, or a HostError naming the module and the selector.
    template <class Routine>
    Routine Require(OrmaSelector selector) const
    {
        RequireRoutine(selector);
        return Find<Routine>(selector);
    }
    // Throws a HostError "<what>: <module> answered <status>" unless status is 0.
    void Check(std::int32_t status, const std::string& what) const;

private:
    Module() = default;
    void RequireRoutine(OrmaSelector selector) const;
    void ReadEffectTypes();
    std::string GroupName(OrmaSelector selector, int maxLength) const;

    std::filesystem::path path;
    void* handle = nullptr;
    OrmaCloseProcedure close = nullptr;
    std::uint32_t manufacturer = 0;
    std::array<OrmaRoutine, ORMA_SEL_EDITOR_RESERVED_LAST + 1> routines{};
    std::vector<EffectType> effectTypes;
};

// Whether a type that takes two input channels reads the first only (its engine is mono at the
// input, as BIV's and SORVA's are). The modules do not say so; the host knows these plug-ins by
// their codes, in one table.
bool ReadsFirstInputOnly(const EffectType& type);

// A length-prefixed text (length byte, then the characters) as a string.
std::string FromLengthPrefixed(const unsigned char* text);
// What a status code means, for messages: "-7401 (exception in the plug-in)".
std::string StatusText(std::int32_t status);
