#pragma once

// What `orma` says on stderr besides its results: "note:" lines (silenced by --quiet), warnings
// and errors (never silenced: a warning says the result may not be what was asked for) and a
// progress bar while long work runs on a terminal.

#include <chrono>
#include <cstdint>
#include <string>

class Console {
public:
    explicit Console(bool quiet);
    bool Quiet() const { return quiet; }
    void Note(const std::string& message) const;
    static void Warning(const std::string& message);
    // Whether any warning was printed: the exit code is then 1 where it would be 0.
    static bool Warned();
    static void Error(const std::string& message);
    // Whether any error was printed (from any thread).
    static bool ShowedError();
    // A terminal on stderr, and not quiet.
    bool ShowsProgress() const { return progress; }

private:
    bool quiet;
    bool progress;
};

// "label [#####.....]  45%", redrawn in place; appears only once the work has taken half a second,
// at most ten times a second. Finish shows 100 % and wipes the line, so that what is printed next
// starts on a clean line; a bar ended without Finish (work that failed) is only wiped.
class ProgressBar {
public:
    ProgressBar(const Console& console, std::string label, std::int64_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(std::int64_t done);
    void Finish();

private:
    void Draw(double fraction);

    bool enabled;
    bool drawn = false;
    std::string label;
    std::int64_t total;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};
