#include "host/safe_output.h"

#include "host/host_error.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The mode of an output that does not exist yet.
constexpr mode_t kNoFile = ~mode_t{0};

std::string Reason() { return std::strerror(errno); }

mode_t NewFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

bool SameLexicalPath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    const auto canonicalA = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const auto canonicalB = std::filesystem::weakly_canonical(b, error);
    return !error && canonicalA == canonicalB;
}

// The temporary files that exist and are not yet renamed. Never destroyed: a signal may end the
// program while static objects are being destroyed.
struct Unfinished {
    std::mutex lock;
    std::vector<std::string> paths;
};

Unfinished& UnfinishedOutputs()
{
    static auto* unfinished = new Unfinished;
    return *unfinished;
}

void Forget(const std::filesystem::path& temporary)
{
    auto& paths = UnfinishedOutputs().paths;
    paths.erase(std::find(paths.begin(), paths.end(), temporary.string()));
}

}  // namespace

void RemoveUnfinishedOutputs()
{
    Unfinished& unfinished = UnfinishedOutputs();
    // Held until the program ends.
    unfinished.lock.lock();
    for (const auto& path : unfinished.paths)
        unlink(path.c_str());
}

bool SafeOutput::CheckOutput(const std::filesystem::path& output, bool overwrite,
                             const std::vector<std::filesystem::path>& inputs, std::vector<FileIdentity>* identities,
                             mode_t* existingMode)
{
    const std::string name = output.string();
    if (name == "-")
        throw UsageError("- as an output: writing to standard output is not supported; name a file (./- for a "
                         "file called -)");
    std::vector<FileIdentity> inputIdentities;
    for (const auto& input : inputs) {
        struct stat inputStatus{};
        if (stat(input.c_str(), &inputStatus) == 0)
            inputIdentities.push_back({inputStatus.st_dev, inputStatus.st_ino});
        if (SameLexicalPath(input, output))
            throw UsageError(name + ": the output is the input file; choose another output");
    }

    struct stat outputStatus{};
    bool inPlace = false;
    if (stat(output.c_str(), &outputStatus) == 0) {
        for (const auto& input : inputIdentities)
            if (input.device == outputStatus.st_dev && input.inode == outputStatus.st_ino)
                throw UsageError(name + ": the output is the input file (a link to it); choose another output");
        if (S_ISDIR(outputStatus.st_mode))
            throw UsageError(name + " is a folder");
        inPlace = !S_ISREG(outputStatus.st_mode);
        if (S_ISBLK(outputStatus.st_mode) && !overwrite)
            throw UsageError(name + " is a block device; use --force to write over its data");
        if (!inPlace && !overwrite)
            throw UsageError(name + " exists; use --force to replace it");
        if (existingMode)
            *existingMode = outputStatus.st_mode & 07777;
    } else if (lstat(output.c_str(), &outputStatus) == 0 && !overwrite) {
        throw UsageError(name + " exists (a broken link); use --force to replace it");
    }
    if (identities)
        *identities = std::move(inputIdentities);
    return inPlace;
}

void SafeOutput::Check(const std::filesystem::path& output, bool overwrite,
                       const std::vector<std::filesystem::path>& inputs)
{
    CheckOutput(output, overwrite, inputs, nullptr, nullptr);
}

SafeOutput::SafeOutput(std::filesystem::path path, bool overwriteAllowed, const std::vector<std::filesystem::path>& inputs)
    : output(std::move(path)), overwrite(overwriteAllowed)
{
    const std::string name = output.string();
    mode_t existingMode = kNoFile;
    inPlace = CheckOutput(output, overwrite, inputs, &inputIdentities, &existingMode);
    if (inPlace) {
        // A pipe blocks here until someone reads it.
        descriptor = open(output.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            throw Failure("cannot write " + name + ": " + Reason());
        return;
    }

    // Beside the output, so the final rename stays on one file system.
    const auto folder = output.has_parent_path() ? output.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + output.filename().string() + ".XXXXXX.tmp")).string();
    {
        // Made and registered as one step: a signal finds it as soon as it exists.
        const std::lock_guard hold(UnfinishedOutputs().lock);
        descriptor = mkostemps(pattern.data(), 4, O_CLOEXEC);
        if (descriptor < 0)
            throw Failure("cannot write " + name + ": " + Reason());
        UnfinishedOutputs().paths.push_back(pattern);
    }
    temporary = pattern;
    fchmod(descriptor, existingMode != kNoFile ? existingMode : NewFileMode());
}

SafeOutput::~SafeOutput()
{
    if (!committed)
        Discard();
}

void SafeOutput::Discard()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty()) {
        const std::lock_guard hold(UnfinishedOutputs().lock);
        unlink(temporary.c_str());
        Forget(temporary);
    }
}

void SafeOutput::Write(const void* bytes, std::size_t size)
{
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw Failure("cannot write " + output.string() + ": " + Reason());
        next += written;
        size -= static_cast<std::size_t>(written);
    }
}

void SafeOutput::Commit()
{
    const std::string name = output.string();
    if (inPlace) {
        const int closing = descriptor;
        descriptor = -1;
        if (::close(closing) != 0)
            throw Failure("cannot write " + name + ": " + Reason());
        committed = true;
        return;
    }
    if (fsync(descriptor) != 0 || ::close(descriptor) != 0) {
        descriptor = -1;
        throw Failure("cannot write " + name + ": " + Reason());
    }
    descriptor = -1;

    // The output may have changed while we wrote: check the inputs again.
    struct stat outputStatus{};
    if (stat(output.c_str(), &outputStatus) == 0)
        for (const auto& input : inputIdentities)
            if (input.device == outputStatus.st_dev && input.inode == outputStatus.st_ino)
                throw Failure(name + " has become a link to the input; left untouched");

    const std::lock_guard hold(UnfinishedOutputs().lock);
    if (overwrite) {
        if (rename(temporary.c_str(), output.c_str()) != 0)
            throw Failure("cannot write " + name + ": " + Reason());
    } else if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            throw Failure(name + " appeared while writing; left untouched");
        // A file system without RENAME_NOREPLACE: link() refuses an existing name just as well.
        if (errno != EINVAL && errno != ENOSYS)
            throw Failure("cannot write " + name + ": " + Reason());
        if (link(temporary.c_str(), output.c_str()) != 0)
            throw Failure(errno == EEXIST ? name + " appeared while writing; left untouched"
                                          : "cannot write " + name + ": " + Reason());
        unlink(temporary.c_str());
    }
    Forget(temporary);
    committed = true;
}

int OpenUnnamedTemporaryFile(const std::filesystem::path& folder)
{
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return unnamed;
    // A file system without unnamed files: named for a moment, under the lock that
    // RemoveUnfinishedOutputs holds until the program ends, so that no signal ends it in between.
    std::string pattern = (folder / ".orma-input.XXXXXX").string();
    const std::lock_guard hold(UnfinishedOutputs().lock);
    const int named = mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0)
        unlink(pattern.c_str());
    return named;
}
