#pragma once

// Writing an output file so that nothing is ever lost: the data goes to a temporary file beside the
// output, which replaces the output only once complete (Commit). An existing output is replaced
// only when overwriting is allowed, and never when it is one of the inputs, by path or by link.
// Without a Commit the temporary file is removed and the output stays as it was.
//
// An output that exists and is no regular file (the null device, a named pipe, a terminal) is
// written in place, never replaced or removed: a temporary file and a rename would put a regular
// file where the device was. Writing into a character device or a pipe needs no overwriting; a
// block device holds data like a file and does. "-" is refused: it would make a file of that name
// while an input "-" means standard input.
//
// A temporary file is registered from the moment it exists until it is renamed or removed, so that
// RemoveUnfinishedOutputs (from a thread that takes the program's stop signals) finds every one.
//
// Threads: user-interface thread (or whichever thread renders; one object per thread).

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class SafeOutput {
public:
    // Refuses (bad usage) an output that exists without `overwrite`, a folder, "-", and an output
    // that is one of `inputs`; a temporary file that cannot be made is a failure.
    SafeOutput(std::filesystem::path output, bool overwrite, const std::vector<std::filesystem::path>& inputs = {});
    // The same refusals without touching anything, so that a batch can be checked before it starts.
    static void Check(const std::filesystem::path& output, bool overwrite,
                      const std::vector<std::filesystem::path>& inputs = {});
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::filesystem::path& Path() const { return output; }
    // Empty when the output is written in place.
    const std::filesystem::path& TemporaryPath() const { return temporary; }
    bool InPlace() const { return inPlace; }
    // Open for writing, positioned at the start; stays owned by this object.
    int Descriptor() const { return descriptor; }

    // Flushes the temporary file to disk and moves it over the output (in place: closes it).
    void Commit();

    // Writes all of `bytes` to the descriptor (a failure names the output).
    void Write(const void* bytes, std::size_t size);

private:
    struct FileIdentity {
        dev_t device;
        ino_t inode;
    };
    void Discard();
    // The checks of Check; answers whether the output is to be written in place.
    static bool CheckOutput(const std::filesystem::path& output, bool overwrite,
                            const std::vector<std::filesystem::path>& inputs, std::vector<FileIdentity>* identities,
                            mode_t* existingMode);

    std::filesystem::path output;
    std::filesystem::path temporary;
    bool overwrite = false;
    int descriptor = -1;
    bool committed = false;
    bool inPlace = false;
    std::vector<FileIdentity> inputIdentities;
};

// Removes every temporary file not yet committed, for a program about to end at once (on a signal).
// Any thread; afterwards no temporary file is made, renamed or removed again.
void RemoveUnfinishedOutputs();

// A temporary file in `folder` without a name, so that nothing is left of it however the program
// ends (an input that must be read as a file, copied from a pipe); -1 with errno when none can be
// made.
int OpenUnnamedTemporaryFile(const std::filesystem::path& folder);
