#pragma once

// The module-wide state of the library: the group, the live instances and the outcome of the
// load. Each module has its own copy (everything but the C entry points is hidden), so modules
// share nothing. Every variable is constant-initialised, so it is valid before any static
// constructor runs and after the last one.
//
// Threads: the host's thread that opens and closes the module and creates and deletes
// instances (its user-interface thread).

#include <cstdint>

#include "platform/library/plugin_abi.h"

class CEffectGroup;
class CEffectProcess;
class CEffectProcessAS;
class CEffectProcessRTAS;
class CEffectType;

// An instance as the host holds it (opaque on the C side).
struct OrmaInstance {
    CEffectProcess* process;
    CEffectType* type;
    CEffectProcessAS* audioSuite; // the forms, found once so that renders need no cast
    CEffectProcessRTAS* realTime;
    OrmaInstance* previous;
    OrmaInstance* next;
};

// The group, or null while the module is not open.
CEffectGroup* GetPlugInGroup();
void SetPlugInGroup(CEffectGroup* group);

void RegisterInstance(OrmaInstance* instance);
OrmaInstance* FirstInstance();
// Unregisters the instance, deletes its process (through its CEffectProcess part) and the record.
void DeleteInstance(OrmaInstance* instance);

// Deletes every instance, then the group (through its virtual destructor); clears the pointer.
void ClosePlugInGroup();

// The module's file, as the dynamic loader names it; empty when unknown.
const char* GetModulePath();
void SetModulePath(const char* path);
// The module's resource file is its path with ".rsr" appended. A missing or unreadable file
// leaves nothing open, which is no failure: the views then draw placeholders.
void OpenModuleResourceFile();
void CloseModuleResourceFile();
// The Toolbox's number of the open resource file, 0 when none is open.
int GetModuleResourceFile();

// Non-zero when the module opened at load and that open failed: every entry point answers it.
std::int32_t GetModuleLoadFailure();
void SetModuleLoadFailure(std::int32_t status);
