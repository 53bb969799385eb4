#include "host/piped_input.h"

#include "host/host_error.h"
#include "host/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Enough of the start to tell the formats apart: "RIFF" size "WAVE", "FORM" size "AIFF", ".snd".
constexpr std::size_t kFormatBytes = 12;
// The start of a stream's sound data that is kept while libsndfile may come back to it (after its
// look past the data, at the end of opening); past it the stream is read in order.
constexpr sf_count_t kKeptStart = 1 << 20;
// Chunks before the sound data are kept whole up to this; a header that reaches further (a size
// field gone wrong) ends the stream there.
constexpr sf_count_t kLongestHeader = 64 << 20;

// The length libsndfile is told of a stream: unknown, so as large as can be while offsets from it
// stay in range.
constexpr sf_count_t kStreamLength = SF_COUNT_MAX / 2;
// Frame counts from this up are libsndfile's reckoning from kStreamLength (a header that gives no
// count): no header announces 290 days at 44.1 kHz.
constexpr sf_count_t kReckonedFrames = sf_count_t{1} << 40;

std::string Reason(int error) { return std::strerror(error); }

// Up to `count` bytes from `descriptor`; fewer only at its end or on a failure, which `failure` then
// says.
std::size_t ReadUpTo(int descriptor, char* bytes, std::size_t count, std::string& failure)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(descriptor, bytes + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failure = Reason(errno);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool WriteAll(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t wrote = ::write(descriptor, bytes, count);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return false;
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// Whether libsndfile reads the format that `start` begins with seeks: FLAC, Ogg, MP3 (after an
// ID3v2 tag or from its first frame), CAF, Wave64, RF64. A stream of one is copied into a file; any
// other is read as it comes, as libsndfile reads WAV, AIFF and AU from the front (and refuses bytes
// of no format at once, where copying them could fill a disk with an endless stream).
bool ReadWithSeeks(const std::string& start)
{
    static const char* const kStarts[] = {"fLaC", "OggS", "ID3", "caff", "riff", "RF64", "BW64"};
    for (const char* known : kStarts)
        if (start.compare(0, std::strlen(known), known) == 0)
            return true;
    return start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
           (static_cast<unsigned char>(start[1]) & 0xE0) == 0xE0;
}

// Where a stream's sound data starts and its size field (the "data" chunk's of a WAV, the "SSND"
// chunk's of an AIFF, an AU's data size), from its start; both -1 while the start does not hold them.
struct Sound {
    std::int64_t start = -1;
    std::int64_t size = -1;
};

Sound SoundOf(const std::string& start)
{
    const auto field = [&](std::size_t at, bool bigEndian) -> std::int64_t {
        if (at + 4 > start.size())
            return -1;
        std::int64_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= std::int64_t{static_cast<unsigned char>(start[at + (bigEndian ? 3 - i : i)])} << (8 * i);
        return value;
    };
    if (start.compare(0, 4, ".snd") == 0 || start.compare(0, 4, "dns.") == 0) {
        const Sound sound{field(4, start[0] == '.'), field(8, start[0] == '.')};
        return sound.size < 0 ? Sound{} : sound;
    }
    const bool aiff = start.compare(0, 4, "FORM") == 0;
    const bool bigEndian = start.compare(0, 4, "RIFF") != 0;
    for (std::size_t at = 12; at + 8 <= start.size();) {
        const std::int64_t size = field(at + 4, bigEndian);
        if (start.compare(at, 4, aiff ? "SSND" : "data") == 0)
            return {static_cast<std::int64_t>(at) + 8, size};
        at += 8 + static_cast<std::size_t>(size) + static_cast<std::size_t>(size & 1);
    }
    return {};
}

}  // namespace

// A descriptor that cannot seek as libsndfile's virtual I/O: what libsndfile takes as a file as long
// as the stream reaches ("length" unknown, so as large as can be).
class InputStream {
public:
    InputStream(int inputDescriptor, std::string start)
        : descriptor(inputDescriptor), kept(std::move(start)), taken(static_cast<sf_count_t>(kept.size()))
    {
    }

    static SF_VIRTUAL_IO& Calls()
    {
        static SF_VIRTUAL_IO calls{
            [](void*) -> sf_count_t { return kStreamLength; },
            [](sf_count_t offset, int whence, void* self) -> sf_count_t {
                return static_cast<InputStream*>(self)->Seek(offset, whence);
            },
            [](void* bytes, sf_count_t count, void* self) -> sf_count_t {
                return static_cast<InputStream*>(self)->Read(static_cast<char*>(bytes), count);
            },
            nullptr,
            [](void* self) -> sf_count_t { return static_cast<InputStream*>(self)->position; }};
        return calls;
    }

    // The stream's start as far as it is kept (the header, once libsndfile has read it).
    const std::string& Start() const { return kept; }
    const std::string& ReadFailure() const { return failure; }

private:
    sf_count_t Seek(sf_count_t offset, int whence)
    {
        // The end is never reached by a seek: reads there find nothing.
        const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : kStreamLength;
        if (from + offset < 0)
            return -1;
        position = from + offset;
        return position;
    }

    sf_count_t Read(char* bytes, sf_count_t count)
    {
        sf_count_t done = 0;
        if (keeping) {
            const sf_count_t sound = SoundStart();
            // A skip into the sound data looks past it for chunks after it, which a stream cannot
            // give without keeping all the data: the stream ends there for that look. A skip before
            // it passes a chunk in front of the sound data, which is read and kept, as libsndfile
            // comes back to the sound data's start.
            const sf_count_t limit = sound >= 0 ? sound + kKeptStart : kLongestHeader;
            if (position > taken && ((sound >= 0 && position > sound) || position >= limit))
                return 0;
            Keep(std::min(position + count, limit));
            done = std::clamp<sf_count_t>(taken - position, 0, count);
            if (done > 0)
                std::memcpy(bytes, kept.data() + position, static_cast<std::size_t>(done));
            if (done == count || taken < limit) {
                position += done;
                return done;
            }
            // The samples go on past the kept start: from here the stream is read in order.
            keeping = false;
            kept = std::string();
        }
        if (position + done < taken) {
            failure = "a pipe cannot go back to what was read";
            return done;
        }
        // A skip forward reads the bytes skipped.
        char skipped[4096];
        while (position + done > taken) {
            const auto part = static_cast<std::size_t>(std::min<sf_count_t>(position + done - taken, sizeof skipped));
            const std::size_t got = Take(skipped, part);
            taken += static_cast<sf_count_t>(got);
            if (got < part)
                return done;
        }
        const std::size_t got = Take(bytes + done, static_cast<std::size_t>(count - done));
        taken += static_cast<sf_count_t>(got);
        done += static_cast<sf_count_t>(got);
        position += done;
        return done;
    }

    // Where the sound data starts, once the kept start holds its header; else -1.
    sf_count_t SoundStart()
    {
        if (soundStart < 0)
            soundStart = SoundOf(kept).start;
        return soundStart;
    }

    // Reads the stream into the kept start up to `end` bytes from its beginning (fewer at its end).
    void Keep(sf_count_t end)
    {
        if (end <= taken)
            return;
        kept.resize(static_cast<std::size_t>(end));
        taken += static_cast<sf_count_t>(Take(kept.data() + taken, static_cast<std::size_t>(end - taken)));
        kept.resize(static_cast<std::size_t>(taken));
    }

    std::size_t Take(char* bytes, std::size_t count)
    {
        if (ended)
            return 0;
        const std::size_t got = ReadUpTo(descriptor, bytes, count, failure);
        ended = got < count;
        return got;
    }

    int descriptor;
    std::string kept;
    bool keeping = true;
    sf_count_t soundStart = -1;
    sf_count_t taken;         // bytes read from the descriptor
    sf_count_t position = 0;  // libsndfile's
    bool ended = false;
    std::string failure;
};

int PipedInput::DescriptorOf(const std::string& path)
{
    struct stat status{};
    const bool standardInput = path == "-";
    if ((standardInput ? fstat(STDIN_FILENO, &status) : stat(path.c_str(), &status)) != 0)
        return -1;
    if (!S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode))
        return -1;
    if (standardInput)
        return STDIN_FILENO;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throw Failure("cannot read audio file " + path + ": " + Reason(errno));
    return descriptor;
}

PipedInput::PipedInput(int inputDescriptor, const std::string& inputName)
    : name(inputName), descriptor(inputDescriptor)
{
    std::string failure;
    std::string start(kFormatBytes, '\0');
    start.resize(ReadUpTo(descriptor, start.data(), start.size(), failure));
    if (failure.empty() && !ReadWithSeeks(start)) {
        stream = std::make_unique<InputStream>(descriptor, std::move(start));
        return;
    }
    // Copied whole into the temporary file.
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    if (failure.empty()) {
        copy = OpenUnnamedTemporaryFile(folder);
        if (copy < 0)
            failure = "its format is read through a temporary copy, and none can be made in " + std::string(folder) +
                      ": " + Reason(errno);
    }
    const std::string copyFailure = "cannot copy it into a temporary file in " + std::string(folder) + ": ";
    if (failure.empty() && !WriteAll(copy, start.data(), start.size()))
        failure = copyFailure + Reason(errno);
    std::vector<char> buffer(1 << 16);
    while (failure.empty()) {
        const std::size_t got = ReadUpTo(descriptor, buffer.data(), buffer.size(), failure);
        if (got > 0 && !WriteAll(copy, buffer.data(), got))
            failure = copyFailure + Reason(errno);
        if (got < buffer.size())
            break;
    }
    if (failure.empty() && lseek(copy, 0, SEEK_SET) != 0)
        failure = Reason(errno);
    if (descriptor != STDIN_FILENO)
        close(descriptor);
    descriptor = -1;
    if (!failure.empty()) {
        if (copy >= 0)
            close(copy);
        throw Failure("cannot read audio file " + name + ": " + failure);
    }
}

PipedInput::~PipedInput()
{
    if (copy >= 0)
        close(copy);
    if (descriptor >= 0 && descriptor != STDIN_FILENO)
        close(descriptor);
}

SNDFILE* PipedInput::Open(SF_INFO& info)
{
    if (!stream)
        return sf_open_fd(copy, SFM_READ, &info, SF_FALSE);
    SNDFILE* file = sf_open_virtual(&InputStream::Calls(), SFM_READ, &info, stream.get());
    noLength = file && (SoundOf(stream->Start()).size >= kUnknownSoundSize || info.frames >= kReckonedFrames);
    return file;
}

std::string PipedInput::ReadFailure() const { return stream ? stream->ReadFailure() : std::string(); }
