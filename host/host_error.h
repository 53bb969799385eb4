#pragma once

// The one exception the host library throws (never on the audio thread): a message that names the
// file, plug-in or control concerned, and whether the user asked for something impossible (bad
// usage) or something failed while running.

#include <stdexcept>
#include <string>

enum class ErrorKind { BadUsage, Failure };

class HostError : public std::runtime_error {
public:
    HostError(ErrorKind errorKind, const std::string& message) : std::runtime_error(message), kind(errorKind) {}
    ErrorKind Kind() const { return kind; }

private:
    ErrorKind kind;
};

inline HostError UsageError(const std::string& message) { return HostError(ErrorKind::BadUsage, message); }
inline HostError Failure(const std::string& message) { return HostError(ErrorKind::Failure, message); }
