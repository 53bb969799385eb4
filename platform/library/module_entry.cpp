// The module's start-up, close and exported entry points.
//
// Load: the loader runs LoadModule. When the host exports "SetPlugInOpenAndCloseProcs", the
// module hands it the open and close procedures and waits to be opened. Otherwise it opens at
// once; a module cannot refuse dlopen from a constructor, so when that open fails every entry
// point answers the failure instead.
//
// Opens and closes are counted; only the first open and the last close act. The first open
// opens the resource file (path + ".rsr"; a missing file is no failure) and makes the group
// (NewPlugIn). A failed open leaves nothing open and is not counted, so a later open tries
// again. The last close deletes every instance, the group and closes the resource file.
//
// This file is compiled into each module directly (not through an archive), because the module
// link hides every symbol that comes from an archive.

#include <dlfcn.h>

#include <cstdint>

#include "platform/library/dae_error.h"
#include "platform/library/dispatch.h"
#include "platform/library/effect_group.h"
#include "platform/library/module_state.h"
#include "platform/library/plugin_abi.h"

#define ORMA_EXPORT __attribute__((visibility("default")))

// The plug-in's group factory (toolkit/host/group_scaffolding.h): null when there is no memory.
extern "C" CEffectGroup* CreatePlugInGroup();

namespace {

constinit std::int32_t g_openCount = 0;
constinit bool g_hostTookProcedures = false;
constinit bool g_staticObjectsDestroyed = false;

// At process exit the C++ static objects of every module are destroyed before the unload
// functions run; at dlclose they are destroyed after. This object tells the two apart, so that
// an unload at exit touches nothing already destroyed.
struct StaticObjectsSentinel {
    ~StaticObjectsSentinel() { g_staticObjectsDestroyed = true; }
} g_sentinel;

std::int32_t OpenProcedure()
{
    if (g_openCount > 0) {
        ++g_openCount;
        return 0;
    }
    OpenModuleResourceFile();
    const std::int32_t status = NewPlugIn(0);
    if (status != 0) {
        ClosePlugInGroup();
        CloseModuleResourceFile();
        return status;
    }
    g_openCount = 1;
    return 0;
}

std::int32_t CloseProcedure()
{
    if (g_openCount == 0)
        return 0;
    if (--g_openCount == 0) {
        ClosePlugInGroup();
        CloseModuleResourceFile();
    }
    return 0;
}

__attribute__((constructor)) void LoadModule()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoadModule), &info) != 0)
        SetModulePath(info.dli_fname);
    if (void* symbol = dlsym(RTLD_DEFAULT, "SetPlugInOpenAndCloseProcs"); symbol != nullptr) {
        g_hostTookProcedures = true;
        reinterpret_cast<OrmaSetOpenAndCloseProcedures>(symbol)(&OpenProcedure, &CloseProcedure);
        return;
    }
    if (const std::int32_t status = OpenProcedure(); status != 0)
        SetModuleLoadFailure(status);
}

__attribute__((destructor)) void UnloadModule()
{
    if (g_staticObjectsDestroyed)
        return;
    if (!g_hostTookProcedures)
        CloseProcedure();
    // The module's code goes away with this call: whatever the host left open cannot be used
    // any more, so it is closed rather than leaked.
    if (GetPlugInGroup() != nullptr || g_openCount > 0) {
        ClosePlugInGroup();
        CloseModuleResourceFile();
        g_openCount = 0;
    }
}

} // namespace

extern "C" {

ORMA_EXPORT std::int32_t NewPlugIn(std::int32_t)
{
    if (const std::int32_t failure = GetModuleLoadFailure(); failure != 0)
        return failure;
    // The module keeps a single group.
    if (GetPlugInGroup() != nullptr)
        return 0;
    std::int32_t status = 0;
    try {
        CEffectGroup* group = CreatePlugInGroup();
        if (group == nullptr)
            return ORMA_STATUS_NO_GROUP;
        SetPlugInGroup(group);
        group->Initialize();
        return 0;
    } catch (const CDAEError& error) {
        status = StatusOf(error);
    } catch (...) {
        status = ORMA_STATUS_EXCEPTION;
    }
    // A group whose set-up failed is not kept half made.
    ClosePlugInGroup();
    return status;
}

ORMA_EXPORT std::int32_t WinPlugInOpen(std::int32_t code)
{
    if (code != ORMA_OPEN_CODE)
        return ORMA_STATUS_WRONG_OPEN_CODE;
    if (const std::int32_t failure = GetModuleLoadFailure(); failure != 0)
        return failure;
    return OpenProcedure();
}

ORMA_EXPORT std::int32_t WinPlugInClose(void)
{
    if (const std::int32_t failure = GetModuleLoadFailure(); failure != 0)
        return failure;
    return CloseProcedure();
}

ORMA_EXPORT std::int32_t _PI_GetRoutineDescriptor(std::int32_t selector, OrmaRoutine* routine)
{
    if (routine == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    *routine = nullptr;
    if (const std::int32_t failure = GetModuleLoadFailure(); failure != 0)
        return failure;
    *routine = LookUpRoutine(selector);
    return *routine != nullptr ? 0 : ORMA_STATUS_UNKNOWN_SELECTOR;
}

} // extern "C"
