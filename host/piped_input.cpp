#include "host/piped_input.h"

#include "host/host_error.h"
#include "host/safe_output.h"
#include "host/virtual_io.h"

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
// The bytes after the sound data that are read ahead at a time while they may be metadata.
constexpr std::size_t kHoldingStep = 1 << 16;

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

// Reads into `start` (the stream's first bytes) a WAV's or AIFF's chunks up to the first bytes of
// its sound data's, and answers whether that chunk comes before the format chunk ("fmt ", "COMM"):
// libsndfile then finds the format only after the sound data, so it reads it with seeks. Reads no
// further than kLongestHeader, nor past the stream's end.
bool SoundBeforeFormat(int descriptor, std::string& start, std::string& failure)
{
    const auto is = [&](std::size_t at, const char* id) { return start.compare(at, 4, id) == 0; };
    const bool aiff = is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"));
    if (!aiff && !((is(0, "RIFF") || is(0, "RIFX")) && is(8, "WAVE")))
        return false;
    const auto readTo = [&](std::size_t end) {
        const std::size_t had = start.size();
        if (end <= had)
            return;
        start.resize(end);
        start.resize(had + ReadUpTo(descriptor, start.data() + had, end - had, failure));
    };
    bool format = false;
    // A chunk's header, and the 8 bytes after the sound data's (an AIFF's offset of its samples).
    for (std::size_t at = kFormatBytes; at + 16 <= static_cast<std::size_t>(kLongestHeader);) {
        readTo(at + 16);
        if (start.size() < at + 8)
            return false;
        if (is(at, aiff ? "SSND" : "data"))
            return !format;
        format = format || is(at, aiff ? "COMM" : "fmt ");
        const auto size = static_cast<std::size_t>(HeaderField(start, at + 4, 4, !is(0, "RIFF")));
        at += 8 + size + (size & 1);
    }
    return false;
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

    const std::string& ReadFailure() const { return failure; }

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
            const sf_count_t sound = FirstSample();
            // A skip into the sound data looks past it for chunks after it, which a stream cannot
            // give without keeping all the data: the stream ends there for that look. A skip up to
            // its first sample passes a chunk in front of the sound data, or the bytes before the
            // samples in an AIFF's, which are read and kept, as libsndfile comes back to them.
            const sf_count_t limit = sound >= 0 ? sound + kKeptStart : kLongestHeader;
            if (position > taken && ((sound >= 0 && position > sound) || position >= limit))
                return 0;
            Keep(std::min(position + count, limit));
            LimitSize();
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
            if (Take(skipped, part) < part)
                return done;
        }
        done += static_cast<sf_count_t>(Take(bytes + done, static_cast<std::size_t>(count - done)));
        position += done;
        return done;
    }

    // Judges the bytes after the sound data that `layout` states as they are read (see
    // FollowingBytes), those the kept start holds at once: libsndfile opens a stream without reading
    // past the kept start.
    void Watch(const SoundLayout& layout)
    {
        watchFrom = layout.End();
        following.emplace(layout);
        if (keeping && watchFrom < taken)
            following->Feed(kept.data() + watchFrom, taken - watchFrom);
    }
    // Null until Watch.
    const FollowingBytes* Following() const { return following ? &*following : nullptr; }
    std::optional<sf_count_t> EndedAt() const { return ended ? std::optional(taken) : std::nullopt; }

    // Reads what is left of the stream; answers its length.
    sf_count_t ReadToTheEnd()
    {
        char rest[1 << 16];
        while (Take(rest, sizeof rest) == sizeof rest) {
        }
        return taken;
    }

    // The layout of the sound data as far as the kept start holds it.
    SoundLayout KeptLayout() const
    {
        return ReadSoundLayout([&](std::int64_t offset, std::int64_t count) {
            return offset < static_cast<std::int64_t>(kept.size())
                       ? kept.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))
                       : std::string();
        });
    }

    // Whether the header's sound size was shown to libsndfile as less (see LimitSize).
    bool SizeLimited() const { return sizeLimited; }

private:
    template <class Source>
    friend SF_VIRTUAL_IO& ReadingCalls();

    sf_count_t Length() const { return kStreamLength; }
    sf_count_t Position() const { return position; }

    // Where the first sample lies, once the kept start holds the sound data's header; else -1. One
    // that an AIFF's offset puts further than kKeptStart into its chunk counts from the chunk, so
    // that a stream never keeps more.
    sf_count_t FirstSample()
    {
        if (firstSample < 0)
            if (const SoundLayout layout = KeptLayout(); layout.Found())
                firstSample = layout.start - layout.chunk > kKeptStart ? layout.chunk : layout.start;
        return firstSample;
    }

    // Shows libsndfile the sound size it takes (see SoundLayout::SizeLibsndfileTakes) as soon as the
    // kept start holds the size, before libsndfile reads it.
    void LimitSize()
    {
        if (sizeLooked || FirstSample() < 0)
            return;
        sizeLooked = true;
        const SoundLayout layout = KeptLayout();
        const std::int64_t size = layout.SizeLibsndfileTakes();
        if (size == layout.size)
            return;
        for (std::size_t i = 0; i < 4; ++i)
            kept[static_cast<std::size_t>(layout.chunk) - 4 + (layout.bigEndian ? 3 - i : i)] =
                static_cast<char>(size >> (8 * i));
        sizeLimited = true;
    }

    // Reads the stream into the kept start up to `end` bytes from its beginning (fewer at its end).
    void Keep(sf_count_t end)
    {
        if (end <= taken)
            return;
        kept.resize(static_cast<std::size_t>(end));
        Take(kept.data() + taken, static_cast<std::size_t>(end - taken));
        kept.resize(static_cast<std::size_t>(taken));
    }

    // The next bytes of the stream, which follow the `taken` before them.
    std::size_t Take(char* bytes, std::size_t count)
    {
        if (ended)
            return 0;
        const std::size_t got = ReadUpTo(descriptor, bytes, count, failure);
        ended = got < count;
        if (following && taken + static_cast<sf_count_t>(got) > watchFrom) {
            const sf_count_t from = std::max<sf_count_t>(0, watchFrom - taken);
            following->Feed(bytes + from, static_cast<sf_count_t>(got) - from);
        }
        taken += static_cast<sf_count_t>(got);
        return got;
    }

    int descriptor;
    std::string kept;
    bool keeping = true;
    sf_count_t firstSample = -1;
    sf_count_t taken;         // bytes read from the descriptor
    sf_count_t position = 0;  // libsndfile's
    bool ended = false;
    std::string failure;
    sf_count_t watchFrom = -1;
    std::optional<FollowingBytes> following;
    bool sizeLooked = false;
    bool sizeLimited = false;
};

// A stream's samples as libsndfile's virtual I/O for raw samples, from the first sample on: to the
// end that the header states, or on past it (see PipedInput::OpenSamples).
class StreamedSamples {
public:
    StreamedSamples(InputStream& input, const SoundLayout& soundLayout, bool goOn)
        : stream(input), layout(soundLayout), pastTheEnd(goOn)
    {
    }

    // Whether the samples stopped at the end the header states with the stream going on (so that
    // what follows is judged as the header's).
    bool StoppedAtTheEnd() const { return !pastTheEnd || heldAtTheEnd; }
    // Whether bytes after that end were given as samples while they could still be metadata.
    bool GaveUndecided() const { return gaveUndecided; }

private:
    template <class Source>
    friend SF_VIRTUAL_IO& ReadingCalls();

    sf_count_t Length() const { return kStreamLength - layout.start; }
    sf_count_t Position() const { return position; }

    sf_count_t Seek(sf_count_t offset, int whence)
    {
        const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : kStreamLength - layout.start;
        if (from + offset < 0)
            return -1;
        position = from + offset;
        return position;
    }

    sf_count_t Read(char* bytes, sf_count_t count)
    {
        const sf_count_t end = layout.SampleBytes();
        sf_count_t done = 0;
        if (position < end) {
            const sf_count_t part = std::min(count, end - position);
            done = FromStream(bytes, part);
            if (done < part || done == count)
                return done;
        }
        if (!pastTheEnd)
            return done;
        if (!judged) {
            judged = true;
            HoldBack(end);
        }
        if (heldAtTheEnd)
            return done;
        // The bytes held back, then the stream.
        const sf_count_t heldEnd = end + static_cast<sf_count_t>(held.size());
        if (position < heldEnd) {
            const sf_count_t part = std::min(count - done, heldEnd - position);
            std::memcpy(bytes + done, held.data() + (position - end), static_cast<std::size_t>(part));
            position += part;
            done += part;
        }
        if (done < count)
            done += FromStream(bytes + done, count - done);
        return done;
    }

    // A stream this long whose size is true ends in chunks or tags after the end its header states,
    // which are known to be such only at the stream's end: the bytes after that end are held back
    // while they may be metadata, up to PipedInput::kMostHeldBack, and are samples from the first
    // that makes them none, or from that bound on.
    void HoldBack(sf_count_t end)
    {
        const FollowingBytes& judge = *stream.Following();
        stream.Seek(layout.start + end, SEEK_SET);
        if (judge.MayBeMetadata())
            held.reserve(PipedInput::kMostHeldBack);
        while (judge.MayBeMetadata() && !stream.EndedAt() && held.size() < PipedInput::kMostHeldBack) {
            const std::size_t had = held.size();
            held.resize(std::min(had + kHoldingStep, PipedInput::kMostHeldBack));
            held.resize(had + static_cast<std::size_t>(
                                  stream.Read(held.data() + had, static_cast<sf_count_t>(held.size() - had))));
        }
        heldAtTheEnd = stream.EndedAt() && judge.Verdict() != AfterSound::kAudio;
        gaveUndecided = !heldAtTheEnd && judge.MayBeMetadata();
        if (heldAtTheEnd)
            held = std::string();
    }

    sf_count_t FromStream(char* bytes, sf_count_t count)
    {
        stream.Seek(layout.start + position, SEEK_SET);
        const sf_count_t got = stream.Read(bytes, count);
        position += got;
        return got;
    }

    InputStream& stream;
    SoundLayout layout;
    bool pastTheEnd;
    bool judged = false;
    bool heldAtTheEnd = false;
    bool gaveUndecided = false;
    std::string held;  // the bytes after the end the header states, held back to judge them
    sf_count_t position = 0;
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
        const bool soundBeforeFormat = SoundBeforeFormat(descriptor, start, failure);
        if (failure.empty() && !soundBeforeFormat) {
            stream = std::make_unique<InputStream>(descriptor, std::move(start));
            return;
        }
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
    SNDFILE* file = sf_open_virtual(&ReadingCalls<InputStream>(), SFM_READ, &info, stream.get());
    if (!file)
        return nullptr;
    layout = stream->KeptLayout();
    noLength = layout.AnnouncesNoLength() || stream->SizeLimited() || info.frames >= kReckonedFrames;
    if (layout.Found())
        stream->Watch(layout);
    return file;
}

SNDFILE* PipedInput::OpenSamples(int rawFormat, int rate, int channels)
{
    samples = std::make_unique<StreamedSamples>(*stream, layout, layout.AnnouncesNoLength());
    SF_INFO info{0, rate, channels, rawFormat, 0, 0};
    SNDFILE* file = sf_open_virtual(&ReadingCalls<StreamedSamples>(), SFM_READ, &info, samples.get());
    if (!file)
        samples.reset();
    return file;
}

std::int64_t PipedInput::ReadToTheEnd()
{
    if (!stream)
        return 0;
    const std::int64_t length = stream->ReadToTheEnd();
    const FollowingBytes* judge = stream->Following();
    if (!judge)
        return 0;
    // Samples read on past the end the header states were all taken as audio.
    if (samples && !samples->StoppedAtTheEnd()) {
        if (samples->GaveUndecided() && judge->Verdict() == AfterSound::kMetadata)
            metadataGiven = length - layout.End();
        return 0;
    }
    return judge->Verdict() == AfterSound::kAudio ? length - layout.End() : 0;
}

std::string PipedInput::CopyPath() const
{
    return copy >= 0 ? "/proc/self/fd/" + std::to_string(copy) : std::string();
}

std::optional<std::int64_t> PipedInput::EndedAt() const
{
    return stream ? stream->EndedAt() : std::nullopt;
}

std::string PipedInput::ReadFailure() const { return stream ? stream->ReadFailure() : std::string(); }
