#include "host/audio_file.h"

#include "host/host_error.h"
#include "host/output_length.h"
#include "host/piped_input.h"
#include "host/word_length.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// Frames moved through libsndfile per call; the interleaving buffers hold this many.
constexpr int kChunkFrames = 4096;
// 0.001 dB below full scale: 10^(-0.001 / 20).
constexpr double kFullScaleEdge = 0.9998848773724686;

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

// Bytes per frame of the sample formats that store each sample in a fixed size; 0 for the others.
int BytesPerFrame(const AudioFormat& format)
{
    int bytes = 0;
    switch (format.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: bytes = 1; break;
    case SF_FORMAT_PCM_16: bytes = 2; break;
    case SF_FORMAT_PCM_24: bytes = 3; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: bytes = 4; break;
    case SF_FORMAT_DOUBLE: bytes = 8; break;
    default: break;
    }
    return bytes * format.channels;
}

// The file formats written into a pipe: WAV and FLAC through OutputStream, the others by libsndfile,
// whose headers need nothing that comes last.
bool StreamsIntoPipe(int major)
{
    static const int kStreamed[] = {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_FLAC, SF_FORMAT_AU,
                                    SF_FORMAT_OGG, SF_FORMAT_RAW};
    return std::find(std::begin(kStreamed), std::end(kStreamed), major) != std::end(kStreamed);
}

std::string RefusedByPipe(const std::string& name, const std::string& container)
{
    return name + ": a pipe takes no " + container +
           " (its header is completed last); it takes WAV, FLAC, AU, OGG or RAW";
}

bool IsWaveFamily(int major) { return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64; }

// libsndfile's name of a format code, or empty.
std::string LibraryName(int code)
{
    SF_FORMAT_INFO info{};
    info.format = code;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        return {};
    return info.name;
}

// "WAV", "AIFF", "FLAC": libsndfile's name without its explanation in brackets.
std::string ContainerName(int major)
{
    std::string name = LibraryName(major);
    if (name.empty())
        return "format " + std::to_string(major >> 16);
    return name.substr(0, name.find(" ("));
}

std::string SampleFormatName(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit";
    case SF_FORMAT_PCM_16: return "16-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: break;
    }
    const std::string name = LibraryName(subtype);
    return name.empty() ? "sample format " + std::to_string(subtype) : name;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension without its dot, in lower case.
std::string ExtensionOf(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    return Lower(extension.empty() ? extension : extension.substr(1));
}

// The names users give some containers besides libsndfile's own.
constexpr std::pair<const char*, int> kCommonNames[] = {
    {"aif", SF_FORMAT_AIFF}, {"aifc", SF_FORMAT_AIFF}, {"ogg", SF_FORMAT_OGG},
    {"opus", SF_FORMAT_OGG}, {"mp3", SF_FORMAT_MPEG},  {"snd", SF_FORMAT_AU}};

// The container an extension names, or 0. Names that libsndfile gives to several containers
// ("wav": WAV, WAVEX, NIST) go to the first by code unless one is `preferred`.
int ContainerOfExtension(const std::string& extension, int preferred)
{
    for (const auto& [name, major] : kCommonNames)
        if (extension == name)
            return major;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension ||
            Lower(info.extension) != extension)
            continue;
        if (info.format == preferred)
            return preferred;
        if (found == 0 || info.format < found)
            found = info.format;
    }
    return found;
}

bool Writable(int format, int rate, int channels)
{
    SF_INFO info{};
    info.format = format;
    info.samplerate = rate;
    info.channels = channels;
    return sf_format_check(&info) != 0;
}

// 8-bit samples are unsigned in the WAV family and signed elsewhere.
int EightBit(int major) { return IsWaveFamily(major) ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8; }

// The sample formats a container holds, by their names ("8-bit, 16-bit or 24-bit").
std::string HeldSampleFormats(int major, int rate)
{
    static const int kCandidates[] = {SF_FORMAT_PCM_S8,  SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                                      SF_FORMAT_PCM_32,  SF_FORMAT_FLOAT,  SF_FORMAT_DOUBLE, SF_FORMAT_VORBIS,
                                      SF_FORMAT_OPUS,    SF_FORMAT_MPEG_LAYER_III,           SF_FORMAT_ULAW,
                                      SF_FORMAT_ALAW};
    std::vector<std::string> names;
    for (const int subtype : kCandidates) {
        const std::string name = SampleFormatName(subtype);
        if (Writable(major | subtype, rate, 1) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (names.empty())
        return "none that this host writes";
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

// The extensions naming a container that this host writes, in alphabetical order.
std::vector<std::string> WrittenExtensions()
{
    static const std::vector<std::string> extensions = [] {
        static const int kSamples[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, SF_FORMAT_PCM_S8,
                                       SF_FORMAT_VORBIS, SF_FORMAT_OPUS,   SF_FORMAT_MPEG_LAYER_III};
        // SD2 keeps its header in a resource fork, which a descriptor does not reach.
        const auto writable = [](int major) {
            return major != SF_FORMAT_SD2 && std::any_of(std::begin(kSamples), std::end(kSamples),
                               [major](int subtype) { return Writable(major | subtype, 44100, 1); });
        };
        std::vector<std::string> names;
        for (const auto& [name, major] : kCommonNames)
            if (writable(major))
                names.emplace_back(name);
        int count = 0;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO info{};
            info.format = i;
            if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension &&
                writable(info.format))
                names.push_back(Lower(info.extension));
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return extensions;
}

}  // namespace

// Where libsndfile writes every output, through its virtual I/O: a failed write keeps its cause
// (libsndfile and libFLAC report a full disk as an error of their own). libsndfile writes a WAV's
// header first and again, with the sizes, when it closes; a pipe cannot take the second, so it gets
// the first with the streaming sizes (0x7FFFF000) instead. libFLAC's closing rewrite of its stream
// information is dropped the same way: the stream then announces no length, as a stream may.
// libsndfile describes float samples in a WAV with a fmt chunk of 16 bytes where readers expect
// the 18 of a format other than PCM (with cbSize 0): the header gets the 2 bytes, and everything
// after it moves by 2. A WAVE_FORMAT_EXTENSIBLE header gets the channel mask asked for (libsndfile
// writes its default for the channel count). A file that would grow past `largest` bytes (0: no
// limit) fails with `limitText` instead.
class OutputStream {
public:
    OutputStream(int outputDescriptor, bool isSeekable, bool isWave, std::uint32_t mask = 0,
                 std::int64_t largestFile = 0, std::string limitMessage = {})
        : descriptor(outputDescriptor), seekable(isSeekable), wave(isWave), channelMask(mask),
          largest(largestFile), limitText(std::move(limitMessage))
    {
    }

    static SF_VIRTUAL_IO& Calls()
    {
        static SF_VIRTUAL_IO calls{
            [](void* self) -> sf_count_t { return static_cast<OutputStream*>(self)->length; },
            [](sf_count_t offset, int whence, void* self) -> sf_count_t {
                return static_cast<OutputStream*>(self)->Seek(offset, whence);
            },
            [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [](const void* bytes, sf_count_t count, void* self) -> sf_count_t {
                return static_cast<OutputStream*>(self)->Write(static_cast<const char*>(bytes), count);
            },
            [](void* self) -> sf_count_t { return static_cast<OutputStream*>(self)->position; }};
        return calls;
    }

    // After sf_close: a WAV without samples gets its header now; a file, the header with its sizes.
    bool Finish()
    {
        if (!wave || failed)
            return !failed;
        if (!started)
            return Start();
        if (headerRewritten && seekable) {
            const std::string patched = Patched(header.substr(0, static_cast<std::size_t>(dataStart)));
            return patched.size() == static_cast<std::size_t>(dataStart + shift) &&
                   Send(patched.data(), patched.size(), 0);
        }
        return true;
    }

    // The reason of a failed write, when there was one.
    const std::string& Failure() const { return reason; }

    // The first four bytes of the header as last written ("RIFF", "RF64", ...).
    std::string HeaderId() const { return header.substr(0, 4); }

private:
    sf_count_t Seek(sf_count_t offset, int whence)
    {
        position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length) + offset;
        return position;
    }

    sf_count_t Write(const char* bytes, sf_count_t count)
    {
        sf_count_t done = 0;
        // The header, kept until the samples start (libsndfile may write it again, longer, before
        // them) and whenever libsndfile writes it again.
        if (wave && (dataStart < 0 || position < dataStart)) {
            const sf_count_t part = started ? std::min(count, dataStart - position) : count;
            if (!started && position == 0)
                header.clear();
            if (header.size() < static_cast<std::size_t>(position + part))
                header.resize(static_cast<std::size_t>(position + part));
            header.replace(static_cast<std::size_t>(position), static_cast<std::size_t>(part), bytes,
                           static_cast<std::size_t>(part));
            done = part;
            if (started)
                headerRewritten = true;
            else
                dataStart = DataStart(header);
        }
        if (done < count) {
            if (wave && !started && !Start())
                return 0;
            if (!Send(bytes + done, static_cast<std::size_t>(count - done), position + done + shift))
                return 0;
            done = count;
        }
        position += done;
        length = std::max(length, position);
        return done;
    }

    // Sends the header as the samples start (or, without samples, at the end).
    bool Start()
    {
        started = true;
        if (dataStart < 0)
            return Fail("libsndfile wrote no WAV data chunk");
        const auto start = static_cast<std::size_t>(dataStart);
        const std::string patched = Patched(header.substr(0, start));
        shift = static_cast<int>(patched.size() - start);
        // Samples written with the header (libsndfile writes them apart) follow it.
        return Send(patched.data(), patched.size(), 0) &&
               Send(header.data() + start, header.size() - std::min(start, header.size()), dataStart + shift);
    }

    // Writes at `at` (the output's own offset); a pipe takes only what follows what it has.
    bool Send(const char* bytes, std::size_t count, std::int64_t at)
    {
        if (largest > 0 && at + static_cast<std::int64_t>(count) > largest)
            return Fail(limitText);
        if (!seekable) {
            if (at + static_cast<std::int64_t>(count) <= sent)
                return true;
            if (at > sent)
                return Fail("the format needs to go back in its output, which a pipe cannot");
            bytes += sent - at;
            count -= static_cast<std::size_t>(sent - at);
        }
        while (count > 0) {
            const ssize_t written = seekable ? pwrite(descriptor, bytes, count, at) : ::write(descriptor, bytes, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return Fail(written < 0 ? std::strerror(errno) : "nothing written");
            bytes += written;
            count -= static_cast<std::size_t>(written);
            at += written;
            sent = std::max(sent, at);
        }
        return true;
    }

    bool Fail(const std::string& why)
    {
        if (!failed)
            reason = why;
        failed = true;
        return false;
    }

    // A header field of `size` bytes: little-endian in RIFF, big-endian in RIFX.
    static std::uint32_t Field(const std::string& bytes, std::size_t at, std::size_t size = 4)
    {
        const bool bigEndian = bytes.compare(0, 4, "RIFX") == 0;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]))
                     << (8 * (bigEndian ? size - 1 - i : i));
        return value;
    }

    static void SetField(std::string& bytes, std::size_t at, std::uint32_t value)
    {
        const bool bigEndian = bytes.compare(0, 4, "RIFX") == 0;
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + (bigEndian ? 3 - i : i)] = static_cast<char>(value >> (8 * i));
    }

    // Where the samples start once the header holds the data chunk's ID and size; else -1.
    static std::int64_t DataStart(const std::string& bytes)
    {
        for (std::size_t at = 12; at + 8 <= bytes.size();) {
            if (bytes.compare(at, 4, "data") == 0)
                return static_cast<std::int64_t>(at + 8);
            const std::uint32_t size = Field(bytes, at + 4);
            at += 8 + size + (size & 1);
        }
        return -1;
    }

    // The header as it is to be written: cbSize for float samples; into a pipe, the streaming sizes.
    std::string Patched(std::string bytes) const
    {
        constexpr std::uint32_t kStreamingSize = 0x7FFFF000;
        constexpr std::uint32_t kIeeeFloat = 3;
        constexpr std::uint32_t kExtensible = 0xFFFE;
        std::uint32_t blockAlign = 1;
        for (std::size_t at = 12; at + 8 <= bytes.size();) {
            std::uint32_t size = Field(bytes, at + 4);
            if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
                blockAlign = Field(bytes, at + 20, 2);
                if (channelMask != 0 && Field(bytes, at + 8, 2) == kExtensible && size >= 40)
                    SetField(bytes, at + 8 + 20, channelMask);
                if (Field(bytes, at + 8, 2) == kIeeeFloat && size == 16) {
                    bytes.insert(at + 8 + 16, 2, '\0');
                    size = 18;
                    SetField(bytes, at + 4, size);
                    SetField(bytes, 4, Field(bytes, 4) + 2);
                }
            } else if (!seekable && bytes.compare(at, 4, "fact") == 0 && size >= 4) {
                SetField(bytes, at + 8, kStreamingSize / std::max<std::uint32_t>(blockAlign, 1));
            } else if (!seekable && bytes.compare(at, 4, "data") == 0) {
                SetField(bytes, at + 4, kStreamingSize);
                SetField(bytes, 4, kStreamingSize + static_cast<std::uint32_t>(at));
            }
            at += 8 + size + (size & 1);
        }
        return bytes;
    }

    int descriptor;
    bool seekable;
    bool wave;
    std::uint32_t channelMask;
    std::int64_t largest;
    std::string limitText;
    // libsndfile's view: where it writes and how long it believes the file is.
    sf_count_t position = 0;
    sf_count_t length = 0;
    // WAV: the header as libsndfile wrote it, where its samples start in that layout, and how far
    // ours moves them.
    std::string header;
    std::int64_t dataStart = -1;
    int shift = 0;
    bool started = false;
    bool headerRewritten = false;
    std::int64_t sent = 0;  // bytes in the output so far
    bool failed = false;
    std::string reason;
};

std::string DescribeFormat(const AudioFormat& format)
{
    return ContainerName(format.format & SF_FORMAT_TYPEMASK) + " " + SampleFormatName(format.format & SF_FORMAT_SUBMASK);
}

std::string FileFormatName(int major) { return ContainerName(major); }

std::uint32_t WaveChannelMask(const std::vector<int>& map)
{
    // The mask's bits from the lowest, in the order its channels must come.
    static const int kSpeakers[] = {
        SF_CHANNEL_MAP_FRONT_LEFT,      SF_CHANNEL_MAP_FRONT_RIGHT,          SF_CHANNEL_MAP_FRONT_CENTER,
        SF_CHANNEL_MAP_LFE,             SF_CHANNEL_MAP_REAR_LEFT,            SF_CHANNEL_MAP_REAR_RIGHT,
        SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, SF_CHANNEL_MAP_REAR_CENTER,
        SF_CHANNEL_MAP_SIDE_LEFT,       SF_CHANNEL_MAP_SIDE_RIGHT,           SF_CHANNEL_MAP_TOP_CENTER,
        SF_CHANNEL_MAP_TOP_FRONT_LEFT,  SF_CHANNEL_MAP_TOP_FRONT_CENTER,     SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
        SF_CHANNEL_MAP_TOP_REAR_LEFT,   SF_CHANNEL_MAP_TOP_REAR_CENTER,      SF_CHANNEL_MAP_TOP_REAR_RIGHT};
    std::uint32_t mask = 0;
    int next = 0;
    for (int speaker : map) {
        // Apple's names for the same places.
        if (speaker == SF_CHANNEL_MAP_LEFT)
            speaker = SF_CHANNEL_MAP_FRONT_LEFT;
        else if (speaker == SF_CHANNEL_MAP_RIGHT)
            speaker = SF_CHANNEL_MAP_FRONT_RIGHT;
        else if (speaker == SF_CHANNEL_MAP_CENTER || speaker == SF_CHANNEL_MAP_MONO)
            speaker = SF_CHANNEL_MAP_FRONT_CENTER;
        const int* found = std::find(std::begin(kSpeakers) + next, std::end(kSpeakers), speaker);
        if (found == std::end(kSpeakers))
            return 0;
        next = static_cast<int>(found - std::begin(kSpeakers));
        mask |= 1u << next;
        ++next;
    }
    return mask;
}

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

void OutputCount::Add(const float* values, int n)
{
    for (int i = 0; i < n; ++i) {
        const double magnitude = std::fabs(static_cast<double>(values[i]));
        peak = std::max(peak, magnitude);
        if (magnitude > 1.0)
            ++overFullScale;
        else if (magnitude >= kFullScaleEdge)
            ++atFullScale;
    }
    samples += n;
}

OutputChoice OutputFormat(const AudioFormat& input, const std::string& inputPath, int channels, int bits,
                          bool asFloat, const std::string& outputPath)
{
    const int inputMajor = input.format & SF_FORMAT_TYPEMASK;
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    const std::string extension = ExtensionOf(outputPath);
    int major = inputMajor;
    if (!extension.empty() && extension != ExtensionOf(inputPath)) {
        const auto written = WrittenExtensions();
        if (std::find(written.begin(), written.end(), extension) == written.end()) {
            std::string list;
            for (std::size_t i = 0; i < written.size(); ++i)
                list += (i == 0 ? "." : i + 1 == written.size() ? " or ." : ", .") + written[i];
            throw UsageError(outputPath + ": orma writes no ." + extension + " files; it writes " + list);
        }
        major = ContainerOfExtension(extension, inputMajor);
    }
    // ".wav" says WAV; RF64 only when ".rf64" names it or the render passes 4 GiB (FitLength).
    if (major == SF_FORMAT_RF64 && extension != "rf64")
        major = channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
    if (major == SF_FORMAT_SD2)
        throw UsageError(outputPath + ": orma writes no SD2 files (their header lives in a resource fork)");
    // The input's byte order only within its own container.
    const int endianness = major == inputMajor ? input.format & SF_FORMAT_ENDMASK : 0;

    const auto refuse = [&](const std::string& what) {
        return UsageError(outputPath + ": " + ContainerName(major) + " cannot hold " + what + "; it holds " +
                          HeldSampleFormats(major, input.rate));
    };
    int asked = 0;
    if (asFloat)
        asked = SF_FORMAT_FLOAT;
    else if (bits == 8)
        asked = EightBit(major);
    else if (bits == 16)
        asked = SF_FORMAT_PCM_16;
    else if (bits == 24)
        asked = SF_FORMAT_PCM_24;
    else if (bits == 32)
        asked = SF_FORMAT_PCM_32;

    OutputChoice choice;
    choice.format = {0, input.rate, channels};
    if (asked != 0) {
        if (!Writable(major | asked, input.rate, 1))
            throw refuse(SampleFormatName(asked) + " samples");
        choice.format.format = major | asked | endianness;
    } else {
        // The input's sample format, else the nearest the container holds; ".opus" names Opus in
        // the Ogg container, which otherwise takes Vorbis first. A codec's samples are carried as
        // the PCM they decode to where the container holds PCM: a codec of the input's would
        // change their count (ADPCM's blocks) or be one that readers refuse.
        const bool eightBit = inputSubtype == SF_FORMAT_PCM_U8 || inputSubtype == SF_FORMAT_PCM_S8;
        const bool opusNamed = major == SF_FORMAT_OGG && extension == "opus";
        const bool codecOnly = !Writable(major | SF_FORMAT_PCM_16, input.rate, 1) &&
                               !Writable(major | SF_FORMAT_PCM_24, input.rate, 1) &&
                               !Writable(major | SF_FORMAT_FLOAT, input.rate, 1);
        const bool codecInput = IntegerBits(inputSubtype) == 0 && inputSubtype != SF_FORMAT_FLOAT &&
                                inputSubtype != SF_FORMAT_DOUBLE;
        const int decoded = SourceBits(inputSubtype) == 16   ? SF_FORMAT_PCM_16
                            : SourceBits(inputSubtype) == 32 ? SF_FORMAT_PCM_32
                                                             : SF_FORMAT_PCM_24;
        const int candidates[] = {opusNamed                  ? SF_FORMAT_OPUS
                                  : eightBit                 ? EightBit(major)
                                  : codecInput && !codecOnly ? decoded
                                                             : inputSubtype,
                                  SF_FORMAT_PCM_24,
                                  SF_FORMAT_PCM_16,
                                  SF_FORMAT_FLOAT,
                                  SF_FORMAT_PCM_32,
                                  SF_FORMAT_VORBIS,
                                  SF_FORMAT_OPUS,
                                  SF_FORMAT_MPEG_LAYER_III};
        for (const int subtype : candidates) {
            if (Writable(major | subtype, input.rate, 1)) {
                choice.format.format = major | subtype | endianness;
                break;
            }
        }
        if (choice.format.format == 0)
            throw refuse(SampleFormatName(inputSubtype) + " samples");
        // The extension of a container that holds only codecs names the codec: nothing to say.
        const int subtype = choice.format.format & SF_FORMAT_SUBMASK;
        if (!codecOnly && SampleFormatName(subtype) != SampleFormatName(inputSubtype))
            choice.note = codecInput ? outputPath + ": written as " + SampleFormatName(subtype) +
                                           " PCM, decoded from the input's " + SampleFormatName(inputSubtype)
                                     : outputPath + ": " + ContainerName(major) + " holds no " +
                                           SampleFormatName(inputSubtype) + " samples; written as " +
                                           SampleFormatName(subtype);
    }
    static const int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
    if ((choice.format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS &&
        std::find(std::begin(kOpusRates), std::end(kOpusRates), input.rate) == std::end(kOpusRates))
        throw UsageError(outputPath + ": Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not the input's " +
                         std::to_string(input.rate) + " Hz; .ogg writes Vorbis at any rate");
    if (!Writable(choice.format.format, choice.format.rate, channels))
        throw UsageError(outputPath + ": cannot write " + std::to_string(channels) + " channel(s) of " +
                         DescribeFormat(choice.format) + " at " + std::to_string(input.rate) + " Hz");
    std::error_code error;
    if (std::filesystem::is_fifo(outputPath, error) && !StreamsIntoPipe(major))
        throw UsageError(RefusedByPipe(outputPath, ContainerName(major)));
    return choice;
}

AudioFileWriter::AudioFileWriter(int descriptor, const AudioFormat& outputFormat, const std::string& fileName,
                                 const WriteOptions& options)
    : name(fileName), format(outputFormat)
{
    SF_INFO info{};
    info.format = format.format;
    info.samplerate = format.rate;
    info.channels = format.channels;
    const int major = format.format & SF_FORMAT_TYPEMASK;
    const bool seekable = lseek(descriptor, 0, SEEK_CUR) >= 0;
    if (!seekable && !StreamsIntoPipe(major))
        throw Failure(RefusedByPipe(name, ContainerName(major)));
    // A pipe's stream announces no length, so it has none to wrap.
    const std::int64_t largest = seekable && EndsAt4GiB(major) ? options.largestFile : 0;
    stream = std::make_unique<OutputStream>(descriptor, seekable, IsWaveFamily(major), options.channelMask, largest,
                                            LengthLimitText(major, options.largestFile));
    file = sf_open_virtual(&OutputStream::Calls(), SFM_WRITE, &info, stream.get());
    if (!file)
        throw Failure("cannot write " + name + ": " +
                      (!stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(nullptr))));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A pipe cannot take the peaks, known only at the end.
    if (!seekable)
        sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (major == SF_FORMAT_RF64 && options.rf64FallsBackToWav)
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (const int bits = IntegerBits(format.format & SF_FORMAT_SUBMASK); bits != 0) {
        quantizer = std::make_unique<WordQuantizer>(bits, options.dither);
        words.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(format.channels));
    }
    interleaved.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(format.channels));
}

AudioFileWriter::~AudioFileWriter()
{
    if (file)
        sf_close(file);
}

bool AudioFileWriter::IsFloat() const
{
    const int subtype = format.format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

void AudioFileWriter::SetTexts(const std::vector<std::pair<int, std::string>>& texts)
{
    // A format without the field refuses it, and the text is left out.
    for (const auto& [type, text] : texts)
        sf_set_string(file, type, text.c_str());
}

double AudioFileWriter::Peak() const { return quantizer ? quantizer->Peak() : count.peak; }

bool AudioFileWriter::WroteRf64() const { return stream->HeaderId() == "RF64"; }

void AudioFileWriter::Write(const float* const* channels, int frames)
{
    const auto channelCount = static_cast<std::size_t>(format.channels);
    for (std::size_t c = 0; c < channelCount; ++c)
        count.Add(channels[c], frames);
    for (int done = 0; done < frames;) {
        const int chunk = std::min(kChunkFrames, frames - done);
        for (std::size_t c = 0; c < channelCount; ++c) {
            const float* in = channels[c] + done;
            for (int i = 0; i < chunk; ++i)
                interleaved[static_cast<std::size_t>(i) * channelCount + c] = in[i];
        }
        // Integer words are ours to round: libsndfile's own conversion truncates.
        sf_count_t written = 0;
        if (quantizer) {
            quantizer->Convert(interleaved.data(), words.data(), chunk * static_cast<int>(channelCount));
            written = sf_writef_int(file, words.data(), chunk);
        } else {
            written = sf_writef_float(file, interleaved.data(), chunk);
        }
        // libsndfile and libFLAC may buffer past a failed write: the stream knows first.
        if (written != chunk || !stream->Failure().empty())
            throw Failure("cannot write " + name + ": " +
                          (!stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(file))));
        done += chunk;
    }
}

void AudioFileWriter::Close()
{
    SNDFILE* closing = file;
    file = nullptr;
    if (closing && (sf_close(closing) != 0 || !stream->Finish()))
        throw Failure("cannot complete " + name + ": " +
                      (!stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(nullptr))));
}
