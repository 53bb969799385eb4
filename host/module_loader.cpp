/*
 * Finds module files by searching the program's own folder, the build's module folder and the
 * folders listed in ORMA_MODULE_PATH, in that order. FindAll lists the ".dpm" regular files folder
 * by folder. Resolve and ShortNames both work from that list, so the first folder holding a stem
 * decides which file Resolve returns.
 */
#include "host/module_loader.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

namespace {

constexpr const char* kModuleSuffix = ".dpm";

std::filesystem::path ProgramFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the result is an empty path, and StandardFolders then leaves it
    // out.
    return error ? std::filesystem::path() : program.parent_path();
}

std::vector<std::filesystem::path> StandardFolders()
{
    std::vector<std::filesystem::path> folders;
    if (auto own = ProgramFolder(); !own.empty())
        folders.push_back(own);
    folders.emplace_back(ORMA_BUILD_MODULE_DIR);
    if (const char* list = std::getenv("ORMA_MODULE_PATH")) {
        std::string_view rest = list;
        // Splits on ':' and drops empty pieces. For example, "a::b:" gives a and b.
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto folder = rest.substr(0, colon);
            if (!folder.empty())
                folders.emplace_back(folder);
            // Once no colon is left, the piece just taken was the last, so rest is emptied to end
            // the loop.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return folders;
}

bool IsModuleFile(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    // The error_code overload means an entry whose status cannot be read counts as not a module,
    // instead of throwing.
    return entry.path().extension() == kModuleSuffix && entry.is_regular_file(error);
}

}  // namespace

std::string ToLower(std::string text)
{
    // Only ASCII A–Z change, so other bytes, UTF-8 included, pass through unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

ModuleLoader::ModuleLoader() : folders(StandardFolders()) {}

ModuleLoader::ModuleLoader(std::vector<std::filesystem::path> searchFolders) : folders(std::move(searchFolders)) {}

std::vector<std::filesystem::path> ModuleLoader::FindAll() const
{
    std::vector<std::filesystem::path> found;
    std::set<std::filesystem::path> seenFolders;
    for (const auto& folder : folders) {
        std::error_code error;
        const auto canonical = std::filesystem::weakly_canonical(folder, error);
        // Skips folders that cannot be made canonical, and folders already listed under another
        // spelling, so the same file is never listed twice.
        if (error || !seenFolders.insert(canonical).second)
            continue;
        std::vector<std::filesystem::path> here;
        // Stops at the first error and keeps what was found so far.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (IsModuleFile(*it))
                here.push_back(it->path());
        // Sorts within one folder only, so the folder search order stays in force.
        std::sort(here.begin(), here.end());
        found.insert(found.end(), here.begin(), here.end());
    }
    return found;
}

std::optional<std::filesystem::path> ModuleLoader::Resolve(const std::string& name) const
{
    // A name with '/' or the ".dpm" suffix is taken as a path relative to the working directory
    // and is not searched for.
    if (name.find('/') != std::string::npos || std::filesystem::path(name).extension() == kModuleSuffix) {
        std::error_code error;
        if (std::filesystem::is_regular_file(name, error))
            return std::filesystem::path(name);
        return std::nullopt;
    }
    const std::string wanted = ToLower(name);
    for (const auto& path : FindAll())
        if (ToLower(path.stem().string()) == wanted)
            return path;
    return std::nullopt;
}

std::vector<std::string> ModuleLoader::ShortNames() const
{
    // The set removes stems found in several folders. It compares case-sensitively, so "Laryne"
    // and "laryne" would both be listed.
    std::set<std::string> names;
    for (const auto& path : FindAll())
        names.insert(path.stem().string());
    return {names.begin(), names.end()};
}
