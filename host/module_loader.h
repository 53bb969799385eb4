#pragma once

// Finds modules: a plug-in is named by its module file's stem ("laryne" for laryne.dpm) or by a
// path. The folders searched, in order: the program's own folder, the build's module folder, then
// each folder of ORMA_MODULE_PATH (separated by ':'). The first module of a name wins.
//
// Threads: user-interface thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ModuleLoader {
public:
    // The standard search folders for the running program.
    ModuleLoader();
    // Exactly these folders (tests).
    explicit ModuleLoader(std::vector<std::filesystem::path> searchFolders);

    const std::vector<std::filesystem::path>& Folders() const { return folders; }

    // Every ".dpm" file in the folders, in search order, each folder sorted by name.
    std::vector<std::filesystem::path> FindAll() const;

    // A short name's module, or the file a name with a '/' or the ".dpm" suffix points at; nothing
    // when there is none. Short names compare case-insensitively.
    std::optional<std::filesystem::path> Resolve(const std::string& name) const;

    // The short names that Resolve accepts, sorted, each once.
    std::vector<std::string> ShortNames() const;

private:
    std::vector<std::filesystem::path> folders;
};

// Lower-case ASCII, for names the user types.
std::string ToLower(std::string text);
