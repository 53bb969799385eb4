/*
 * Supplies, as one macro written inside a process class, overrides of the library's control
 * queries, default values, settings path and control IDs, each of which only calls the library's
 * own implementation. Because every call names its base class explicitly, it binds statically to
 * that body and cannot come back through the override, so the forwarders add no behaviour and
 * cannot recurse.
 */
#pragma once

// The library operations that every plug-in's process re-declares with bodies that only forward
// to the library, in the order of the library's tables. Inside the process class:
//
//     ORMA_LIBRARY_FORWARDERS
//
// Threads: the host's user-interface thread, as the library's own operations.

#include "platform/library/effect_process.h"

// Every member is marked override, so a signature that no longer matches a virtual in the class's
// bases stops compilation instead of quietly adding a new function. The macro opens with no access
// specifier, so the members take whatever access is in force where it is written. All of them name
// CProcess except GetSettingsPath, which names CEffectProcess, so the class using the macro must
// derive from both, directly or indirectly. A class that derives from the process and overrides
// one of these again replaces the forwarder as usual.
#define ORMA_LIBRARY_FORWARDERS                                                                      \
    bool IsControlAutomatable(std::int32_t index) override { return CProcess::IsControlAutomatable(index); } \
    std::int32_t GetControlNumSteps(std::int32_t index) override { return CProcess::GetControlNumSteps(index); } \
    std::int32_t GetControlName(std::int32_t index, unsigned char* name) override                           \
    {                                                                                                  \
        return CProcess::GetControlName(index, name);                                                  \
    }                                                                                                  \
    std::int32_t GetControlNameOfLength(std::int32_t index, std::int32_t maxLength, unsigned char* name) override \
    {                                                                                                  \
        return CProcess::GetControlNameOfLength(index, maxLength, name);                               \
    }                                                                                                  \
    std::int32_t CallGetControlName(std::int32_t index, std::int32_t maxLength, unsigned char* name) override \
    {                                                                                                  \
        return CProcess::CallGetControlName(index, maxLength, name);                                   \
    }                                                                                                  \
    std::int32_t GetControlDefaultValue(std::int32_t index, std::int32_t* value) override               \
    {                                                                                                  \
        return CProcess::GetControlDefaultValue(index, value);                                         \
    }                                                                                                  \
    std::int32_t SetControlDefaultValue(std::int32_t index, std::int32_t value) override                \
    {                                                                                                  \
        return CProcess::SetControlDefaultValue(index, value);                                         \
    }                                                                                                  \
    bool IsControlContinuous(std::int32_t index) override { return CProcess::IsControlContinuous(index); } \
    std::int32_t GetControlItemCount(std::int32_t index) override { return CProcess::GetControlItemCount(index); } \
    std::int32_t GetSettingsPath(unsigned char* path) override { return CEffectProcess::GetSettingsPath(path); } \
    std::uint32_t GetControlID(std::int32_t index) override { return CProcess::GetControlID(index); }
