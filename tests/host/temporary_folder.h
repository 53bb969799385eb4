/*
 * Creates a unique directory under the system temporary directory at construction and deletes it
 * recursively on destruction. If `mkdtemp` fails, the constructor calls `std::abort`, and errors
 * on removal are ignored. The other members build paths inside the folder, list its entries
 * sorted, and write or read whole files as raw bytes. Copying is deleted, so only one object owns
 * and removes a given folder.
 */
#pragma once

// A fresh folder per test, removed with everything in it afterwards.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orma-host-XXXXXX").string();
        // `mkdtemp` replaces the trailing `XXXXXX` in place, so it needs the string's own writable
        // buffer.
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // The `error_code` overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    const std::filesystem::path& Path() const { return path; }

    // The names of everything in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void WriteText(const std::string& name, const std::string& text) const
    {
        // The temporary stream is flushed and closed at the end of this statement.
        std::ofstream(path / name, std::ios::binary) << text;
    }

    std::string ReadText(const std::string& name) const
    {
        std::string text;
        // A file that cannot be opened yields an empty string, the same as an empty file.
        if (FILE* file = std::fopen((path / name).c_str(), "rb")) {
            char chunk[4096];
            // Reads 4096-byte chunks until `fread` returns 0.
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
                text.append(chunk, got);
            std::fclose(file);
        }
        return text;
    }

private:
    std::filesystem::path path;
};
