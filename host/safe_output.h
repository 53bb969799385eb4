#pragma once

// Writing an output file so that nothing is ever lost: the data goes to a temporary file beside the
// output, which replaces the output only once complete (Commit). An existing output is replaced
// only when overwriting is allowed, and never when it is one of the inputs, by path or by link.
// Without a Commit the temporary file is removed and the output stays as it was.
//
// Threads: user-interface thread (or whichever thread renders; one object per thread).

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class SafeOutput {
public:
    // Refuses (bad usage) an output that exists without `overwrite`, a folder, and an output that
    // is one of `inputs`; a temporary file that cannot be made is a failure.
    SafeOutput(std::filesystem::path output, bool overwrite, const std::vector<std::filesystem::path>& inputs = {});
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::filesystem::path& Path() const { return output; }
    const std::filesystem::path& TemporaryPath() const { return temporary; }
    // Open for writing, positioned at the start; stays owned by this object.
    int Descriptor() const { return descriptor; }

    // Flushes the temporary file to disk and moves it over the output.
    void Commit();

    // Writes all of `bytes` to the descriptor (a failure names the output).
    void Write(const void* bytes, std::size_t size);

private:
    struct FileIdentity {
        dev_t device;
        ino_t inode;
    };
    void Discard();

    std::filesystem::path output;
    std::filesystem::path temporary;
    bool overwrite = false;
    int descriptor = -1;
    bool committed = false;
    std::vector<FileIdentity> inputIdentities;
};
