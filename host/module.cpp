/*
 * Loads a module's shared object and wraps its routine table. Load holds loadLock across dlopen,
 * so open and close procedures handed over during the module's initialisation belong to this
 * module. It then opens the module, copies every routine the descriptor function offers into the
 * routines array, and checks the ABI version. Finally it reads the manufacturer code and the
 * effect types. Find and Require index that array by selector, and Check turns a non-OK status
 * into a HostError worded through StatusText. The destructor closes the module before unloading
 * it.
 */
#include "host/module.h"

#include "host/host_error.h"
#include "host/module_file.h"

#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

// A module hands its open and close procedures to the host while its dlopen is in progress; the
// loader holds this lock across dlopen, so the procedures belong to the module being loaded.
std::mutex loadLock;
// Written by SetPlugInOpenAndCloseProcs and read by Load while it holds loadLock.
OrmaOpenProcedure handedOpen = nullptr;
OrmaCloseProcedure handedClose = nullptr;

template <class Entry>
Entry FindEntry(void* handle, const char* name)
{
    // An absent symbol gives null, which Load tests for.
    return reinterpret_cast<Entry>(dlsym(handle, name));
}

}  // namespace

// Exported by name with C linkage and default visibility, so the shared object can find it while
// it is being loaded.
extern "C" __attribute__((visibility("default"))) void SetPlugInOpenAndCloseProcs(OrmaOpenProcedure open,
                                                                                   OrmaCloseProcedure close)
{
    handedOpen = open;
    handedClose = close;
}

bool ReadsFirstInputOnly(const EffectType& type)
{
    // Packs four characters most significant first, as ParseFourChar does: "abcd" gives
    // 0x61626364.
    constexpr auto code = [](const char (&text)[5]) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
    };
    // Manufacturer and product of the plug-ins whose engines read the first input channel only.
    static constexpr std::pair<std::uint32_t, std::uint32_t> kFirstInputOnly[] = {
        {code("Vltr"), code("ROva")},  // BIV
        {code("Vltr"), code("VSrv")},  // SORVA
    };
    // Only two-input types can match, and a match needs both manufacturer and product equal.
    return type.inputChannels == 2 && std::ranges::find(kFirstInputOnly, std::pair{type.manufacturer, type.product}) !=
                                          std::end(kFirstInputOnly);
}

std::string FromLengthPrefixed(const unsigned char* text)
{
    // The first byte is the count, so at most 255 characters follow; a zeroed buffer gives an
    // empty string.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string StatusText(std::int32_t status)
{
    const char* meaning = nullptr;
    switch (status) {
    case ORMA_STATUS_WRONG_OPEN_CODE: meaning = "wrong open code"; break;
    case ORMA_STATUS_NO_GROUP: meaning = "no plug-in group"; break;
    case ORMA_STATUS_WRONG_MANUFACTURER: meaning = "wrong manufacturer"; break;
    case ORMA_STATUS_UNKNOWN_EFFECT_TYPE: meaning = "unknown effect type"; break;
    case ORMA_STATUS_EXCEPTION: meaning = "exception in the plug-in"; break;
    case ORMA_STATUS_UNKNOWN_SELECTOR: meaning = "routine not offered"; break;
    case ORMA_STATUS_BAD_ARGUMENT: meaning = "bad argument"; break;
    default: break;
    }
    // Known codes get their meaning appended; any other code prints as the bare number.
    return meaning ? std::to_string(status) + " (" + meaning + ")" : std::to_string(status);
}

std::shared_ptr<Module> Module::Load(const std::filesystem::path& path)
{
    // Built with new because the constructor is private, which make_shared cannot reach.
    std::shared_ptr<Module> module(new Module());
    // dlopen searches the library path for a name without a slash; an absolute path loads this file.
    module->path = std::filesystem::absolute(path);
    // Messages name the path as given, not the absolute one.
    const std::string name = path.string();
    // Problems found in the file itself are reported before dlopen runs any of its code.
    if (const auto problem = ModuleFileProblem(module->path))
        throw Failure("cannot load module " + name + ": " + *problem);
    {
        std::lock_guard<std::mutex> lock(loadLock);
        // Cleared so procedures left from an earlier load are not taken for this module's.
        handedOpen = nullptr;
        handedClose = nullptr;
        // RTLD_NOW resolves every symbol at once, so an unresolved one fails here. RTLD_LOCAL
        // keeps this module's symbols from resolving references in later loads, so several modules
        // can export the same entry names.
        module->handle = dlopen(module->path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module->handle) {
            const char* reason = dlerror();
            throw Failure("cannot load module " + name + ": " + (reason ? reason : "unknown reason"));
        }
        const auto getRoutine = FindEntry<decltype(&_PI_GetRoutineDescriptor)>(module->handle, "_PI_GetRoutineDescriptor");
        const auto winOpen = FindEntry<decltype(&WinPlugInOpen)>(module->handle, "WinPlugInOpen");
        const auto winClose = FindEntry<decltype(&WinPlugInClose)>(module->handle, "WinPlugInClose");
        if (!getRoutine || !winOpen || !winClose) {
            dlclose(module->handle);
            // Reset so the destructor, which skips a null handle, does not close or unload the
            // library again when the throw destroys module.
            module->handle = nullptr;
            throw Failure(name + " is not an ORMA module (its entry points are missing)");
        }
        // A module that found our SetPlugInOpenAndCloseProcs waits for us to open it; one that did
        // not has opened itself, and the open below only adds to its count.
        const std::int32_t status = handedOpen ? handedOpen() : winOpen(ORMA_OPEN_CODE);
        if (status != 0) {
            dlclose(module->handle);
            module->handle = nullptr;
            throw Failure("module " + name + " failed to open: status " + StatusText(status));
        }
        // The close procedure is taken from the same source as the open that was used.
        module->close = handedClose ? handedClose : winClose;

        // Every selector up to ORMA_SEL_EDITOR_RESERVED_LAST is probed; one the module refuses
        // stays null, so Find returns null and Require throws.
        for (int selector = 0; selector <= ORMA_SEL_EDITOR_RESERVED_LAST; ++selector) {
            OrmaRoutine routine = nullptr;
            if (getRoutine(selector, &routine) == ORMA_STATUS_OK)
                module->routines[static_cast<std::size_t>(selector)] = routine;
        }
    }

    // The lock is released by now. A throw from here destroys the module, whose destructor closes
    // and unloads it because the handle is set.
    std::int32_t version = 0;
    module->Check(module->Require<OrmaGetAbiVersionRoutine>(ORMA_SEL_GET_ABI_VERSION)(&version), "ABI version");
    if (version != ORMA_ABI_VERSION)
        throw Failure("module " + name + " speaks ABI version " + std::to_string(version) + ", this host " +
                      std::to_string(ORMA_ABI_VERSION));
    module->Check(module->Require<OrmaGetManufacturerCodeRoutine>(ORMA_SEL_GET_MANUFACTURER_CODE)(&module->manufacturer),
                  "manufacturer code");
    module->ReadEffectTypes();
    return module;
}

Module::~Module()
{
    // A load that failed before the open leaves a null handle and nothing to close.
    if (!handle)
        return;
    // Closed before dlclose, since close points into the library being unloaded.
    close();
    dlclose(handle);
}

void Module::RequireRoutine(OrmaSelector selector) const
{
    if (!routines[static_cast<std::size_t>(selector)])
        throw Failure("module " + path.string() + " does not offer routine " + std::to_string(selector));
}

void Module::Check(std::int32_t status, const std::string& what) const
{
    if (status != ORMA_STATUS_OK)
        throw Failure(what + ": module " + ShortName() + " answered " + StatusText(status));
}

std::string Module::GroupName(OrmaSelector selector, int maxLength) const
{
    // Zeroed so a routine that writes nothing reads as an empty name.
    unsigned char name[ORMA_NAME_BUFFER_SIZE] = {};
    Check(Require<OrmaGetGroupNameRoutine>(selector)(maxLength, name), "group name");
    return FromLengthPrefixed(name);
}

std::string Module::PluginName(int maxLength) const { return GroupName(ORMA_SEL_GET_PLUGIN_NAME, maxLength); }

std::string Module::ManufacturerName(int maxLength) const
{
    return GroupName(ORMA_SEL_GET_MANUFACTURER_NAME, maxLength);
}

int Module::Version() const
{
    std::int32_t version = 0;
    Check(Require<OrmaGetVersionRoutine>(ORMA_SEL_GET_VERSION)(&version), "version");
    return version;
}

void Module::ReadEffectTypes()
{
    std::int32_t count = 0;
    Check(Require<OrmaCountRoutine>(ORMA_SEL_COUNT_EFFECT_TYPES)(&count), "effect type count");
    const auto info = Require<OrmaGetEffectTypeInfoRoutine>(ORMA_SEL_GET_EFFECT_TYPE_INFO);
    const auto typeName = Require<OrmaGetEffectTypeNameRoutine>(ORMA_SEL_GET_EFFECT_TYPE_NAME);
    for (std::int32_t i = 0; i < count; ++i) {
        OrmaEffectTypeInfo record{};
        record.structSize = sizeof record;
        Check(info(i, &record), "effect type " + std::to_string(i));
        EffectType type;
        type.index = i;
        type.manufacturer = record.manufacturer;
        type.product = record.product;
        type.code = record.type;
        type.kind = record.kind;
        type.inputChannels = record.inputChannels;
        type.outputChannels = record.outputChannels;
        type.pageTableName = FromLengthPrefixed(record.pageTableName);
        unsigned char name[ORMA_NAME_BUFFER_SIZE] = {};
        // Asked twice per type: with 255 for the longest variant and with 4 for the short name,
        // reusing the buffer.
        Check(typeName(i, 255, name), "effect type name");
        type.name = FromLengthPrefixed(name);
        Check(typeName(i, 4, name), "effect type name");
        type.shortName = FromLengthPrefixed(name);
        effectTypes.push_back(std::move(type));
    }
}

std::string Module::PageTable() const
{
    const auto pageTable = Require<OrmaGetPageTableRoutine>(ORMA_SEL_GET_PAGE_TABLE);
    std::int32_t length = 0;
    // The first call passes no buffer and asks only for the length.
    Check(pageTable(nullptr, 0, &length), "page table");
    if (length <= 0)
        return {};
    // One extra byte leaves room for a terminator.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    Check(pageTable(text.data(), length + 1, &length), "page table");
    // The second reported length may differ from the first; the text is cut to the smaller of it
    // and the buffer less its terminator byte.
    text.resize(std::min(static_cast<std::size_t>(length), text.size() - 1));
    return text;
}

std::uint32_t Module::Ticks() const
{
    std::uint32_t ticks = 0;
    Check(Require<OrmaGetTickCountRoutine>(ORMA_SEL_GET_TICK_COUNT)(&ticks), "tick count");
    return ticks;
}

void Module::AdvanceTicks(std::uint32_t ticks) const
{
    Check(Require<OrmaTicksRoutine>(ORMA_SEL_ADVANCE_TICKS)(ticks), "advance ticks");
}
