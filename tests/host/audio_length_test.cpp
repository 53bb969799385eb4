// How long an input is: what its header announces, where its sound data lies, and what the reader
// makes of a header that announces no length, from a file and from a named pipe.

#include "host/audio_reader.h"
#include "host/sound_layout.h"

#include "tests/host/pipe_writer.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <optional>

namespace {

using Planar = std::vector<std::vector<float>>;

// Test tones of amplitude 0.5 whose frequency grows with the channel, 0.02·(c+1) radians per
// frame, so the channels differ.
Planar Tones(int frames, int channels)
{
    Planar signal(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            signal[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 * std::sin(0.02 * (c + 1) * i));
    return signal;
}

// The file libsndfile writes of `signal` in `format`.
std::string Written(const TemporaryFolder& folder, const Planar& signal, int format)
{
    // Only rate, channels and format are set, and the zeroed SF_INFO leaves the rest to
    // libsndfile; every file written here is 22050 Hz.
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = static_cast<int>(signal.size());
    info.format = format;
    SNDFILE* file = sf_open((folder / "written").c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    // On a failed open the expectation above has already failed the test; an empty string is
    // returned so the caller can go on.
    if (!file)
        return {};
    const std::size_t frames = signal.front().size();
    // Interleaved as libsndfile takes it: frame i of channel c is at i·channels + c, so stereo
    // frame 3, channel 1 is element 7.
    std::vector<float> interleaved(frames * signal.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < signal.size(); ++c)
            interleaved[i * signal.size() + c] = signal[c][i];
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    // The file is returned as bytes so that callers can edit its header before handing it to the
    // reader.
    return folder.ReadText("written");
}

// What libsndfile reads of `bytes` as a file.
Planar ReadByLibsndfile(const TemporaryFolder& folder, const std::string& bytes)
{
    // The bytes go through a file so that libsndfile parses them from their own header, giving the
    // samples the reader is compared against.
    folder.WriteText("expected", bytes);
    SF_INFO info{};
    SNDFILE* file = sf_open((folder / "expected").c_str(), SFM_READ, &info);
    // A failed open gives an empty result with no channels, which the callers' channel-count
    // assertion catches.
    if (!file)
        return {};
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    Planar planar(static_cast<std::size_t>(info.channels));
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        planar[i % planar.size()].push_back(interleaved[i]);
    return planar;
}

void SetField(std::string& bytes, std::size_t at, std::uint32_t value, bool bigEndian)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<char>(value >> (8 * i));
}

Planar ReadAll(AudioFileReader& reader)
{
    Planar result(static_cast<std::size_t>(reader.Channels()));
    Planar buffers(result.size(), std::vector<float>(1000));
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    // got starts at 1000 only to enter the loop. Reading stops after the first call that returns
    // fewer than 1000 frames, and that call's frames are still appended.
    for (int got = 1000; got == 1000;) {
        got = reader.Read(pointers.data(), 1000);
        for (std::size_t c = 0; c < result.size(); ++c)
            result[c].insert(result[c].end(), buffers[c].begin(), buffers[c].begin() + got);
    }
    return result;
}

// Writes `bytes` into the named pipe `path` on a thread of its own while `read` opens and reads it.
template <typename Read>
void ThroughNamedPipe(const std::filesystem::path& path, const std::string& bytes, Read read)
{
    // mkfifo fails if the path already exists, which is why the FIFO is removed at the end before
    // the next call creates it again.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    {
        // Opening a FIFO for writing blocks until a reader opens it, so the writer opens its end
        // on its own thread while `read` opens the reading end here.
        PipeWriter writer([&path] { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }, bytes);
        read();
    }
    std::filesystem::remove(path);
}

// A header whose sizes are left as 0xFFFFFFFF or 0x7FFFF000 (a WAV's), 0x7F000008 (an AIFF's SSND,
// as sox writes into a pipe) or 0xFFFFFFFF (an AU's).
std::string WithoutLength(std::string bytes, std::uint32_t waveSize)
{
    // An AU header begins ".snd" when big-endian and "dns." when little-endian. Its data size at
    // offset 8 becomes 0xFFFFFFFF in the header's own byte order, which the first byte decides.
    if (bytes.compare(0, 4, ".snd") == 0 || bytes.compare(0, 4, "dns.") == 0) {
        SetField(bytes, 8, 0xFFFFFFFFu, bytes[0] == '.');
    } else if (bytes.compare(0, 4, "FORM") == 0) {
        // AIFF sizes are big-endian: the FORM size at offset 4, and the SSND chunk's size four
        // bytes after its name.
        SetField(bytes, 4, 0x7F000050u, true);
        SetField(bytes, bytes.find("SSND") + 4, 0x7F000008u, true);
    } else {
        // RIFX is the big-endian WAV; RIFF sizes are little-endian.
        const bool bigEndian = bytes.compare(0, 4, "RIFX") == 0;
        const std::size_t data = bytes.find("data");
        // 0xFFFFFFFF is stored as it is, since adding the header's bytes would wrap a 32-bit size.
        // Any other waveSize is grown by the offset of "data" less 4. AIFF and AU ignore waveSize,
        // and their cases pass 0.
        SetField(bytes, 4, waveSize == 0xFFFFFFFFu ? waveSize : waveSize + static_cast<std::uint32_t>(data - 4),
                 bigEndian);
        // The data chunk's size field sits right after its four-character name.
        SetField(bytes, data + 4, waveSize, bigEndian);
    }
    return bytes;
}

// A file of `length` bytes that begins with `header` and holds `tail` at `tailAt`: the bytes between
// are a hole that takes no room on the disk (zeros, which begin neither a chunk nor a tag).
void WriteSparse(const std::filesystem::path& path, const std::string& header, std::int64_t length,
                 std::int64_t tailAt = 0, const std::string& tail = {})
{
    {
        std::ofstream file(path, std::ios::binary);
        file << header;
    }
    // Extending with resize_file, rather than writing zeros, leaves the gap as the hole described
    // above.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length));
    if (!tail.empty()) {
        // The file is opened for both input and output so it is not truncated, as opening it with
        // an ofstream would do.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(tailAt);
        file << tail;
    }
}

// The 44-byte header of a 16-bit stereo WAV whose data size is `dataSize`.
std::string WaveHeader(std::uint32_t dataSize)
{
    // The "...." at offsets 4 and 40 are placeholders, overwritten by the two size fields below.
    std::string header = std::string("RIFF....WAVEfmt ") + std::string("\x10\0\0\0\x01\0\x02\0", 8) +
                         std::string("\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0", 12) + "data....";
    // The RIFF size counts the 36 header bytes after its own field plus the data, so 4000 data
    // bytes give 4036.
    SetField(header, 4, dataSize + 36, false);
    SetField(header, 40, dataSize, false);
    return header;
}

}  // namespace

// Each case is judged three ways that must agree: a FollowingBytes fed the bytes whole, one fed a
// byte at a time, and WhatFollows walking them as a file through a read callback.
TEST(SoundLayout, WhatFollowsIsMetadataOnlyAsWholeChunksOrTagsThatEndWithTheInput)
{
    // Four-byte sizes in either byte order, for chunks after little-endian WAV headers and
    // big-endian AIFF headers.
    const auto le32 = [](std::uint32_t value) {
        std::string bytes(4, '\0');
        SetField(bytes, 0, value, false);
        return bytes;
    };
    const auto be32 = [](std::uint32_t value) {
        std::string bytes(4, '\0');
        SetField(bytes, 0, value, true);
        return bytes;
    };
    const std::string list = "LIST" + le32(4) + "INFO";
    // Its size, 3, is odd, so a pad byte is due after it; the cases supply that byte or leave it
    // out.
    const std::string odd = "note" + le32(3) + "abc";  // its pad byte follows
    // 3 + 10 + 115 bytes: an ID3v1 tag is exactly 128 bytes and begins with "TAG".
    const std::string id3v1 = "TAG" + std::string("Song title") + std::string(115, ' ');
    // A 10-byte ID3v2 header followed by 10 bytes of content for it to count.
    const std::string id3v2 = std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0');
    // Version 4 with a footer: the 10 bytes after its content.
    const std::string id3v2Footer =
        std::string("ID3\x04\0\x10\0\0\0\x02", 10) + "ab" + std::string("3DI\x04\0\x10\0\0\0\x02", 10);
    // One APE item: its value length 5, flags 0, then the key "Title" ended by a NUL, then the
    // 5-byte value.
    const std::string apeItems = le32(5) + le32(0) + "Title" + std::string(1, '\0') + "Abcde";
    const std::string apeFooter = "APETAGEX" + le32(2000) + le32(32 + 16) + le32(1) + le32(0) + std::string(8, '\0');
    // A full APE tag: a 32-byte header, then the items and a footer, with the header's size
    // counting the items plus 32.
    const std::string ape = "APETAGEX" + le32(2000) + le32(static_cast<std::uint32_t>(apeItems.size()) + 32) + le32(1) +
                            le32(0xA0000000u) + std::string(8, '\0') + apeItems + apeFooter;
    // An APE tag with no items and no header: a lone 32-byte footer whose size, 32, covers only
    // itself.
    const std::string loneApeFooter = "APETAGEX" + le32(2000) + le32(32) + le32(0) + le32(0) + std::string(8, '\0');
    std::string tiny;
    // 100000 empty chunks, 800000 bytes in all, each one only its 8-byte header.
    for (int i = 0; i < 100000; ++i)
        tiny += "JUNK" + le32(0);
    // Eight-byte sizes, as Wave64 chunks (little-endian) and CAF chunks (big-endian) carry them.
    const auto size64 = [](std::uint64_t value, bool bigEndian) {
        std::string bytes(8, '\0');
        for (std::size_t i = 0; i < 8; ++i)
            bytes[bigEndian ? 7 - i : i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // A Wave64 chunk of `content` bytes (its size counts the 24-byte header), named by the summary
    // list's GUID, which has no four printable characters; its alignment to 8 bytes is not included.
    const auto w64Chunk = [&](const std::string& content, std::uint64_t size = 0) {
        return std::string("\xBC\x94\x5F\x92\x5A\x52\xD2\x11\x86\xDC\x00\xC0\x4F\x8E\xDB\x8A", 16) +
               size64(size != 0 ? size : 24 + content.size(), false) + content;
    };
    const auto cafChunk = [&](const char* type, const std::string& content) {
        // A CAF chunk is a four-character type, then a big-endian 8-byte size that counts only the
        // content, unlike a Wave64 size.
        return type + size64(content.size(), true) + content;
    };

    // The headers the sound data may follow. The Odd variants end the data at an odd size, and
    // kUnclosed states a size of 0 and is marked unclosed.
    enum Header { kWav, kWavOdd, kAiff, kAu, kUnclosed, kWave64, kWave64Odd, kCaf, kCafOdd };
    const struct {
        const char* what;
        Header header;
        std::string after;
        AfterSound expected;
    } cases[] = {
        {"nothing", kWav, "", AfterSound::kNothing},
        {"a lone byte", kWav, "x", AfterSound::kNothing},
        {"a lone byte after an AU's data", kAu, "x", AfterSound::kAudio},
        {"a chunk", kWav, list, AfterSound::kMetadata},
        {"chunks, one odd-sized with its pad byte", kWav, odd + '\0' + list, AfterSound::kMetadata},
        {"an odd-sized chunk whose pad byte the end lacks", kWav, list + odd, AfterSound::kMetadata},
        {"a pad byte, then a chunk", kWavOdd, '\0' + list, AfterSound::kMetadata},
        {"a chunk without the pad byte before it", kWavOdd, list, AfterSound::kMetadata},
        {"a chunk and a byte", kWav, list + '\0', AfterSound::kAudio},
        {"a chunk that the end cuts short", kWav, list.substr(0, 10), AfterSound::kAudio},
        {"a chunk header and nothing", kWav, "JUNK" + le32(16), AfterSound::kAudio},
        {"what begins a chunk, then audio", kWav, "JUNK" + le32(16) + std::string(16, '\0') + std::string(400, '\x01'),
         AfterSound::kAudio},
        {"a chunk whose size reaches past the end", kWav, "JUNK" + le32(0xFFFFFFF0u) + std::string(100, '\0'),
         AfterSound::kAudio},
        {"a chunk of an AIFF, its size big-endian", kAiff, "COMT" + be32(2) + "ab", AfterSound::kMetadata},
        {"a chunk of an AIFF with a little-endian size", kAiff, "COMT" + le32(2) + "ab", AfterSound::kAudio},
        {"100000 chunks of 8 bytes", kWav, tiny, AfterSound::kMetadata},
        {"an ID3v1 tag", kWav, id3v1, AfterSound::kMetadata},
        {"an ID3v1 tag and a byte", kWav, id3v1 + '\0', AfterSound::kAudio},
        {"an ID3v1 tag a byte short", kWav, id3v1.substr(1), AfterSound::kAudio},
        {"a chunk and an ID3v1 tag", kWav, list + id3v1, AfterSound::kMetadata},
        {"an ID3v1 tag after an AU's data", kAu, id3v1, AfterSound::kMetadata},
        {"an ID3v2 tag", kWav, id3v2, AfterSound::kMetadata},
        {"an ID3v2 tag, then an ID3v1 tag", kAu, id3v2 + id3v1, AfterSound::kMetadata},
        {"an ID3v2 tag with its footer", kWav, id3v2Footer, AfterSound::kMetadata},
        {"an ID3v2 tag whose size is no 7-bit number", kWav,
         std::string("ID3\x03\0\0\0\0\x80\0", 10) + std::string(128, '\0'), AfterSound::kAudio},
        {"an APE tag with its header", kWav, ape, AfterSound::kMetadata},
        {"an APE tag, then an ID3v1 tag", kAiff, ape + id3v1, AfterSound::kMetadata},
        {"an empty APE tag, its footer alone", kAu, loneApeFooter, AfterSound::kMetadata},
        {"an APE tag a byte short", kWav, ape.substr(0, ape.size() - 1), AfterSound::kAudio},
        {"a chunk after an AU's data", kAu, list, AfterSound::kAudio},
        {"a chunk after a never-closed WAV's header", kUnclosed, list, AfterSound::kAudio},
        {"a Wave64 chunk", kWave64, w64Chunk("abcdefgh"), AfterSound::kMetadata},
        {"Wave64 chunks, aligned to 8 bytes", kWave64, w64Chunk("abc") + std::string(5, '\0') + w64Chunk("de"),
         AfterSound::kMetadata},
        {"a Wave64 chunk whose alignment the end lacks", kWave64, w64Chunk("abc"), AfterSound::kMetadata},
        {"a Wave64 chunk after the alignment of odd-sized data", kWave64Odd, std::string(7, '\0') + w64Chunk("ab"),
         AfterSound::kMetadata},
        {"a Wave64 chunk without the alignment before it", kWave64Odd, w64Chunk("ab"), AfterSound::kMetadata},
        {"the alignment of odd-sized Wave64 data alone", kWave64Odd, std::string(7, '\0'), AfterSound::kMetadata},
        {"a Wave64 chunk not aligned before the next", kWave64, w64Chunk("abc") + w64Chunk("de"), AfterSound::kAudio},
        {"a Wave64 chunk and a byte after its alignment", kWave64, w64Chunk("abcdefgh") + '\0', AfterSound::kAudio},
        {"a Wave64 size smaller than its header", kWave64, w64Chunk("", 16) + std::string(8, '\0'), AfterSound::kAudio},
        {"a Wave64 size of 2^63", kWave64, w64Chunk("", std::uint64_t{1} << 63), AfterSound::kAudio},
        {"a Wave64 size that reaches past the end", kWave64, w64Chunk("", 0xFFFFFFF0u) + std::string(100, '\1'),
         AfterSound::kAudio},
        {"a RIFF chunk after Wave64 data", kWave64, list, AfterSound::kAudio},
        {"an ID3v1 tag after Wave64 data", kWave64, id3v1, AfterSound::kMetadata},
        {"CAF chunks, one odd-sized and unpadded", kCaf, cafChunk("info", "abc") + cafChunk("free", ""),
         AfterSound::kMetadata},
        {"a CAF chunk and a pad byte", kCaf, cafChunk("info", "abc") + '\0', AfterSound::kAudio},
        {"a CAF chunk after a pad byte where the data ends at an odd offset (as libsndfile writes it)", kCafOdd,
         '\0' + cafChunk("info", "abc"), AfterSound::kMetadata},
        {"a CAF chunk after a pad byte where the data ends at an even offset", kCaf, '\0' + cafChunk("info", "abc"),
         AfterSound::kAudio},
        {"a CAF chunk whose size is -1", kCaf, "free" + size64(~std::uint64_t{0}, true) + "ab", AfterSound::kAudio},
        {"a CAF chunk whose size reaches 2^62", kCaf, "free" + size64(std::uint64_t{1} << 62, true),
         AfterSound::kAudio},
        {"a CAF chunk whose type is not four characters", kCaf, cafChunk("\x01\x02\x03\x04", "ab"), AfterSound::kAudio},
        {"a RIFF chunk after a CAF's data", kCaf, list, AfterSound::kAudio},
        {"a CAF chunk and an APE tag", kCaf, cafChunk("info", "abc") + ape, AfterSound::kMetadata},
    };
    for (const auto& c : cases) {
        SoundLayout layout;
        // The kind decides which metadata may follow: IFF chunks for WAV and AIFF, Wave64 chunks,
        // CAF chunks, and for AU no chunks at all, only tags, as the cases show.
        layout.kind = c.header == kAu                                   ? SoundLayout::Kind::kAu
                      : c.header == kWave64 || c.header == kWave64Odd ? SoundLayout::Kind::kWave64
                      : c.header == kCaf || c.header == kCafOdd       ? SoundLayout::Kind::kCaf
                                                                      : SoundLayout::Kind::kIff;
        // AIFF, AU and CAF sizes are big-endian; WAV and Wave64 sizes are little-endian.
        layout.bigEndian = c.header == kAiff || c.header == kAu || c.header == kCaf || c.header == kCafOdd;
        layout.chunk = layout.start = 44;
        // Data of 1001 bytes ends at an odd offset, so a pad byte, or a Wave64 alignment, may come
        // before any chunk.
        layout.size = c.header == kWavOdd || c.header == kWave64Odd || c.header == kCafOdd ? 1001
                      : c.header == kUnclosed                                          ? 0
                                                                                       : 1000;
        // An unclosed header states no size, so a chunk after it is judged as audio.
        layout.unclosed = c.header == kUnclosed;
        const auto length = static_cast<std::int64_t>(c.after.size());

        // Fed as a stream gives them: at once, and a byte at a time.
        FollowingBytes whole(layout);
        // The same bytes fed whole and fed one at a time must give the same verdict, so whatever
        // state carries over between Feed calls cannot change the outcome.
        whole.Feed(c.after.data(), length);
        EXPECT_EQ(whole.Verdict(), c.expected) << c.what;
        FollowingBytes bytewise(layout);
        for (const char byte : c.after)
            bytewise.Feed(&byte, 1);
        EXPECT_EQ(bytewise.Verdict(), c.expected) << c.what << ", a byte at a time";
        if (c.expected == AfterSound::kMetadata) {
            // Bytes that turn out to be metadata must also still be reported as possibly metadata.
            EXPECT_TRUE(whole.MayBeMetadata()) << c.what;
        }
        // Walked as a file is, reading only within what follows.
        const auto read = [&](std::int64_t offset, std::int64_t count) {
            // The walk may read only the bytes after the sound data, from End() up to End() plus
            // their length.
            EXPECT_GE(offset, layout.End()) << c.what;
            EXPECT_LE(offset + count, layout.End() + length) << c.what;
            return c.after.substr(static_cast<std::size_t>(offset - layout.End()), static_cast<std::size_t>(count));
        };
        // WhatFollows is given the length of what follows and reads it through the lambda; its
        // verdict must match the streamed one.
        EXPECT_EQ(WhatFollows(layout, read, length), c.expected) << c.what << " in a file";
    }

    // A file passes over the content of chunks: gigabytes of them take a few reads.
    SoundLayout layout;
    layout.kind = SoundLayout::Kind::kIff;
    layout.chunk = layout.start = 44;
    layout.size = 1000;
    // One JUNK chunk header claiming 0xFFFFFFF0 bytes of content; every byte after it reads as
    // zero.
    const std::string header = "JUNK" + le32(0xFFFFFFF0u);
    std::int64_t bytesRead = 0;
    const auto read = [&](std::int64_t offset, std::int64_t count) {
        bytesRead += count;
        // The bytes are zeros except for the 8 header bytes at the start of what follows, so the
        // chunk's content never has to exist in memory.
        std::string bytes(static_cast<std::size_t>(count), '\0');
        for (std::int64_t i = 0; i < count; ++i)
            if (const std::int64_t at = offset + i - layout.End(); at < 8)
                bytes[static_cast<std::size_t>(i)] = header[static_cast<std::size_t>(at)];
        return bytes;
    };
    // The header plus exactly the stated content make one whole chunk, so the verdict is metadata;
    // with one byte more, that byte is left over and the verdict is audio.
    EXPECT_EQ(WhatFollows(layout, read, 8 + std::int64_t{0xFFFFFFF0u}), AfterSound::kMetadata);
    EXPECT_EQ(WhatFollows(layout, read, 9 + std::int64_t{0xFFFFFFF0u}), AfterSound::kAudio);
    // Reading under 1 MiB for a chunk of about 4 GiB shows that the content is skipped over rather
    // than read.
    EXPECT_LT(bytesRead, 1 << 20);
}

TEST(SoundLayout, BlockCodedWavsAreAsLongAsTheirBlocksAndFactChunkSay)
{
    TemporaryFolder folder;
    const struct {
        const char* what;
        int format;
        int channels;
        int blockAlign;
        int framesPerBlock;
    } written[] = {
        {"IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 512, 1017},
        {"MS ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 512, 1012},
        {"GSM 6.10", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 65, 320},
    };
    for (const auto& w : written) {
        // 30000 mono frames in each block-coded format, parsed from the bytes by ReadSoundLayout
        // through a read lambda.
        const std::string bytes = Written(folder, Tones(30000, w.channels), w.format);
        const SoundLayout layout = ReadSoundLayout([&](std::int64_t offset, std::int64_t count) {
            return bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
        });
        // Blocks as libsndfile writes them: 512 bytes holding 1017 frames for IMA ADPCM or 1012
        // for MS ADPCM, and 65 bytes holding 320 frames for GSM 6.10.
        EXPECT_EQ(layout.blockAlign, w.blockAlign) << w.what;
        EXPECT_EQ(layout.framesPerBlock, w.framesPerBlock) << w.what;
        // The sound starts right after "data" and its 4-byte size.
        EXPECT_EQ(layout.start, static_cast<std::int64_t>(bytes.find("data") + 8)) << w.what;
        // The fact chunk must be found, since the block count is compared with it below.
        ASSERT_TRUE(layout.factFrames) << w.what;
        EXPECT_EQ(layout.BlockCodedFrames(), *layout.factFrames) << w.what;
        // Whole blocks, the last padded: the frames libsndfile reads.
        const auto read = static_cast<std::int64_t>(ReadByLibsndfile(folder, bytes)[0].size());
        // FramesInBlocks counts whole blocks, the last one padded, and must match the frames
        // libsndfile reads back.
        EXPECT_EQ(layout.FramesInBlocks(layout.size), read) << w.what;
    }

    // The fact chunk counts, where it lies within the last block; writers that stream leave 0 in
    // it, and one writer counts a stereo file's frames in halves.
    const struct {
        std::int64_t size;
        std::optional<std::int64_t> fact;
        std::int64_t frames;
    } cases[] = {
        {16384, 32656, 32656},  // the blocks, each whole (ffmpeg)
        {16384, 31000, 31000},  // the samples, the last block padded (sox)
        {16384, std::nullopt, 32656},
        {16384, 0, 32656},
        {16384, 32656 / 2, 32656},
        {16384, 40000, 32656},
        {1500, std::nullopt, 2 * 2041},  // a last block cut short counts whole
    };
    // With 1024-byte blocks of 2041 frames, 16384 bytes are 16 blocks, or 32656 frames. A fact of
    // 31000 lies within the last block, past 15 blocks' 30615 frames, so it is kept; none, 0, the
    // half count 16328 and 40000 lie outside it and give way to the blocks. 1500 bytes are one
    // block plus 476 bytes, counted as two whole blocks, 4082 frames.
    for (const auto& c : cases) {
        SoundLayout layout;
        layout.size = c.size;
        layout.blockAlign = 1024;
        layout.framesPerBlock = 2041;
        layout.factFrames = c.fact;
        EXPECT_EQ(layout.BlockCodedFrames(), c.frames) << c.size << " " << c.fact.value_or(-1);
    }
}

TEST(AudioFile, AHeaderThatAnnouncesNoLengthIsReadToItsEndInEveryFormatOfFixedSizedSamples)
{
    TemporaryFolder folder;
    const struct {
        const char* what;
        int format;
        // The WAV data size to store is 0xFFFFFFFF or 0x7FFFF000, sizes that announce no length.
        // The AIFF and AU cases pass 0, which WithoutLength ignores.
        std::uint32_t waveSize;
    } cases[] = {
        {"WAV 8-bit (unsigned)", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0xFFFFFFFFu},
        {"WAV 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0x7FFFF000u},
        {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0x7FFFF000u},
        {"WAV double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0xFFFFFFFFu},
        {"WAV A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 0xFFFFFFFFu},
        {"WAVE_FORMAT_EXTENSIBLE 16-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 0x7FFFF000u},
        {"RIFX 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 0x7FFFF000u},
        {"AIFF 8-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 0},
        {"AIFF 16-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0},
        {"AIFF 16-bit little-endian (sowt)", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 0},
        {"AIFF float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0},
        {"AU mu-law", SF_FORMAT_AU | SF_FORMAT_ULAW, 0},
        {"AU 32-bit little-endian", SF_FORMAT_AU | SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE, 0},
    };
    for (const auto& c : cases) {
        // The whole file as libsndfile writes it, and the samples libsndfile reads from it, are
        // the reference for the stream.
        const std::string whole = Written(folder, Tones(5000, 2), c.format);
        const Planar expected = ReadByLibsndfile(folder, whole);
        ASSERT_EQ(expected.size(), 2u) << c.what;
        // Only the header's size fields change, so the sound data stays as written.
        const std::string stream = WithoutLength(whole, c.waveSize);
        folder.WriteText("stream", stream);
        {
            AudioFileReader reader((folder / "stream").string());
            // A size that announces no length leaves the frame count unknown.
            EXPECT_EQ(reader.Frames(), std::nullopt) << c.what;
            EXPECT_EQ(ReadAll(reader), expected) << c.what;
            // An empty `what` means reading to the end fell short of nothing for the 5000 frames
            // expected.
            EXPECT_EQ(reader.Shortfall(5000).what, "") << c.what;
        }
        // The same bytes again through a FIFO, which the reader cannot seek in.
        ThroughNamedPipe(folder / "fifo", stream, [&] {
            AudioFileReader reader((folder / "fifo").string());
            EXPECT_EQ(reader.Frames(), std::nullopt) << c.what << " from a named pipe";
            EXPECT_EQ(ReadAll(reader), expected) << c.what << " from a named pipe";
            EXPECT_EQ(reader.Shortfall(5000).what, "") << c.what << " from a named pipe";
        });
    }
}

// Files past 2 GiB whose bytes are mostly a hole: the reader judges them from their headers and the
// bytes after the size they state, and reads none of the rest.
TEST(AudioFile, WhatFollowsASizeThatAnnouncesNoLengthOrWrappedTellsHowLongAFileIs)
{
    TemporaryFolder folder;
    // 0x7FFFF000 is 2147479552, one of the sizes that may announce no length; kEnd is where the
    // stated data ends, after the 44-byte header.
    constexpr std::uint32_t kStreaming = 0x7FFFF000u;
    constexpr std::int64_t kEnd = 44 + std::int64_t{kStreaming};

    // A size that true: a chunk follows it.
    const std::string list = std::string("LIST\x04\0\0\0INFO", 12);
    // A 12-byte LIST chunk right at kEnd, with nothing after it, confirms the stated size.
    WriteSparse(folder / "true.wav", WaveHeader(kStreaming), kEnd + 12, kEnd, list);
    AudioFileReader sized((folder / "true.wav").string());
    // 16-bit stereo takes 4 bytes a frame, so 2147479552 bytes are 536869888 frames.
    EXPECT_EQ(sized.Frames(), kStreaming / 4);
    EXPECT_EQ(sized.Shortfall(kStreaming / 4).what, "");

    // Audio follows it: read to the end, as long as the file; also where its first bytes begin a chunk.
    WriteSparse(folder / "stream.wav", WaveHeader(kStreaming), kEnd + 4000);
    AudioFileReader streamed((folder / "stream.wav").string());
    EXPECT_EQ(streamed.Frames(), std::nullopt);
    // Here the first 8 bytes after kEnd begin a 16-byte JUNK chunk, but zeros go on past its end,
    // so the verdict is still audio.
    WriteSparse(folder / "junk.wav", WaveHeader(kStreaming), kEnd + 4000, kEnd, std::string("JUNK\x10\0\0\0", 8));
    AudioFileReader junk((folder / "junk.wav").string());
    EXPECT_EQ(junk.Frames(), std::nullopt);

    // Block-coded formats, which libsndfile reads no further than the size states, and IMA ADPCM no
    // further than 2^31 frames (it would refuse the file). The file goes on past that.
    const struct {
        int format;
        std::int64_t bytesRead;
        const char* name;
    } limits[] = {
        {SF_FORMAT_MS_ADPCM, kStreaming, "Microsoft ADPCM"},
        {SF_FORMAT_IMA_ADPCM, 0x7FFFFFFF / 1017 * 512, "IMA ADPCM"},
    };
    for (const auto& l : limits) {
        // Keeps the header that libsndfile writes for each format up to the data chunk's size
        // field, which is then set to 0x7FFFF000.
        std::string header = Written(folder, Tones(3000, 1), SF_FORMAT_WAV | l.format);
        header.resize(header.find("data") + 8);
        SetField(header, header.size() - 4, kStreaming, false);
        const auto start = static_cast<std::int64_t>(header.size());
        // 5000 bytes run past the stated size, so the frame count is unknown.
        WriteSparse(folder / "coded.wav", header, start + kStreaming + 5000);
        AudioFileReader limited((folder / "coded.wav").string());
        EXPECT_EQ(limited.Frames(), std::nullopt) << l.name;
        const auto limit = limited.Shortfall(123456);
        // The bytes that follow are the file's data less what libsndfile reads: 5000 for Microsoft
        // ADPCM, and 2147484552 - 1081132032 = 1066352520 for IMA ADPCM.
        EXPECT_EQ(limit.what, "its header announces no length, but " + std::string(l.name) +
                                  " is read no further than its first " + std::to_string(l.bytesRead) + " bytes, and " +
                                  std::to_string(kStreaming + 5000 - l.bytesRead) + " more bytes follow");
        // The shortfall also tells how far reading got, in the frames it was given.
        EXPECT_EQ(limit.read, "the first 123456 frames");
    }

    // A size counted in 32 bits that wrapped: exactly 4 GiB more follow.
    WriteSparse(folder / "wrapped.wav", WaveHeader(4000), 44 + 4000 + (std::int64_t{1} << 32));
    AudioFileReader wrapped((folder / "wrapped.wav").string());
    // The frame count still follows the header: 4000 bytes are 1000 frames.
    EXPECT_EQ(wrapped.Frames(), 1000);
    // 2^32 bytes at 4 bytes a frame are 1073741824 frames, which the shortfall reports.
    EXPECT_EQ(wrapped.Shortfall(1000).what, "its header announces 1000 frames, but 1073741824 more frames follow them "
                                            "in the file (its 32-bit size field wrapped at 4 GiB)");
}
