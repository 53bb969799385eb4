/*
 * Writes orma's stderr messages and a progress bar redrawn in place. Notes obey the instance's
 * quiet setting; warnings and errors are static and set process-wide flags that later steer the
 * exit code. The error flag is atomic so any thread may set it. A ProgressBar draws only when its
 * Console shows progress and the total is positive; Update throttles drawing, and Finish or the
 * destructor wipes the line.
 */
#include "apps/orma/console.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

bool warned = false;
std::atomic<bool> showedError{false};

}  // namespace

// Progress needs both not quiet and stderr on a terminal, so output redirected to a file never
// gets the carriage returns and escape codes.
Console::Console(bool beQuiet) : quiet(beQuiet), progress(!beQuiet && isatty(STDERR_FILENO) == 1) {}

void Console::Note(const std::string& message) const
{
    if (!quiet)
        std::fprintf(stderr, "note: %s\n", message.c_str());
}

void Console::Warning(const std::string& message)
{
    warned = true;
    std::fprintf(stderr, "warning: %s\n", message.c_str());
}

bool Console::Warned() { return warned; }

void Console::Error(const std::string& message)
{
    showedError.store(true);
    std::fprintf(stderr, "error: %s\n", message.c_str());
}

bool Console::ShowedError() { return showedError.load(); }

ProgressBar::ProgressBar(const Console& console, std::string what, std::int64_t totalWork)
    : enabled(console.ShowsProgress() && totalWork > 0), label(std::move(what)), total(totalWork),
      start(std::chrono::steady_clock::now()), lastDraw(start)
{
}

// Work that ended early only wipes the bar.
ProgressBar::~ProgressBar()
{
    if (drawn) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

void ProgressBar::Finish()
{
    if (!drawn)
        return;
    Draw(1.0);
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn = false;
    enabled = false;
}

void ProgressBar::Update(std::int64_t done)
{
    if (!enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing is drawn in the first half second and then at most once per 100 ms, so short work
    // never shows a bar.
    if (now - start < kQuietStart || now - lastDraw < kRedrawInterval)
        return;
    lastDraw = now;
    Draw(std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0));
}

void ProgressBar::Draw(double fraction)
{
    // Truncates: a fraction of 0.5 fills 15 of the 30 cells and prints 50%.
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %3d%%", label.c_str(), bar.c_str(), static_cast<int>(fraction * 100));
    std::fflush(stderr);
    drawn = true;
}
