#include "host/audio_reader.h"

#include "host/host_error.h"
#include "host/mpeg_decoder.h"
#include "host/piped_input.h"
#include "host/stated_length.h"
#include "host/virtual_io.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// Frames moved through libsndfile per call; the interleaving buffer holds this many.
constexpr int kChunkFrames = 4096;

// The length libsndfile is told of a file read to its end: unknown, so as large as can be while
// offsets from it stay in range.
constexpr sf_count_t kUnknownFileLength = SF_COUNT_MAX / 2;

// What libsndfile logged as it read the header: sizes it found wrong, fields it keeps to itself.
std::string LibraryLog(SNDFILE* file)
{
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    return log;
}

// The largest excess of a size the header claims for the sound data over what libsndfile found in
// the file, from its log lines "data : CLAIMED (should be FOUND)" (a WAV's, "SSND" an AIFF's, "Data
// Size" an AU's); 0 when no claim reaches past the end. Other claims are about other things (the
// whole file's size, a byte rate that only estimates a block-coded stream's).
std::int64_t ClaimedBeyondTheEnd(SNDFILE* file)
{
    const std::string log = LibraryLog(file);
    static const std::regex claim(R"((?:^|\n) *(?:data|SSND|Data Size|BODY) *: (\d+) \(should be (\d+)\))");
    std::int64_t excess = 0;
    for (auto match = std::sregex_iterator(log.begin(), log.end(), claim); match != std::sregex_iterator(); ++match) {
        const std::int64_t claimed = std::stoll((*match)[1].str());
        const std::int64_t found = std::stoll((*match)[2].str());
        // One byte more is the pad byte after odd-sized data that many writers leave out.
        if (claimed < kUnknownSoundSize && claimed - found > 1)
            excess = std::max(excess, claimed - found);
    }
    return excess;
}

// A file's bytes where they lie.
class HeaderReader {
public:
    explicit HeaderReader(const std::string& path) : file(path, std::ios::binary)
    {
        std::error_code error;
        length = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
        if (error)
            length = 0;
    }

    std::int64_t Length() const { return length; }

    // Up to `count` bytes at `offset`, fewer at the end.
    std::string Bytes(std::int64_t offset, std::int64_t count)
    {
        count = std::clamp<std::int64_t>(length - offset, 0, count);
        std::string bytes(static_cast<std::size_t>(count), '\0');
        file.clear();
        if (count > 0 && (!file.seekg(offset) || !file.read(bytes.data(), count)))
            return {};
        return bytes;
    }

private:
    std::ifstream file;
    std::int64_t length = 0;
};

// A size that FileBytes shows in place of a field of the file.
struct ShownSize {
    std::int64_t at = -1;  // none
    std::int64_t size = 0;
    std::size_t width = 4;
    bool bigEndian = false;
};

// Standard error sent to /dev/null while it lives: libraries under libsndfile print to it (libmpg123
// its notes on an MP3 that it opens, a Xing header that does not match the file), where orma's own
// lines belong.
class SilencedStandardError {
public:
    SilencedStandardError() : saved(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~SilencedStandardError()
    {
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    }
    SilencedStandardError(const SilencedStandardError&) = delete;
    SilencedStandardError& operator=(const SilencedStandardError&) = delete;

private:
    int saved;
};

// libsndfile's raw format of the samples that `file` holds: their sample format, in their byte
// order.
int RawFormat(SNDFILE* file, int subtype)
{
    const bool swapped = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    const bool little = (std::endian::native == std::endian::little) != swapped;
    return SF_FORMAT_RAW | subtype | (little ? SF_ENDIAN_LITTLE : SF_ENDIAN_BIG);
}

}  // namespace

// A file's bytes from `start` as libsndfile's virtual I/O: the samples of a file read to its end as
// raw samples (its length unknown, so that the file is read as far as it has come when read), or the
// whole file with its sound size shown as libsndfile takes it (see SoundLayout::SizeLibsndfileTakes,
// StatedLength::CafSizeLibsndfileTakes).
class FileBytes {
public:
    // Takes `fileDescriptor` (-1: none, which IsOpen says).
    FileBytes(int fileDescriptor, std::int64_t firstByte, bool lengthUnknown, ShownSize shown = {})
        : descriptor(fileDescriptor), start(firstByte), unknownLength(lengthUnknown), patchAt(shown.at),
          patch(shown.width, '\0')
    {
        for (std::size_t i = 0; i < patch.size(); ++i)
            patch[shown.bigEndian ? patch.size() - 1 - i : i] = static_cast<char>(shown.size >> (8 * i));
    }
    FileBytes(const std::string& path, std::int64_t firstByte, bool lengthUnknown, ShownSize shown = {})
        : FileBytes(open(path.c_str(), O_RDONLY | O_CLOEXEC), firstByte, lengthUnknown, shown)
    {
    }
    ~FileBytes()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool IsOpen() const { return descriptor >= 0; }
    const std::string& ReadFailure() const { return failure; }

private:
    template <class Source>
    friend SF_VIRTUAL_IO& ReadingCalls();

    sf_count_t Position() const { return position; }

    sf_count_t Length() const
    {
        struct stat status{};
        if (unknownLength || fstat(descriptor, &status) != 0)
            return kUnknownFileLength - start;
        return status.st_size - start;
    }

    sf_count_t Seek(sf_count_t offset, int whence)
    {
        const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : Length();
        if (from + offset < 0)
            return -1;
        position = from + offset;
        return position;
    }

    sf_count_t Read(char* bytes, sf_count_t count)
    {
        sf_count_t done = 0;
        while (done < count) {
            const ssize_t got = pread(descriptor, bytes + done, static_cast<std::size_t>(count - done),
                                      static_cast<off_t>(start + position + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failure = std::strerror(errno);
            if (got <= 0)
                break;
            done += got;
        }
        for (sf_count_t i = std::max<sf_count_t>(0, patchAt - position);
             patchAt >= 0 && i < done && position + i < patchAt + static_cast<sf_count_t>(patch.size()); ++i)
            bytes[i] = patch[static_cast<std::size_t>(position + i - patchAt)];
        position += done;
        return done;
    }

    int descriptor;
    sf_count_t start;
    bool unknownLength;
    sf_count_t patchAt;
    std::string patch;
    sf_count_t position = 0;
    std::string failure;
};

AudioFileReader::AudioFileReader(const std::string& filePath) : path(filePath)
{
    SF_INFO info{};
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw Failure("cannot read audio file " + path + ": it is a folder");
    // A "-" that can seek is a file on standard input.
    std::string source = path == "-" ? "/dev/stdin" : path;
    std::optional<HeaderReader> header;
    bool sizeLimited = false;
    // The samples of a file read to its end, from `start` on, as raw samples.
    const auto openRawSamples = [&](std::int64_t start) {
        fileBytes = std::make_unique<FileBytes>(source, start, true);
        SF_INFO rawInfo{0, info.samplerate, info.channels, RawFormat(file, info.format & SF_FORMAT_SUBMASK), 0, 0};
        if (fileBytes->IsOpen())
            samples = sf_open_virtual(&ReadingCalls<FileBytes>(), SFM_READ, &rawInfo, fileBytes.get());
    };
    // A CAF whose data chunk libsndfile refuses is shown to it as far as the input holds it.
    const auto openCafAsHeld = [&](int descriptor) {
        fileBytes = std::make_unique<FileBytes>(
            descriptor, 0, false, ShownSize{statement.sizeField, *statement.CafSizeLibsndfileTakes(), 8, true});
        if (fileBytes->IsOpen())
            file = sf_open_virtual(&ReadingCalls<FileBytes>(), SFM_READ, &info, fileBytes.get());
    };
    if (const int descriptor = PipedInput::DescriptorOf(path); descriptor >= 0)
        piped = std::make_unique<PipedInput>(descriptor, path);
    // A stream copied into a file (read with seeks, or for the order of its chunks) is read by a
    // file's rules.
    const bool streamed = piped && piped->CopyPath().empty();
    if (piped && !streamed)
        source = piped->CopyPath();
    if (streamed) {
        file = piped->Open(info);
    } else if (std::filesystem::is_regular_file(source, error)) {
        header.emplace(source);
        const HeaderBytes bytes = [&](std::int64_t offset, std::int64_t count) { return header->Bytes(offset, count); };
        layout = ReadSoundLayout(bytes);
        statement = ReadStatedLength(bytes, header->Length());
        if (const std::int64_t size = layout.SizeLibsndfileTakes(); layout.Found() && size != layout.size) {
            fileBytes = std::make_unique<FileBytes>(source, 0, false,
                                                    ShownSize{layout.chunk - 4, size, 4, layout.bigEndian});
            if (fileBytes->IsOpen())
                file = sf_open_virtual(&ReadingCalls<FileBytes>(), SFM_READ, &info, fileBytes.get());
            layout.size = size;
            sizeLimited = true;
        } else if (statement.CafSizeLibsndfileTakes()) {
            openCafAsHeld(open(source.c_str(), O_RDONLY | O_CLOEXEC));
        } else {
            const SilencedStandardError silenced;
            file = sf_open((piped ? source : path).c_str(), SFM_READ, &info);
        }
    } else {
        const SilencedStandardError silenced;
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file)
        throw Failure("cannot read audio file " + path + ": " + sf_strerror(nullptr));
    format = {info.format, info.samplerate, info.channels};
    const auto refuse = [&](const std::string& why) {
        sf_close(file);
        file = nullptr;
        return Failure(path + ": " + why);
    };
    if (info.channels < 1)
        throw refuse("the file has no channels");
    if (info.samplerate < kLowestRate || info.samplerate > kHighestRate)
        throw refuse("a rate of " + std::to_string(info.samplerate) + " Hz is outside " + std::to_string(kLowestRate) +
                     ".." + std::to_string(kHighestRate) + " Hz");
    missingBytes = std::max(ClaimedBeyondTheEnd(file), statement.MissingBytes());
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (major == SF_FORMAT_MPEG) {
        // libsndfile keeps the format, the metadata and the length estimate.
        const int descriptor = open(source.c_str(), O_RDONLY | O_CLOEXEC);
        try {
            if (descriptor < 0)
                throw Failure("cannot read audio file " + path + ": " + std::strerror(errno));
            mpeg = std::make_unique<MpegDecoder>(descriptor, path);
        } catch (const HostError&) {
            sf_close(file);
            file = nullptr;
            throw;
        }
        if (mpeg->Rate() != info.samplerate || mpeg->Channels() != info.channels)
            throw refuse("its MPEG decoder finds " + std::to_string(mpeg->Channels()) + " channels at " +
                         std::to_string(mpeg->Rate()) + " Hz where its header says " +
                         std::to_string(info.channels) + " at " + std::to_string(info.samplerate) + " Hz");
    }
    // Samples of a fixed size can be read as raw samples, which no size field limits.
    const bool raw = BytesPerSample(subtype) > 0;
    bool noLength = info.frames == SF_COUNT_MAX || sizeLimited || statement.AnnouncesNoLength();
    // The samples of a header that states none, where copies of the header lie around them (sox's
    // CAF and Wave64 into a pipe): read to the last copy, else to the end; false where there are none.
    const auto openAmidHeaderCopies = [&](const HeaderBytes& bytes) {
        const auto amid = SamplesAmidHeaderCopies(bytes, statement);
        if (!amid)
            return false;
        if (amid->size)
            lastFrame = *amid->size / BytesPerFrame(format);
        noLength = !lastFrame;
        openRawSamples(amid->start);
        return true;
    };
    if (streamed) {
        layout = piped->Layout();
        noLength = noLength || piped->AnnouncesNoLength();
        if (layout.Found() && raw)
            samples = piped->OpenSamples(RawFormat(file, subtype), info.samplerate, info.channels);
    } else if (header && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF ||
                          major == SF_FORMAT_AU)) {
        const std::int64_t following = header->Length() - layout.End();
        const auto bytes = [&](std::int64_t offset, std::int64_t count) { return header->Bytes(offset, count); };
        const AfterSound after = layout.Found() ? WhatFollows(layout, bytes, following) : AfterSound::kNothing;
        // A header that announces no length of a file whose size is true anyway: chunks or tags follow.
        noLength = noLength || (layout.AnnouncesNoLength() && after != AfterSound::kMetadata);
        if (after == AfterSound::kAudio && !(noLength && raw))
            leftOutBytes = following;
        if (noLength && raw && layout.Found())
            openRawSamples(layout.start);
    } else if (const SoundLayout stated = statement.Layout();
               header && stated.Found() && (raw || statement.container != StatedLength::Container::kWave64)) {
        // What follows an RF64's, Wave64's or CAF's samples is judged as a WAV's is.
        const std::int64_t following = header->Length() - stated.End();
        const auto bytes = [&](std::int64_t offset, std::int64_t count) { return header->Bytes(offset, count); };
        const AfterSound after = following > 0 ? WhatFollows(stated, bytes, following) : AfterSound::kNothing;
        // A size of 0 before audio is what a writer leaves that could not go back (ffmpeg's RF64 and
        // sox's CAF into a pipe): no length, unless copies of the header around the samples give it.
        if (after == AfterSound::kAudio && stated.size == 0 && raw) {
            if (!openAmidHeaderCopies(bytes)) {
                noLength = true;
                openRawSamples(stated.start);
            }
        } else {
            if (after == AfterSound::kAudio)
                leftOutBytes = following;
            // libsndfile reads a Wave64 on to the file's end, whatever follows its samples.
            if (statement.container == StatedLength::Container::kWave64)
                lastFrame = std::min<std::int64_t>(info.frames, stated.size / BytesPerFrame(format));
        }
        layout = {};
    } else if (header && raw && statement.container == StatedLength::Container::kWave64 &&
               statement.AnnouncesNoLength()) {
        // sox writes a Wave64 into a pipe between copies of its header, which are no samples.
        openAmidHeaderCopies([&](std::int64_t offset, std::int64_t count) { return header->Bytes(offset, count); });
        layout = {};
    } else {
        layout = {};
    }
    if (!noLength)
        frames = lastFrame.value_or(info.frames);
    interleaved.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info.channels));
}

AudioFileReader::Difference AudioFileReader::Shortfall(std::int64_t framesRead) const
{
    const auto frameCount = [](std::int64_t count) {
        return std::to_string(count) + (count == 1 ? " frame" : " frames");
    };
    // An MP3's length is an estimate (from its Xing header or its bit rate), which the frames decoded
    // may miss either way; its decoder knows what it skipped.
    if (mpeg) {
        const MpegDecoder::Difference left = mpeg->LeftOut(framesRead);
        return {left.what, left.read};
    }
    if (statement.LacksItsEnd())
        return {"the file is cut short: its Ogg stream lacks the page that ends it; " + frameCount(framesRead) +
                    " are there",
                "what is there"};
    // A FLAC decoder that failed at the input's end met a frame cut short, which the header's count
    // below tells where it gives one; one that failed before it, or in all the frames the header
    // announces, met damage.
    if (flacStop == FlacStop::kBeforeTheEnd || (flacStop == FlacStop::kAtTheEnd && frames && framesRead >= *frames))
        return {"the file is damaged: its FLAC decoder fails after " +
                    (frames ? std::to_string(framesRead) + " of the " + frameCount(*frames) + " its header announces"
                            : frameCount(framesRead)),
                "the " + std::to_string(framesRead) + " decoded"};
    if (flacStop == FlacStop::kAtTheEnd && !frames)
        return {"the file is cut short: it ends within a FLAC frame; " + frameCount(framesRead) + " are there",
                "what is there"};
    const int frameBytes = BytesPerFrame(format);
    if (metadataRendered > 0 && frameBytes > 0) {
        const std::int64_t stated = layout.SampleBytes() / frameBytes;
        return {"the " + std::to_string(metadataRendered) + " bytes after the " + frameCount(stated) +
                    " that its sound size states turned out to be chunks or tags, past the " +
                    std::to_string(PipedInput::kMostHeldBack >> 20) + " MiB held back to judge them",
                "them too, as " + std::to_string(framesRead - stated) + " more frames"};
    }
    // A header that announces no length was read to the input's end, unless libsndfile reads its
    // samples no further than the size field states (block-coded ones).
    if (!frames && leftOutBytes == 0)
        return {};
    if (!frames && frameBytes == 0)
        return {"its header announces no length, but " + SampleFormatName(format.format & SF_FORMAT_SUBMASK) +
                    " is read no further than its first " + std::to_string(layout.SampleBytes()) + " bytes, and " +
                    std::to_string(leftOutBytes) + " more bytes follow",
                "the first " + frameCount(framesRead)};
    // Else samples held at the end the size field states, where what follows began like a chunk or
    // a tag but was none.
    std::int64_t announced = frames.value_or(framesRead);
    if (const std::int64_t blockCoded = frameBytes == 0 ? layout.BlockCodedFrames() : 0; blockCoded > 0) {
        if (framesRead < blockCoded)
            return {"the file is cut short: its header announces " + frameCount(blockCoded) + ", " +
                        std::to_string(framesRead) + " are there",
                    "what is there"};
        // Frames past the count of the fact chunk are the last block's padding.
        announced = framesRead;
    } else if (missingBytes > 0) {
        if (frameBytes == 0)
            return {"the file is cut short: its header announces " + std::to_string(missingBytes) +
                        " more bytes of audio than it holds; " + frameCount(framesRead) + " are there",
                    "what is there"};
        // The claim counts whole frames; the file may end inside one, which is not read.
        announced += (missingBytes + frameBytes - 1) / frameBytes;
    }
    if (announced == framesRead && leftOutBytes > 0) {
        const bool inFrames = frameBytes > 0 && leftOutBytes >= frameBytes;
        const std::int64_t count = inFrames ? leftOutBytes / frameBytes : leftOutBytes;
        // What a writer that counted the size in 32 bits leaves out past 4 GiB.
        const bool wrapped = !statement.Found() && leftOutBytes % (std::int64_t{1} << 32) == 0;
        return {"its header announces " + frameCount(announced) + ", but " + std::to_string(count) + " more " +
                    (inFrames ? "frame" : "byte") + (count == 1 ? " follows" : "s follow") + " them in the " +
                    (piped ? "stream" : "file") + (wrapped ? " (its 32-bit size field wrapped at 4 GiB)" : ""),
                "the " + std::to_string(announced) + " announced only"};
    }
    if (announced == framesRead)
        return {};
    if (framesRead < announced)
        return {"the file is cut short: its header announces " + frameCount(announced) + ", " +
                    std::to_string(framesRead) + " are there",
                "what is there"};
    return {"its header announces " + frameCount(announced) + ", but it holds " + std::to_string(framesRead),
            "all " + std::to_string(framesRead)};
}

AudioFileReader::~AudioFileReader()
{
    if (samples)
        sf_close(samples);
    if (file)
        sf_close(file);
}

int AudioFileReader::Read(float* const* channels, int wanted)
{
    // A FLAC decoder that failed gives no more frames.
    if (flacStop != FlacStop::kNone)
        return 0;
    SNDFILE* from = samples ? samples : file;
    const auto channelCount = static_cast<std::size_t>(format.channels);
    const auto failed = [&] {
        if (sf_error(from) != SF_ERR_NO_ERROR)
            return std::string(sf_strerror(from));
        if (piped && !piped->ReadFailure().empty())
            return piped->ReadFailure();
        return fileBytes ? fileBytes->ReadFailure() : std::string();
    };
    int done = 0;
    while (done < wanted) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(
            std::min(kChunkFrames, wanted - done), lastFrame.value_or(framesGiven + kChunkFrames) - framesGiven));
        if (chunk <= 0)
            break;
        auto got = mpeg ? mpeg->Read(interleaved.data(), chunk)
                        : static_cast<int>(sf_readf_float(from, interleaved.data(), chunk));
        const std::string failure = failed();
        // The frames before a FLAC decoder's failure stand; Shortfall says why they end.
        const bool decoderFailed = !failure.empty() && (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC &&
                                   FlacDecoderStop(LibraryLog(from)) != FlacStop::kNone;
        if (!failure.empty() && !decoderFailed)
            throw Failure("cannot read audio file " + path + ": " + failure);
        // libsndfile decodes blocks that a stream cut short no longer holds (IMA ADPCM's as
        // silence or noise): a stream gives the frames of the blocks it holds, as a file does.
        if (const auto length = piped && layout.framesPerBlock > 0 ? piped->EndedAt() : std::nullopt;
            length && *length < layout.End())
            got = static_cast<int>(std::clamp<std::int64_t>(
                layout.FramesInBlocks(*length - layout.start) - framesGiven, 0, got));
        framesGiven += got;
        for (std::size_t c = 0; c < channelCount; ++c) {
            float* out = channels[c] + done;
            for (int i = 0; i < got; ++i)
                out[i] = interleaved[static_cast<std::size_t>(i) * channelCount + c];
        }
        done += got;
        if (decoderFailed) {
            // libsndfile's decoder goes on where it still holds frames after damage; at a frame cut
            // short it meets the end.
            const bool decodesOn = sf_readf_float(from, interleaved.data(), chunk) > 0;
            flacStop = decodesOn ? FlacStop::kBeforeTheEnd : FlacDecoderStop(LibraryLog(from));
            break;
        }
        if (got < chunk) {
            if (piped && piped->CopyPath().empty() && !readToTheEnd) {
                readToTheEnd = true;
                leftOutBytes = piped->ReadToTheEnd();
                metadataRendered = piped->MetadataGivenAsSamples();
                if (!piped->ReadFailure().empty())
                    throw Failure("cannot read audio file " + path + ": " + piped->ReadFailure());
            }
            break;
        }
    }
    return done;
}

std::vector<std::pair<int, std::string>> AudioFileReader::Texts() const
{
    std::vector<std::pair<int, std::string>> texts;
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char* text = sf_get_string(file, type); text && *text)
            texts.emplace_back(type, text);
    return texts;
}

std::vector<int> AudioFileReader::ChannelMap() const
{
    std::vector<int> map(static_cast<std::size_t>(format.channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) != SF_TRUE)
        map.clear();
    return map;
}

std::optional<BroadcastExtension> AudioFileReader::Broadcast() const
{
    if (!IsWaveFamily(format.format & SF_FORMAT_TYPEMASK))
        return std::nullopt;
    return ReadBroadcastExtension(file);
}

std::optional<std::uint32_t> AudioFileReader::StatedChannelMask() const
{
    if (!IsWaveFamily(format.format & SF_FORMAT_TYPEMASK))
        return std::nullopt;
    // libsndfile keeps the mask to itself but logs it as it reads the fmt chunk, also from a pipe,
    // whose header is gone once read.
    const std::string log = LibraryLog(file);
    static const std::regex stated(R"(Channel Mask *: 0x([0-9A-Fa-f]{1,8})\b)");
    std::smatch match;
    if (!std::regex_search(log, match, stated))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}
