/*
 * Keeps the module-wide state behind plain getters and setters: the group, a doubly linked list of
 * live instances headed by g_firstInstance, the load-failure status, the module path and the
 * Toolbox number of the open resource file. RegisterInstance pushes onto the head, and
 * DeleteInstance unlinks from any position. ClosePlugInGroup empties the list before deleting the
 * group. OpenModuleResourceFile builds its file name from the stored path, so SetModulePath must
 * run first.
 */
#include "platform/library/module_state.h"

#include "platform/library/effect_group.h"
#include "platform/library/effect_process.h"
#include "platform/toolbox/resources.h"

#include <cstring>

namespace {
constinit CEffectGroup* g_group = nullptr;
constinit OrmaInstance* g_firstInstance = nullptr;
constinit std::int32_t g_loadFailure = 0;
// A path that does not fit is not cut (that would name another file): it is left empty.
constinit char g_modulePath[4096] = {};
constexpr char kResourceSuffix[] = ".rsr";
constinit int g_resourceFile = 0;
} // namespace

CEffectGroup* GetPlugInGroup()
{
    return g_group;
}

void SetPlugInGroup(CEffectGroup* group)
{
    g_group = group;
}

void RegisterInstance(OrmaInstance* instance)
{
    instance->previous = nullptr;
    instance->next = g_firstInstance;
    if (g_firstInstance != nullptr)
        g_firstInstance->previous = instance;
    g_firstInstance = instance;
}

OrmaInstance* FirstInstance()
{
    return g_firstInstance;
}

void DeleteInstance(OrmaInstance* instance)
{
    if (instance->previous != nullptr)
        instance->previous->next = instance->next;
    else
        g_firstInstance = instance->next;
    if (instance->next != nullptr)
        instance->next->previous = instance->previous;
    delete instance->process;
    delete instance;
}

void ClosePlugInGroup()
{
    // Instances cannot outlive the types they were made from.
    while (g_firstInstance != nullptr)
        DeleteInstance(g_firstInstance);
    delete g_group;
    g_group = nullptr;
}

const char* GetModulePath()
{
    return g_modulePath;
}

void SetModulePath(const char* path)
{
    const std::size_t length = path != nullptr ? std::strlen(path) : 0;
    // sizeof kResourceSuffix is 5 (four characters and the NUL), so a path of up to 4091
    // characters is kept: 4091 + 5 = 4096 leaves room for the suffix and its NUL.
    if (length + sizeof kResourceSuffix > sizeof g_modulePath)
        g_modulePath[0] = '\0';
    else
        std::memcpy(g_modulePath, path, length + 1);
}

void OpenModuleResourceFile()
{
    if (g_resourceFile != 0 || g_modulePath[0] == '\0')
        return;
    char resourcePath[sizeof g_modulePath];
    std::strcpy(resourcePath, g_modulePath);
    std::strcat(resourcePath, kResourceSuffix);
    const int file = TbOpenResourceFile(resourcePath);
    // A non-positive answer counts as no file, so 0 stays the only "none" value.
    g_resourceFile = file > 0 ? file : 0;
}

void CloseModuleResourceFile()
{
    if (g_resourceFile != 0)
        TbCloseResourceFile(g_resourceFile);
    g_resourceFile = 0;
}

int GetModuleResourceFile()
{
    return g_resourceFile;
}

std::int32_t GetModuleLoadFailure()
{
    return g_loadFailure;
}

void SetModuleLoadFailure(std::int32_t status)
{
    g_loadFailure = status;
}
