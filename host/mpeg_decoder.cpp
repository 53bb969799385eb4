#include "host/mpeg_decoder.h"

#include "host/host_error.h"
#include "host/mpeg_stream.h"

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

struct MpegDecoder::Source {
    explicit Source(int file) : descriptor(file) {}
    ~Source()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    int descriptor;
    std::int64_t position = 0;
    // Whether libmpg123 is told the file's length: without it, only a Xing header gives one.
    bool lengthKnown = true;
    std::string failure;

    std::int64_t Length() const
    {
        struct stat status{};
        return fstat(descriptor, &status) == 0 ? status.st_size : 0;
    }

    // Up to `count` bytes at `offset`, fewer at the end.
    std::string Bytes(std::int64_t offset, std::int64_t count) const
    {
        std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = pread(descriptor, bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }
};

namespace {

mpg123_ssize_t ReadBytes(void* self, void* bytes, std::size_t count)
{
    auto& source = *static_cast<MpegDecoder::Source*>(self);
    for (;;) {
        const ssize_t got = pread(source.descriptor, bytes, count, static_cast<off_t>(source.position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            source.failure = std::strerror(errno);
            return -1;
        }
        source.position += got;
        return got;
    }
}

off_t SeekBytes(void* self, off_t offset, int whence)
{
    auto& source = *static_cast<MpegDecoder::Source*>(self);
    if (whence == SEEK_END && !source.lengthKnown)
        return -1;
    const std::int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.position : source.Length();
    if (from + offset < 0)
        return -1;
    source.position = from + offset;
    return static_cast<off_t>(source.position);
}

std::string FrameCount(std::int64_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

}  // namespace

MpegDecoder::MpegDecoder(int descriptor, const std::string& inputName)
    : name(inputName), source(std::make_unique<Source>(descriptor))
{
    const auto fail = [&](const std::string& why) { return Failure("cannot read audio file " + name + ": " + why); };
    int error = MPG123_OK;
    decoder.reset(mpg123_new(nullptr, &error));
    handle = decoder.get();
    if (!handle)
        throw fail(mpg123_plain_strerror(error));
    // As libsndfile sets it up, but quiet, and resyncing past any length of damage (its limit is
    // 1 KiB), and without MPG123_NO_FRANKENSTEIN, which ends the stream at a header of another
    // format, such as damage forges: frames of another format are passed over here instead.
    mpg123_param2(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    mpg123_param2(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_param2(handle, MPG123_RESYNC_LIMIT, -1, 0.0);
    if (mpg123_replace_reader_handle(handle, ReadBytes, SeekBytes, nullptr) != MPG123_OK)
        throw fail(mpg123_strerror(handle));
    long streamRate = 0;
    int encoding = 0;
    // Opened without its length first: libmpg123 then gives one only where a Xing header states it
    // (with the length, it estimates one from the bit rate).
    source->lengthKnown = false;
    if (mpg123_open_handle(handle, source.get()) == MPG123_OK &&
        mpg123_getformat(handle, &streamRate, &channels, &encoding) == MPG123_OK) {
        announcedSamples = std::max<std::int64_t>(mpg123_length(handle), 0);
        announcedFrames = announcedSamples > 0 ? std::max<std::int64_t>(mpg123_framelength(handle), 0) : 0;
    }
    source->lengthKnown = true;
    source->position = 0;
    if (mpg123_open_handle(handle, source.get()) != MPG123_OK ||
        mpg123_getformat(handle, &streamRate, &channels, &encoding) != MPG123_OK)
        throw fail(source->failure.empty() ? mpg123_strerror(handle) : source->failure);
    if (encoding != MPG123_ENC_FLOAT_32)
        throw fail("the MPEG decoder gives no 32-bit float samples");
    rate = static_cast<int>(streamRate);
    samplesPerFrame = std::max(mpg123_spf(handle), 1);
    fileLength = source->Length();
    estimatedSamples = std::max<std::int64_t>(mpg123_length(handle), 0);
    // The first frame follows the tags at the start, and the Xing header's frame where one was read.
    nextFrame = firstFrame = PastTagsAndFrames(0, fileLength, announcedFrames > 0 ? 1 : 0);
}

void MpegDecoder::HandleDeleter::operator()(mpg123_handle_struct* handle) const { mpg123_delete(handle); }

MpegDecoder::~MpegDecoder() = default;

int MpegDecoder::Read(float* interleaved, int frames)
{
    int done = 0;
    while (done < frames) {
        if (decodedPosition == decodedFrames && !NextFrame())
            break;
        const auto count = static_cast<int>(std::min<std::int64_t>(frames - done, decodedFrames - decodedPosition));
        std::copy_n(decoded + decodedPosition * channels, static_cast<std::size_t>(count * channels),
                    interleaved + static_cast<std::size_t>(done * channels));
        decodedPosition += count;
        done += count;
    }
    return done;
}

bool MpegDecoder::NextFrame()
{
    while (!ended) {
        off_t number = 0;  // the frame's in the stream, counting those the decoder gives nothing of
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int status = mpg123_decode_frame(handle, &number, &audio, &bytes);
        if (!source->failure.empty())
            throw Failure("cannot read audio file " + name + ": " + source->failure);
        if (status == MPG123_NEW_FORMAT) {
            long frameRate = 0;
            int frameChannels = 0;
            int encoding = 0;
            mpg123_getformat(handle, &frameRate, &frameChannels, &encoding);
            inFormat = frameRate == rate && frameChannels == channels && encoding == MPG123_ENC_FLOAT_32;
            continue;
        }
        if (status != MPG123_OK) {
            Ended();
            break;
        }
        if (!inFormat)
            continue;
        // libsndfile's decode ends at the frames that a Xing header announces, as MPG123_NO_FRANKENSTEIN
        // has it: frames of another stream may follow.
        if (announcedFrames > 0 && number >= announcedFrames) {
            atAnnouncedEnd = true;
            Ended();
            break;
        }
        mpg123_frameinfo2 info{};
        mpg123_info2(handle, &info);
        const std::int64_t at = mpg123_framepos(handle);
        Skipped(nextFrame, at, number - lastNumber - 1);
        nextFrame = at + info.framesize;
        lastNumber = number;
        ++framesFound;
        frameBytes += info.framesize;
        largestFrame = std::max(largestFrame, info.framesize);
        decoded = reinterpret_cast<const float*>(audio);
        decodedFrames = static_cast<std::int64_t>(bytes / (sizeof(float) * static_cast<std::size_t>(channels)));
        decodedPosition = 0;
        // The encoder's delay may take a whole frame.
        if (decodedFrames > 0)
            return true;
    }
    decodedFrames = decodedPosition = 0;
    return false;
}

std::int64_t MpegDecoder::PastTagsAndFrames(std::int64_t from, std::int64_t to, std::int64_t frames) const
{
    while (from < to) {
        const std::string start = source->Bytes(from, kTagStartSeen);
        if (const std::int64_t tag = TagLengthAt(start, to - from); tag > 0) {
            from += tag;
        } else if (const int frame = MpegFrameLength(start); frames > 0 && frame > 0 && frame <= to - from) {
            from += frame;
            --frames;
        } else {
            break;
        }
    }
    return from;
}

// Bytes between two frames of the stream that the decoder gave, where it found no frame of it: damage,
// past the tags there and the `hidden` frames that it read but gave nothing of (the encoder's delay
// at the start, or frames that lean on the bytes of damaged ones).
void MpegDecoder::Skipped(std::int64_t from, std::int64_t to, std::int64_t hidden)
{
    from = PastTagsAndFrames(from, to, hidden);
    if (from >= to)
        return;
    damagedBytes += to - from;
    if (damagedPlaces++ == 0)
        firstDamage = from;
    lastDamageEnd = to;
}

// What is left after the last frame the decoder gave, past frames it gave nothing of (the encoder's
// padding) and before the tags at the end, is damage where it holds more than the rest of a frame
// cut short.
void MpegDecoder::Ended()
{
    ended = true;
    framesEnd = fileLength - TagsAtTheEnd(
                                 [&](std::int64_t offset, std::int64_t count) { return source->Bytes(offset, count); },
                                 fileLength);
    if (atAnnouncedEnd)
        return;
    const std::int64_t end = framesEnd;
    const std::int64_t rest = PastTagsAndFrames(nextFrame, end, INT64_MAX);
    const int cutShort = std::max(largestFrame, MpegFrameLength(source->Bytes(rest, 4)));
    if (end - rest >= std::max(cutShort, 1))
        Skipped(rest, end, 0);
}

MpegDecoder::Difference MpegDecoder::LeftOut(std::int64_t framesRead) const
{
    if (damagedBytes > 0) {
        // The stream's samples per byte: a Xing header's count over the frames' bytes, else the mean
        // of the frames decoded (which frames that damage forged may sway), else the estimate from
        // the first frame's.
        const std::int64_t streamBytes = framesEnd - firstFrame;
        const double samplesPerByte =
            announcedSamples > 0 && streamBytes > 0
                ? static_cast<double>(announcedSamples) / static_cast<double>(streamBytes)
            : frameBytes > 0 ? static_cast<double>(framesFound) * samplesPerFrame / static_cast<double>(frameBytes)
            : fileLength > 0 ? static_cast<double>(estimatedSamples) / static_cast<double>(fileLength)
                             : 0.0;
        const auto lost = static_cast<std::int64_t>(std::llround(static_cast<double>(damagedBytes) * samplesPerByte));
        const std::string where = damagedPlaces == 1 ? "at byte " + std::to_string(firstDamage)
                                                     : "in " + std::to_string(damagedPlaces) + " places from byte " +
                                                           std::to_string(firstDamage) + " to byte " +
                                                           std::to_string(lastDamageEnd);
        return {std::to_string(damagedBytes) + " bytes of damaged data skipped " + where + ", about " +
                    FrameCount(lost) + " lost",
                "the " + FrameCount(framesRead) + " decoded"};
    }
    if (announcedSamples - framesRead > samplesPerFrame)
        return {"the file is cut short: its Xing header announces " + FrameCount(announcedSamples) + ", " +
                    std::to_string(framesRead) + " are there",
                "what is there"};
    return {};
}
