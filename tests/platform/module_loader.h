#pragma once

// Loads a built module for a test and hands out its routines, as a host would: through the C
// entry points of plugin_abi.h only.

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/library/plugin_abi.h"

class LoadedModule {
public:
    // name: the file in directory, by default the test modules' folder ("test_module.dpm").
    explicit LoadedModule(const std::string& name, const char* directory = ORMA_TEST_MODULE_DIR)
    {
        path = std::string(directory) + "/" + name;
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
        open = Symbol<std::int32_t (*)(std::int32_t)>("WinPlugInOpen");
        close = Symbol<std::int32_t (*)()>("WinPlugInClose");
        routineDescriptor = Symbol<std::int32_t (*)(std::int32_t, OrmaRoutine*)>("_PI_GetRoutineDescriptor");
    }
    ~LoadedModule()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The exported symbol, or null.
    template <typename Function>
    Function Symbol(const char* name) const
    {
        return reinterpret_cast<Function>(dlsym(handle, name));
    }

    // The routine of a selector; throws when the module does not hand one out.
    template <typename Routine>
    Routine Get(OrmaSelector selector) const
    {
        OrmaRoutine routine = nullptr;
        const std::int32_t status = routineDescriptor(selector, &routine);
        if (status != 0 || routine == nullptr)
            throw std::runtime_error("selector " + std::to_string(selector) + " answered " + std::to_string(status));
        return reinterpret_cast<Routine>(routine);
    }

    std::int32_t (*open)(std::int32_t) = nullptr;
    std::int32_t (*close)() = nullptr;
    std::int32_t (*routineDescriptor)(std::int32_t, OrmaRoutine*) = nullptr;
    std::string path;

private:
    void* handle = nullptr;
};

// A length-prefixed text as a string.
inline std::string FromLengthPrefixed(const unsigned char* text)
{
    return std::string(reinterpret_cast<const char*>(text) + 1, text[0]);
}
