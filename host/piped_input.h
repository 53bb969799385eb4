#pragma once

// An audio input that cannot seek (standard input, a pipe, a named pipe) opened for libsndfile,
// which reads it whole, as it reads a file.
//
// The first bytes tell the format. FLAC, Ogg, MP3, CAF, Wave64 and RF64 are read by libsndfile with
// seeks, so the whole input is first copied into a temporary file without a name, which the system
// removes however the program ends. Every other format (WAV, AIFF, AU, ...) is read as it comes,
// through libsndfile's virtual I/O: libsndfile reads its header from the front and the samples in
// order, so memory stays flat however long the stream.
//
// Threads: one object belongs to one thread at a time (the render's).

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

class InputStream;

// Sound sizes at or above this announce no length: writers that cannot seek back leave 0x7FFFF000 or
// 0xFFFFFFFF in a WAV's size fields, and sox 0x7F000008 in an AIFF's.
constexpr std::int64_t kUnknownSoundSize = 0x7F000000;

class PipedInput {
public:
    // The descriptor of `path` when it is an input that cannot seek ("-" when standard input is a
    // pipe or a socket, a named pipe); opening a named pipe waits for its writer.
    // -1 for a path to read as a file (libsndfile's sf_open reads "-" itself when it can seek).
    static int DescriptorOf(const std::string& path);

    // Takes `descriptor` (closed at the end unless it is standard input). A failure to read it or to
    // copy it into the temporary file names `name`.
    PipedInput(int descriptor, const std::string& name);
    ~PipedInput();
    PipedInput(const PipedInput&) = delete;
    PipedInput& operator=(const PipedInput&) = delete;

    // libsndfile's handle, null when it cannot read the input (sf_strerror(nullptr) says why). The
    // caller closes it before this object goes.
    SNDFILE* Open(SF_INFO& info);
    // Whether the header, as the stream gave it, announces no length (a sound size of
    // kUnknownSoundSize or more, or none at all). A copied input is read as a file and announces
    // what its header says.
    bool AnnouncesNoLength() const { return noLength; }
    // Why reading the stream failed; empty while it has not.
    std::string ReadFailure() const;

private:
    std::string name;
    int descriptor;
    std::unique_ptr<InputStream> stream;  // read as it comes
    int copy = -1;                        // else the temporary file
    bool noLength = false;
};
