#include "host/audio_reader.h"

#include "host/host_error.h"
#include "host/piped_input.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// Frames moved through libsndfile per call; the interleaving buffer holds this many.
constexpr int kChunkFrames = 4096;

// Claimed sizes at or above this mean "length unknown" (a writer that could not seek back).
constexpr std::int64_t kUnknownLength = kUnknownSoundSize;

// The largest excess of a size the header claims over what libsndfile found in the file, from its
// log lines "NAME : CLAIMED (should be FOUND)"; 0 when no claim reaches past the end.
std::int64_t ClaimedBeyondTheEnd(SNDFILE* file)
{
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    static const std::regex claim(R"((\d+) \(should be (\d+)\))");
    std::int64_t excess = 0;
    for (auto match = std::sregex_iterator(log.begin(), log.end(), claim); match != std::sregex_iterator(); ++match) {
        const std::int64_t claimed = std::stoll((*match)[1].str());
        const std::int64_t found = std::stoll((*match)[2].str());
        // One byte more is the pad byte after odd-sized data that many writers leave out.
        if (claimed < kUnknownLength && claimed - found > 1)
            excess = std::max(excess, claimed - found);
    }
    return excess;
}

// Reads a file's header fields in the byte order of its kind.
class HeaderReader {
public:
    HeaderReader(const std::string& path, bool bigEndianFields)
        : file(path, std::ios::binary), bigEndian(bigEndianFields)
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
        if (count > 0 && (!file.seekg(offset) || !file.read(bytes.data(), count)))
            return {};
        return bytes;
    }

    // The four bytes at `offset` as text, empty when they are not there.
    std::string Id(std::int64_t offset)
    {
        std::string id = Bytes(offset, 4);
        return id.size() == 4 ? id : std::string();
    }

    std::int64_t Size(std::int64_t offset)
    {
        const std::string field = Bytes(offset, 4);
        if (field.size() != 4)
            return -1;
        const auto byte = [&](std::size_t i) { return std::int64_t{static_cast<unsigned char>(field[i])}; };
        return bigEndian ? byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)
                         : byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
    }

    // Whether the bytes at `offset` begin what files carry after their sound: a chunk (a printable
    // ID and a size that fits in the file; with `chunks`) or a tag that taggers append (ID3v2, the
    // 128-byte ID3v1 "TAG", APE). Only the first thing after the sound is looked at: samples that a
    // header leaves out seldom begin like either, and what does is not plainly audio.
    bool MetadataAt(std::int64_t offset, bool chunks)
    {
        const std::string start = Bytes(offset, 10);
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(start[i]); };
        if (start.size() == 10 && start.compare(0, 3, "ID3") == 0 && byte(3) >= 2 && byte(3) <= 4 &&
            byte(4) != 0xFF && (byte(6) | byte(7) | byte(8) | byte(9)) < 0x80)
            return true;
        if (start.compare(0, 3, "TAG") == 0 && length - offset >= 128)
            return true;
        if (start.compare(0, 8, "APETAGEX") == 0)
            return true;
        const std::string id = start.substr(0, 4);
        const std::int64_t size = Size(offset + 4);
        return chunks && id.size() == 4 && size >= 0 && offset + 8 + size <= length &&
               std::all_of(id.begin(), id.end(), [](char c) { return c >= ' ' && c <= '~'; });
    }

private:
    std::ifstream file;
    bool bigEndian;
    std::int64_t length = 0;
};

// The bytes after the sound data that a WAV, AIFF or AU header announces, when they are audio that
// the header leaves out; 0 for other files. They are taken as audio when they begin neither a chunk
// (not in an AU) nor a tag (see HeaderReader::MetadataAt); a lone byte after the data is taken as
// its pad byte.
std::int64_t BytesLeftOut(const std::string& path, int major)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return 0;
    if (major == SF_FORMAT_AU) {
        HeaderReader au(path, HeaderReader(path, true).Id(0) == ".snd");
        const std::int64_t offset = au.Size(4);
        const std::int64_t size = au.Size(8);
        if (offset < 0 || size < 0 || size == 0xFFFFFFFF || au.MetadataAt(offset + size, false))
            return 0;
        return std::max<std::int64_t>(0, au.Length() - offset - size);
    }
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF)
        return 0;
    HeaderReader iff(path, HeaderReader(path, false).Id(0) != "RIFF");
    const std::string sound = major == SF_FORMAT_AIFF ? "SSND" : "data";
    for (std::int64_t offset = 12; offset + 8 <= iff.Length();) {
        const std::int64_t size = iff.Size(offset + 4);
        if (size < 0)
            return 0;
        if (iff.Id(offset) != sound) {
            offset += 8 + size + (size & 1);
            continue;
        }
        const std::int64_t end = offset + 8 + size;
        // Odd-sized data may lack the pad byte after it, as many writers leave it out.
        if (size >= kUnknownLength || end + 1 >= iff.Length() || iff.MetadataAt(end + (size & 1), true) ||
            ((size & 1) && iff.MetadataAt(end, true)))
            return 0;
        return iff.Length() - end;
    }
    return 0;
}

}  // namespace

AudioFileReader::AudioFileReader(const std::string& filePath) : path(filePath)
{
    SF_INFO info{};
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw Failure("cannot read audio file " + path + ": it is a folder");
    if (const int descriptor = PipedInput::DescriptorOf(path); descriptor >= 0) {
        piped = std::make_unique<PipedInput>(descriptor, path);
        file = piped->Open(info);
    } else {
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file)
        throw Failure("cannot read audio file " + path + ": " + sf_strerror(nullptr));
    format = {info.format, info.samplerate, info.channels};
    frames = info.frames;
    announcesLength = info.frames != SF_COUNT_MAX && !(piped && piped->AnnouncesNoLength());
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
    missingBytes = ClaimedBeyondTheEnd(file);
    // A "-" that can seek is a file on standard input.
    leftOutBytes = piped ? 0 : BytesLeftOut(path == "-" ? "/dev/stdin" : path, info.format & SF_FORMAT_TYPEMASK);
    interleaved.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info.channels));
}

AudioFileReader::Difference AudioFileReader::Shortfall(std::int64_t framesRead) const
{
    const auto frameCount = [](std::int64_t count) {
        return std::to_string(count) + (count == 1 ? " frame" : " frames");
    };
    // A stream of unknown length announces nothing; an MP3's length is an estimate (from its Xing
    // header or its bit rate), which the frames decoded may miss either way.
    if (!announcesLength || (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        return {};
    const int frameBytes = BytesPerFrame(format);
    std::int64_t announced = frames;
    if (missingBytes > 0) {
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
        return {"its header announces " + frameCount(announced) + ", but " + std::to_string(count) + " more " +
                    (inFrames ? "frame" : "byte") + (count == 1 ? " follows" : "s follow") + " them in the file",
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
    if (file)
        sf_close(file);
}

int AudioFileReader::Read(float* const* channels, int wanted)
{
    const auto channelCount = static_cast<std::size_t>(format.channels);
    int done = 0;
    while (done < wanted) {
        const int chunk = std::min(kChunkFrames, wanted - done);
        const auto got = static_cast<int>(sf_readf_float(file, interleaved.data(), chunk));
        if (sf_error(file) != SF_ERR_NO_ERROR)
            throw Failure("cannot read audio file " + path + ": " + sf_strerror(file));
        if (piped && !piped->ReadFailure().empty())
            throw Failure("cannot read audio file " + path + ": " + piped->ReadFailure());
        for (std::size_t c = 0; c < channelCount; ++c) {
            float* out = channels[c] + done;
            for (int i = 0; i < got; ++i)
                out[i] = interleaved[static_cast<std::size_t>(i) * channelCount + c];
        }
        done += got;
        if (got < chunk)
            break;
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
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    static const std::regex stated(R"(Channel Mask *: 0x([0-9A-Fa-f]{1,8})\b)");
    std::smatch match;
    if (!std::regex_search(log, match, stated))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}
