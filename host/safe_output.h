#pragma once

// Writing an output file so that nothing is ever lost: the data goes to a temporary file beside the
// output, which replaces the output only once complete (Commit). An existing output is replaced
// only when overwriting is allowed, and never when it is one of the inputs, by path or by link.
// Without a Commit the temporary file is removed and the output stays as it was.
//
// An output that is a symbolic link is written through it: the chain of links is followed to its
// end, the temporary file goes beside the file it ends at and replaces that file, and the links
// stay. A broken link (the chain ends at a name that does not exist) needs overwriting, as any
// existing name does, and then makes that file, where its folder exists.
//
// An output that exists and is no regular file (the null device, a named pipe, a terminal) is
// written in place, never replaced or removed: a temporary file and a rename would put a regular
// file where the device was. Writing into a character device or a pipe needs no overwriting; a
// block device holds data like a file and does.
//
// Standard output ("-", or /dev/stdout, /dev/fd/1, /proc/self/fd/1), where the caller allows it, is
// written in place too. A pipe or socket is a stream. A file that it was redirected to (">": empty,
// at its start) is written as a file, through a descriptor of its own that can read as well (an
// RF64 moves its samples), and the shared offset is set after the output once complete, for
// whatever the shell writes next; a file that it appends to (">>"), or that it writes beyond its
// start, is a stream. A terminal is refused, and so is an input. An output that fails (or is
// stopped) before its Commit leaves such a file as long as it was when orma started. Where the
// caller does not allow it, "-" is refused: it would make a file of that name while an input "-"
// means standard input.
//
// Stopping: once RequestStop has been called (by a stop signal's handler) nothing is committed any
// more: Commit removes its temporary files and fails with "interrupted". An output is therefore
// complete on disk exactly when its Commit returned, whenever the stop came. Outputs that are all
// written in place have had all their data by then and commit: there is nothing to withdraw.
//
// Threads: user-interface thread (or whichever thread renders; one object per thread).

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

class SafeOutput {
public:
    enum class StandardOutput { kRefused, kAllowed };

    // Refuses (bad usage) an output that exists without `overwrite`, a folder, "-" unless standard
    // output is allowed, standard output on a terminal, and an output that is one of `inputs`
    // ("-" among them: standard input); a temporary file that cannot be made is a failure. Removes
    // the temporary files that processes which no longer run left in the folder written
    // (LeftoverNotes says which).
    SafeOutput(std::filesystem::path output, bool overwrite, const std::vector<std::filesystem::path>& inputs = {},
               StandardOutput standardOutput = StandardOutput::kRefused);
    // The same refusals without touching anything, so that a batch can be checked before it starts.
    static void Check(const std::filesystem::path& output, bool overwrite,
                      const std::vector<std::filesystem::path>& inputs = {},
                      StandardOutput standardOutput = StandardOutput::kRefused);
    // Whether `output` names standard output ("-", /dev/stdout, /dev/fd/1, /proc/self/fd/1).
    static bool IsStandardOutput(const std::filesystem::path& output);
    // Whether `output` is written front to back, never going back: a named pipe or socket, or
    // standard output that is a pipe or socket, or appends to a file or starts within one.
    static bool IsStream(const std::filesystem::path& output);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::filesystem::path& Path() const { return output; }
    // The file written: the output, or where its symbolic links lead.
    const std::filesystem::path& Target() const { return target; }
    // Empty when the output is written in place.
    const std::filesystem::path& TemporaryPath() const { return temporary; }
    bool InPlace() const { return inPlace; }
    // Written front to back although the descriptor could seek (standard output appending to a file).
    bool Stream() const { return stream; }
    // Open for writing, positioned at the start; stays owned by this object.
    int Descriptor() const { return descriptor; }
    // One line for each temporary file of a process that no longer runs that was removed.
    const std::vector<std::string>& LeftoverNotes() const { return leftoverNotes; }

    // Flushes the temporary file to disk and moves it over the output (in place: closes it).
    void Commit() { CommitAll({this}); }
    // Commits outputs that belong together (audio and meters): a stop keeps them all or none.
    static void CommitAll(std::initializer_list<SafeOutput*> outputs);

    // Writes all of `bytes` to the descriptor (a failure names the output).
    void Write(const void* bytes, std::size_t size);

    // An output refused before it was opened: a named pipe there is opened without waiting and
    // closed, so that a reader already waiting on it sees the end instead of waiting for ever.
    static void ReleaseReader(const std::filesystem::path& output);

private:
    struct FileIdentity {
        dev_t device;
        ino_t inode;
    };
    struct Checked {
        std::filesystem::path target;
        bool inPlace = false;
        bool standardOutput = false;
        mode_t existingMode = 0;
        bool exists = false;
        std::vector<FileIdentity> inputs;
    };
    void Discard();
    // Flushes and closes the descriptor (a failure names the output).
    void Finish();
    // The checks of Check.
    static Checked CheckOutput(const std::filesystem::path& output, bool overwrite,
                               const std::vector<std::filesystem::path>& inputs, StandardOutput standardOutput);
    // Opens standard output (checked) for writing: a file again, else a copy of its descriptor.
    void OpenStandardOutput();

    std::filesystem::path output;
    std::filesystem::path target;
    std::filesystem::path temporary;
    bool overwrite = false;
    int descriptor = -1;
    bool committed = false;
    bool inPlace = false;
    bool stream = false;
    // Standard output as a file of its own (">"), whose shared offset is set after the output.
    bool reopened = false;
    // Standard output's file: where it started and how long it was.
    off_t startOffset = -1;
    off_t startLength = -1;
    std::vector<FileIdentity> inputIdentities;
    std::vector<std::string> leftoverNotes;
};

// Asks the program to stop: from then on nothing is committed. Async-signal-safe.
void RequestStop() noexcept;
// Set by RequestStop; for work that checks between steps (a render's cancel flag).
const std::atomic<bool>& StopRequest() noexcept;

// The files to remove should a stop end the program at once: the unfinished outputs, and any other
// file made by MakeTemporaryFile (an input spooled to disk).
//
// MakeTemporaryFile makes `.NAME.orma-PID.XXXXXX.tmp` in `folder` (NAME shortened where the whole
// would be too long for a file name; PID this process's), open for reading and writing, locked
// for as long as it is open, and registered, in one step, so a stop finds it as soon as it exists.
// It sets `path` and answers the descriptor, or -1 with errno set when the file cannot be made.
int MakeTemporaryFile(const std::filesystem::path& folder, const std::string& name, std::filesystem::path& path);
// Removes a file made by MakeTemporaryFile and forgets it (the caller closes its descriptor).
void RemoveTemporaryFile(const std::filesystem::path& path);
// Removes every registered file, for a program about to end at once (on a signal). Any thread;
// afterwards no temporary file is made, renamed or removed again.
void RemoveUnfinishedOutputs();

// A temporary file in `folder` without a name, so that nothing is left of it however the program
// ends (an input that must be read as a file, copied from a pipe); -1 with errno when none can be
// made.
int OpenUnnamedTemporaryFile(const std::filesystem::path& folder);

// Removes the temporary files in `folder` of orma processes that no longer run (a render ended by
// kill -9): only names of exactly MakeTemporaryFile's form, regular files of this user, whose process
// is gone and which no process holds locked. Answers the names removed.
std::vector<std::string> RemoveLeftoverTemporaries(const std::filesystem::path& folder);

// A point where a test stops the program: with ORMA_TEST_SIGNAL=POINT:SIGNAL in the environment,
// the first time the program reaches POINT it raises SIGNAL. Points: "rendered" (an output complete,
// before its commit), "committed" (just after it).
void TestSignalPoint(const char* point);
