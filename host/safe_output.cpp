#include "host/safe_output.h"

#include "host/host_error.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

namespace {

// As the kernel: a chain of more links than this is a loop.
constexpr int kMostLinks = 40;
// What makes a temporary file's name ours: ".NAME" + kOwner + PID + ".XXXXXX" + kEnding.
constexpr std::string_view kOwner = ".orma-";
constexpr std::string_view kEnding = ".tmp";
constexpr std::size_t kRandomLength = 6;

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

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

std::filesystem::path FolderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Where a chain of symbolic links ends: `path` itself when it is no link.
std::filesystem::path EndOfLinks(const std::filesystem::path& path)
{
    std::filesystem::path end = path;
    for (int hops = 0;; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(end, error))
            return end;
        if (hops == kMostLinks)
            throw UsageError(path.string() + ": too many levels of symbolic links");
        const auto next = std::filesystem::read_symlink(end, error);
        if (error)
            throw Failure("cannot read the link " + end.string() + ": " + error.message());
        end = next.is_absolute() ? next : end.parent_path() / next;
    }
}

// The files to remove on a stop, and the length to cut standard output's file back to (-1: none).
// Never destroyed: a signal may end the program while static objects are being destroyed.
struct Unfinished {
    std::mutex lock;
    std::vector<std::string> paths;
    off_t standardOutputLength = -1;
};

Unfinished& UnfinishedFiles()
{
    static auto* unfinished = new Unfinished;
    return *unfinished;
}

// With the lock held.
void Forget(const std::filesystem::path& file)
{
    auto& paths = UnfinishedFiles().paths;
    const auto found = std::find(paths.begin(), paths.end(), file.string());
    if (found != paths.end())
        paths.erase(found);
}

// What standard output is, for an output written into it.
enum class StandardOutputKind { kClosed, kTerminal, kStream, kFile, kDevice };

// The file that standard output was redirected to, opened again for reading and writing; -1 where
// it cannot be (no /proc, no right to read the file).
int ReopenStandardOutput()
{
    const int file = open("/proc/self/fd/1", O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct stat opened{};
    struct stat original{};
    if (file >= 0 && (fstat(file, &opened) != 0 || fstat(STDOUT_FILENO, &original) != 0 ||
                      opened.st_dev != original.st_dev || opened.st_ino != original.st_ino)) {
        ::close(file);
        return -1;
    }
    return file;
}

// A file is written as a file only from its start, empty (">"), and where it can be read as well;
// one that is appended to or already holds data is a stream, as a pipe is.
StandardOutputKind KindOfStandardOutput()
{
    struct stat status{};
    if (fstat(STDOUT_FILENO, &status) != 0)
        return StandardOutputKind::kClosed;
    if (isatty(STDOUT_FILENO) == 1)
        return StandardOutputKind::kTerminal;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return StandardOutputKind::kStream;
    if (!S_ISREG(status.st_mode))
        return StandardOutputKind::kDevice;
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) != 0 || lseek(STDOUT_FILENO, 0, SEEK_CUR) != 0 || status.st_size != 0)
        return StandardOutputKind::kStream;
    const int file = ReopenStandardOutput();
    if (file < 0)
        return StandardOutputKind::kStream;
    ::close(file);
    return StandardOutputKind::kFile;
}

// Standard output's file back at `length`, with the shared offset at `offset`.
void CutStandardOutput(off_t length, off_t offset)
{
    const bool cut = ftruncate(STDOUT_FILENO, length) == 0;
    static_cast<void>(cut);
    lseek(STDOUT_FILENO, offset, SEEK_SET);
}

bool IsRandomCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The process a file name of exactly MakeTemporaryFile's form names.
std::optional<pid_t> OwnerOf(std::string_view name)
{
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(kEnding))
        return std::nullopt;
    name.remove_suffix(kEnding.size());
    if (name.size() < kRandomLength + 1 ||
        !std::all_of(name.end() - kRandomLength, name.end(), IsRandomCharacter))
        return std::nullopt;
    name.remove_suffix(kRandomLength);
    if (!name.ends_with('.'))
        return std::nullopt;
    name.remove_suffix(1);
    std::size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
        ++digits;
    // No process number has more than 9 digits (at most 2^22) or starts with 0.
    if (digits == 0 || digits > 9 || name[name.size() - digits] == '0')
        return std::nullopt;
    pid_t process = 0;
    std::from_chars(name.data() + name.size() - digits, name.data() + name.size(), process);
    name.remove_suffix(digits);
    // "." and at least one character of NAME before the owner.
    if (!name.ends_with(kOwner) || name.size() < kOwner.size() + 2)
        return std::nullopt;
    return process;
}

// Whether the file `name` in `directory` was left by a process that no longer runs: ours by name and
// by user, its process gone, and locked by nobody (a process of another PID namespace sharing the
// folder would still hold its lock).
bool IsLeftover(int directory, const std::string& name, pid_t process)
{
    struct stat status{};
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid())
        return false;
    if (kill(process, 0) == 0 || errno != ESRCH)
        return false;
    const int file = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat opened{};
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool leftover = fstat(file, &opened) == 0 && opened.st_dev == status.st_dev &&
                          opened.st_ino == status.st_ino && fcntl(file, F_OFD_GETLK, &lock) == 0 &&
                          lock.l_type == F_UNLCK;
    ::close(file);
    return leftover;
}

// Each folder once per run: a batch writes many outputs into one.
std::vector<std::string> RemoveLeftoversOnce(const std::filesystem::path& folder)
{
    static std::mutex lock;
    static std::set<std::filesystem::path> swept;
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(folder, error);
    {
        const std::lock_guard hold(lock);
        if (!error && !swept.insert(canonical).second)
            return {};
    }
    return RemoveLeftoverTemporaries(folder);
}

std::string ShownIn(const std::filesystem::path& folder, const std::string& name)
{
    return folder == "." || folder.empty() ? name : (folder / name).string();
}

}  // namespace

void RequestStop() noexcept { stopRequested.store(true); }

const std::atomic<bool>& StopRequest() noexcept { return stopRequested; }

int MakeTemporaryFile(const std::filesystem::path& folder, const std::string& name, std::filesystem::path& path)
{
    const std::string owned = std::string(kOwner) + std::to_string(getpid()) + "." +
                              std::string(kRandomLength, 'X') + std::string(kEnding);
    // The longest file name is NAME_MAX bytes; NAME is cut where a character starts.
    std::size_t length = std::min(name.size(), static_cast<std::size_t>(NAME_MAX) - 1 - owned.size());
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    std::string pattern = (folder / ("." + name.substr(0, length) + owned)).string();

    Unfinished& unfinished = UnfinishedFiles();
    const std::lock_guard hold(unfinished.lock);
    const int descriptor = mkostemps(pattern.data(), static_cast<int>(kEnding.size()), O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // Released when the file closes, also by kill -9: a later run sees whether its owner still has it.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    fcntl(descriptor, F_OFD_SETLK, &lock);
    unfinished.paths.push_back(pattern);
    path = pattern;
    return descriptor;
}

void RemoveTemporaryFile(const std::filesystem::path& path)
{
    const std::lock_guard hold(UnfinishedFiles().lock);
    unlink(path.c_str());
    Forget(path);
}

void RemoveUnfinishedOutputs()
{
    Unfinished& unfinished = UnfinishedFiles();
    // Held until the program ends.
    unfinished.lock.lock();
    for (const auto& path : unfinished.paths)
        unlink(path.c_str());
    if (unfinished.standardOutputLength >= 0) {
        const bool cut = ftruncate(STDOUT_FILENO, unfinished.standardOutputLength) == 0;
        static_cast<void>(cut);
    }
}

std::vector<std::string> RemoveLeftoverTemporaries(const std::filesystem::path& folder)
{
    std::vector<std::string> removed;
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    const int directory = open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return removed;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(where, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const auto process = OwnerOf(name);
        if (process && IsLeftover(directory, name, *process) && unlinkat(directory, name.c_str(), 0) == 0)
            removed.push_back(name);
    }
    ::close(directory);
    return removed;
}

void TestSignalPoint(const char* point)
{
    static std::atomic<bool> raised{false};
    const char* wanted = std::getenv("ORMA_TEST_SIGNAL");
    if (!wanted)
        return;
    const std::string_view text(wanted);
    const auto colon = text.find(':');
    int signal = 0;
    if (colon == std::string_view::npos || text.substr(0, colon) != point ||
        std::from_chars(text.data() + colon + 1, text.data() + text.size(), signal).ec != std::errc{})
        return;
    if (!raised.exchange(true))
        raise(signal);
}

bool SafeOutput::IsStandardOutput(const std::filesystem::path& output)
{
    return output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" || output == "/proc/self/fd/1";
}

bool SafeOutput::IsStream(const std::filesystem::path& output)
{
    if (IsStandardOutput(output))
        return KindOfStandardOutput() == StandardOutputKind::kStream;
    struct stat status{};
    return stat(output.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

SafeOutput::Checked SafeOutput::CheckOutput(const std::filesystem::path& output, bool overwrite,
                                            const std::vector<std::filesystem::path>& inputs,
                                            StandardOutput standardOutput)
{
    const std::string name = output.string();
    const bool toStandardOutput = standardOutput == StandardOutput::kAllowed && IsStandardOutput(output);
    if (name == "-" && !toStandardOutput)
        throw UsageError("- as an output: writing to standard output is not supported; name a file (./- for a "
                         "file called -)");
    Checked checked;
    for (const auto& input : inputs) {
        struct stat inputStatus{};
        // Standard input counts where it is a file.
        if (input == "-" ? fstat(STDIN_FILENO, &inputStatus) == 0 && S_ISREG(inputStatus.st_mode)
                         : stat(input.c_str(), &inputStatus) == 0)
            checked.inputs.push_back({inputStatus.st_dev, inputStatus.st_ino});
        if (input != "-" && !toStandardOutput && SameLexicalPath(input, output))
            throw UsageError(name + ": the output is the input file; choose another output");
    }
    if (toStandardOutput) {
        switch (KindOfStandardOutput()) {
        case StandardOutputKind::kClosed: throw Failure(name + ": standard output is closed");
        case StandardOutputKind::kTerminal:
            throw UsageError(name + ": standard output is a terminal; redirect it into a file or a pipe, or name a "
                                    "file");
        default: break;
        }
        struct stat outputStatus{};
        if (fstat(STDOUT_FILENO, &outputStatus) == 0)
            for (const auto& input : checked.inputs)
                if (input.device == outputStatus.st_dev && input.inode == outputStatus.st_ino)
                    throw UsageError(name + ": the output is the input file; choose another output");
        checked.inPlace = true;
        checked.standardOutput = true;
        return checked;
    }

    checked.target = EndOfLinks(output);
    const bool linked = checked.target != output;
    const std::string target = checked.target.string();
    struct stat outputStatus{};
    if (stat(checked.target.c_str(), &outputStatus) == 0) {
        for (const auto& input : checked.inputs)
            if (input.device == outputStatus.st_dev && input.inode == outputStatus.st_ino)
                throw UsageError(name + ": the output is the input file (a link to it); choose another output");
        if (S_ISDIR(outputStatus.st_mode))
            throw UsageError(name + " is a folder");
        checked.inPlace = !S_ISREG(outputStatus.st_mode);
        if (S_ISBLK(outputStatus.st_mode) && !overwrite)
            throw UsageError(name + " is a block device; use --force to write over its data");
        if (!checked.inPlace && !overwrite)
            throw UsageError(linked ? name + " exists (a link to " + target + "); use --force to replace " + target
                                    : name + " exists; use --force to replace it");
        checked.exists = true;
        checked.existingMode = outputStatus.st_mode & 07777;
    } else if (linked) {
        if (!overwrite)
            throw UsageError(name + " exists (a link to " + target + ", which does not exist); use --force to write " +
                             target);
        std::error_code error;
        if (!std::filesystem::is_directory(FolderOf(checked.target), error))
            throw UsageError(name + " is a link to " + target + ", whose folder does not exist");
    }
    return checked;
}

void SafeOutput::Check(const std::filesystem::path& output, bool overwrite,
                       const std::vector<std::filesystem::path>& inputs, StandardOutput standardOutput)
{
    CheckOutput(output, overwrite, inputs, standardOutput);
}

SafeOutput::SafeOutput(std::filesystem::path path, bool overwriteAllowed, const std::vector<std::filesystem::path>& inputs,
                       StandardOutput standardOutput)
    : output(std::move(path)), overwrite(overwriteAllowed)
{
    const std::string name = output.string();
    Checked checked = CheckOutput(output, overwrite, inputs, standardOutput);
    target = std::move(checked.target);
    inPlace = checked.inPlace;
    inputIdentities = std::move(checked.inputs);
    if (checked.standardOutput) {
        OpenStandardOutput();
        return;
    }
    if (inPlace) {
        // A pipe blocks here until someone reads it.
        descriptor = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            throw Failure("cannot write " + name + ": " + Reason());
        return;
    }

    // Beside the file written, so the final rename stays on one file system.
    const auto folder = FolderOf(target);
    for (const auto& removed : RemoveLeftoversOnce(folder))
        leftoverNotes.push_back("removed " + ShownIn(folder, removed) + ", left unfinished by orma process " +
                                std::to_string(*OwnerOf(removed)) + ", which no longer runs");
    descriptor = MakeTemporaryFile(folder, target.filename().string(), temporary);
    if (descriptor < 0)
        throw Failure("cannot write " + name + ": " + Reason());
    fchmod(descriptor, checked.exists ? checked.existingMode : NewFileMode());
}

void SafeOutput::OpenStandardOutput()
{
    const StandardOutputKind kind = KindOfStandardOutput();
    if (kind == StandardOutputKind::kFile) {
        descriptor = ReopenStandardOutput();
        reopened = descriptor >= 0;
    }
    if (descriptor < 0) {
        descriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0)
            throw Failure("cannot write " + output.string() + ": " + Reason());
        stream = kind == StandardOutputKind::kStream || kind == StandardOutputKind::kFile;
    }
    struct stat status{};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        startOffset = lseek(STDOUT_FILENO, 0, SEEK_CUR);
        startLength = status.st_size;
        const std::lock_guard hold(UnfinishedFiles().lock);
        UnfinishedFiles().standardOutputLength = startLength;
    }
}

SafeOutput::~SafeOutput()
{
    if (!committed)
        Discard();
}

void SafeOutput::Discard()
{
    if (startLength >= 0) {
        const std::lock_guard hold(UnfinishedFiles().lock);
        CutStandardOutput(startLength, startOffset);
        UnfinishedFiles().standardOutputLength = -1;
        startLength = -1;
    }
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty())
        RemoveTemporaryFile(temporary);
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

void SafeOutput::ReleaseReader(const std::filesystem::path& output)
{
    std::error_code error;
    if (IsStandardOutput(output) || !std::filesystem::is_fifo(output, error))
        return;
    // Without a reader there is none to release: the open fails at once instead of waiting.
    if (const int pipe = open(output.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); pipe >= 0)
        ::close(pipe);
}

void SafeOutput::Finish()
{
    const int closing = descriptor;
    descriptor = -1;
    // For whatever the shell writes into the file next.
    if (reopened)
        lseek(STDOUT_FILENO, 0, SEEK_END);
    const bool flushed = inPlace || fsync(closing) == 0;
    if (::close(closing) != 0 || !flushed)
        throw Failure("cannot write " + output.string() + ": " + Reason());
}

void SafeOutput::CommitAll(std::initializer_list<SafeOutput*> outputs)
{
    TestSignalPoint("rendered");
    for (SafeOutput* each : outputs)
        each->Finish();

    {
        // One decision for all of them against a stop, and none against RemoveUnfinishedOutputs.
        const std::lock_guard hold(UnfinishedFiles().lock);
        // Outputs written in place have had all their data and cannot be withdrawn.
        if (stopRequested.load() &&
            std::any_of(outputs.begin(), outputs.end(), [](const SafeOutput* each) { return !each->inPlace; }))
            throw Failure("interrupted");
        for (SafeOutput* each : outputs) {
            const std::string name = each->output.string();
            if (each->inPlace) {
                if (each->startLength >= 0)
                    UnfinishedFiles().standardOutputLength = -1;
                each->committed = true;
                continue;
            }
            // The output may have changed while we wrote: check the inputs again.
            const char* from = each->temporary.c_str();
            const char* to = each->target.c_str();
            struct stat outputStatus{};
            if (stat(to, &outputStatus) == 0)
                for (const auto& input : each->inputIdentities)
                    if (input.device == outputStatus.st_dev && input.inode == outputStatus.st_ino)
                        throw Failure(name + " has become a link to the input; left untouched");

            if (each->overwrite) {
                if (rename(from, to) != 0)
                    throw Failure("cannot write " + name + ": " + Reason());
            } else if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
                if (errno == EEXIST)
                    throw Failure(name + " appeared while writing; left untouched");
                // A file system without RENAME_NOREPLACE: link() refuses an existing name just as well.
                if (errno != EINVAL && errno != ENOSYS)
                    throw Failure("cannot write " + name + ": " + Reason());
                if (link(from, to) != 0)
                    throw Failure(errno == EEXIST ? name + " appeared while writing; left untouched"
                                                  : "cannot write " + name + ": " + Reason());
                unlink(from);
            }
            Forget(each->temporary);
            each->committed = true;
        }
    }
    TestSignalPoint("committed");
}

int OpenUnnamedTemporaryFile(const std::filesystem::path& folder)
{
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return unnamed;
    // A file system without unnamed files: named for a moment, registered meanwhile, so that a stop
    // in between removes it as it removes an unfinished output.
    std::filesystem::path named;
    const int file = MakeTemporaryFile(folder, "input", named);
    if (file >= 0)
        RemoveTemporaryFile(named);
    return file;
}
