#pragma once

// An audio input that cannot seek (standard input, a pipe, a named pipe) opened for libsndfile,
// which reads it whole, as it reads a file.
//
// The first bytes tell the format. FLAC, Ogg, MP3, CAF, Wave64 and RF64 are read by libsndfile with
// seeks, so the whole input is first copied into a temporary file without a name, which the system
// removes however the program ends; so is a WAV or AIFF whose sound data comes before its format
// chunk, which libsndfile finds only after it. Every other format (WAV, AIFF, AU, ...) is read as it comes,
// through libsndfile's virtual I/O: libsndfile reads its header from the front and the samples in
// order, so memory stays flat however long the stream. A WAV's, AIFF's or AU's samples of a fixed
// size are read as raw samples from the first on, which no size field limits; whatever follows them
// is read to the stream's end, so that the writer is never cut off and what it sent is counted.
//
// Threads: one object belongs to one thread at a time (the render's).

#include "host/sound_layout.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class InputStream;
class StreamedSamples;

class PipedInput {
public:
    // The descriptor of `path` when it is an input that cannot seek ("-" when standard input is a
    // pipe or a socket, a named pipe); opening a named pipe waits for its writer.
    // -1 for a path to read as a file (libsndfile's sf_open reads "-" itself when it can seek).
    static int DescriptorOf(const std::string& path);

    // The bytes after the sound data that a stream whose header announces no length holds back while
    // they may be chunks or tags (see OpenSamples). A stream that long whose size is true ends in a
    // LIST chunk or a few tags, a few kB, some hundreds with a cover picture: 4 MiB holds them and
    // stays bounded beside the some 8 MB that a render takes.
    static constexpr std::size_t kMostHeldBack = std::size_t{4} << 20;

    // Takes `descriptor` (closed at the end unless it is standard input). A failure to read it or to
    // copy it into the temporary file names `name`.
    PipedInput(int descriptor, const std::string& name);
    ~PipedInput();
    PipedInput(const PipedInput&) = delete;
    PipedInput& operator=(const PipedInput&) = delete;

    // For a stream read as it comes (CopyPath() empty): libsndfile's handle, null when it cannot
    // read the input (sf_strerror(nullptr) says why). The caller closes it before this object goes.
    SNDFILE* Open(SF_INFO& info);
    // Whether the header, as the stream gave it, announces no length (a sound size of
    // kUnknownSoundSize or more, or none at all).
    bool AnnouncesNoLength() const { return noLength; }
    // After Open: where a WAV's, AIFF's or AU's sound data lies in a stream read as it comes; not
    // Found() for other inputs.
    const SoundLayout& Layout() const { return layout; }
    // After Open, for a Layout() that was found: libsndfile's handle on the samples as raw samples
    // of `rawFormat` (SF_FORMAT_RAW with the sample format and byte order of the header's), from the
    // first on, up to the end that the header states. A header that announces no length is read on
    // past that end to the stream's, unless what follows is whole metadata to the stream's end (see
    // AfterSound: a stream that long whose size is true); the bytes after that end are held back
    // while they may be, up to kMostHeldBack, and are samples past that bound (see
    // MetadataGivenAsSamples). Null when libsndfile cannot open it; the caller closes it before this
    // object goes.
    SNDFILE* OpenSamples(int rawFormat, int rate, int channels);
    // Once the samples are read: reads the rest of the stream to its end and answers the bytes
    // after the sound data that the header states when they are audio it leaves out (see
    // AfterSound), else 0.
    std::int64_t ReadToTheEnd();
    // After ReadToTheEnd: the bytes after the end that a header announcing no length states, given
    // as samples past kMostHeldBack, that turned out to be whole metadata; else 0.
    std::int64_t MetadataGivenAsSamples() const { return metadataGiven; }
    // The path to read the input by, as a file, where it was copied (see above); empty for a stream
    // read as it comes.
    std::string CopyPath() const;
    // The stream's length once it has ended.
    std::optional<std::int64_t> EndedAt() const;
    // Why reading the stream failed; empty while it has not.
    std::string ReadFailure() const;

private:
    std::string name;
    int descriptor;
    std::unique_ptr<InputStream> stream;  // read as it comes
    int copy = -1;                        // else the temporary file
    bool noLength = false;
    std::int64_t metadataGiven = 0;
    SoundLayout layout;
    std::unique_ptr<StreamedSamples> samples;
};
