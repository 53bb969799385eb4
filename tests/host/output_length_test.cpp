#include "host/output_length.h"

#include "host/audio_writer.h"
#include "host/host_error.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr std::int64_t kFrames4GiB = 134217728;  // 8 channels of 32-bit float: exactly 4 GiB of samples

OutputChoice Chosen(int format, int channels = 8)
{
    OutputChoice choice;
    choice.format = {format, 48000, channels};
    return choice;
}

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::uint64_t Field(const std::string& bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

std::uint32_t Field32(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(Field(bytes, at, 4));
}

// The dwChannelMask of a WAVE_FORMAT_EXTENSIBLE header, 0 without one.
std::uint32_t ChannelMaskOf(const std::string& bytes)
{
    const auto fmt = bytes.find("fmt ");
    if (fmt == std::string::npos || Field32(bytes, fmt + 8) % 65536 != 0xFFFE)
        return 0;
    return Field32(bytes, fmt + 8 + 20);
}

struct Written {
    std::string error;
    bool rf64 = false;
};

// Writes `frames` frames through AudioFileWriter into a descriptor: a different value in every
// sample of a channel, and in every channel, so that a sample out of place shows.
Written WriteInto(int descriptor, const std::string& name, const AudioFormat& format, int frames,
                  const WriteOptions& options)
{
    Written written;
    try {
        AudioFileWriter writer(descriptor, format, name, options);
        std::vector<std::vector<float>> channels(static_cast<std::size_t>(format.channels),
                                                 std::vector<float>(static_cast<std::size_t>(frames)));
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (std::size_t i = 0; i < channels[c].size(); ++i)
                channels[c][i] = static_cast<float>(static_cast<int>((i * 37 + c * 1000) % 4001) - 2000) / 4096.0f;
        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back(channel.data());
        writer.Write(pointers.data(), frames);
        writer.Close();
        written.rf64 = writer.WroteRf64();
    } catch (const HostError& failure) {
        written.error = failure.what();
    }
    return written;
}

Written Write(const std::filesystem::path& path, const AudioFormat& format, int frames, const WriteOptions& options)
{
    // As the output's temporary file is opened: a WAV may be moved within it.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    const Written written = WriteInto(descriptor, path.string(), format, frames, options);
    close(descriptor);
    return written;
}

struct Read {
    SF_INFO info{};
    std::vector<float> samples;
};

Read ReadBack(const std::filesystem::path& path)
{
    Read read;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &read.info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return read;
    }
    read.samples.resize(static_cast<std::size_t>(read.info.frames * read.info.channels));
    sf_readf_float(file, read.samples.data(), read.info.frames);
    sf_close(file);
    return read;
}

}  // namespace

// The choice is made on the render's announced length: nothing this long is written.
TEST(OutputLength, AWavPast4GiBIsRf64AndAFormatThatEndsThereIsRefused)
{
    const int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const struct {
        int format;
        std::int64_t frames;
        int expected;
        bool startsAsRf64;
        bool noted;
    } cases[] = {
        {wavFloat, 1000, wavFloat, false, false},
        {wavFloat, kFrames4GiB / 2, wavFloat, false, false},
        // Near the limit or of unknown length (from a pipe): the writer decides, once it knows.
        {wavFloat, kFrames4GiB - 1000, wavFloat, false, false},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, kUnknownFrames, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, false},
        {wavFloat, kFrames4GiB, wavFloat, true, true},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 134400000, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, true, true},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 134400000, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, false, false},
        // RF64 is little-endian only.
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG, 134400000, SF_FORMAT_WAV | SF_FORMAT_PCM_32, true, true},
        // Formats that hold any length, and one that ends at 4 GiB on a length still unknown.
        {SF_FORMAT_W64 | SF_FORMAT_FLOAT, 134400000, SF_FORMAT_W64 | SF_FORMAT_FLOAT, false, false},
        {SF_FORMAT_CAF | SF_FORMAT_FLOAT, 134400000, SF_FORMAT_CAF | SF_FORMAT_FLOAT, false, false},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 134400000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, false},
        {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, kUnknownFrames, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, false, false},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kFrames4GiB, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false, false},
    };
    for (const auto& c : cases) {
        OutputChoice choice = Chosen(c.format);
        FitLength(choice, c.frames, "out");
        EXPECT_EQ(choice.format.format, c.expected) << std::hex << c.format << std::dec << " " << c.frames;
        EXPECT_EQ(choice.startsAsRf64, c.startsAsRf64) << c.frames;
        EXPECT_EQ(choice.lengthNote.empty(), !c.noted) << choice.lengthNote;
    }
    OutputChoice big = Chosen(SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    FitLength(big, 134400000, "big.wav");
    EXPECT_EQ(big.lengthNote, "big.wav: 4300800044 bytes pass the 4 GiB a WAV holds; written as RF64");

    for (const int format : {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, SF_FORMAT_AU | SF_FORMAT_PCM_32}) {
        OutputChoice choice = Chosen(format);
        try {
            FitLength(choice, 134400000, "big.x");
            ADD_FAILURE() << "not refused: " << std::hex << format;
        } catch (const HostError& refusal) {
            EXPECT_EQ(refusal.Kind(), ErrorKind::BadUsage);
            const std::string message = refusal.what();
            EXPECT_NE(message.find("big.x: the render takes 43008000"), std::string::npos) << message;
            EXPECT_NE(message.find("(134400000 frames of 8 channels, "), std::string::npos) << message;
            EXPECT_NE(message.find(" holds at most 4 GiB; .w64, .wav (as RF64), .caf and .flac hold more"),
                      std::string::npos)
                << message;
        }
    }
    // The limit is a parameter: one byte more than fits is refused.
    OutputChoice exact = Chosen(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1);
    EXPECT_NO_THROW(FitLength(exact, 100, "exact.aiff", 254));
    EXPECT_THROW(FitLength(exact, 100, "exact.aiff", 253), HostError);
}

// From a pipe the length is known only as it is written: a format that ends at its limit stops
// there with an error (a big-endian WAV too, which has no RF64 form); one that does not goes on.
TEST(OutputLength, TheWriterStopsAtTheLimitOfAFormatThatEndsThere)
{
    TemporaryFolder folder;
    WriteOptions options;
    options.largestFile = 10000;
    for (const int format : {int{SF_FORMAT_AIFF}, SF_FORMAT_WAV | SF_ENDIAN_BIG, int{SF_FORMAT_AU}}) {
        const Written written = Write(folder / "out", {format | SF_FORMAT_PCM_16, 8000, 2}, 5000, options);
        EXPECT_NE(written.error.find(" holds at most 10000 bytes; .w64, .wav (as RF64), .caf and .flac hold more"),
                  std::string::npos)
            << written.error;
    }
    EXPECT_EQ(Write(folder / "out.aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 2}, 2000, options).error, "");
    for (const int major : {SF_FORMAT_W64, SF_FORMAT_CAF, SF_FORMAT_FLAC})
        EXPECT_EQ(Write(folder / "out", {major | SF_FORMAT_PCM_16, 8000, 2}, 5000, options).error, "") << major;
}

// A WAV past the limit is RF64 whichever way it was written: from the start (its length known) or
// moved there at the end (unknown), the same bytes, which read back whole with the input's speakers.
// Foreseen but within the limit after all (an input cut short), it is the plain WAV.
TEST(OutputLength, AWavPastTheLimitIsTheSameRf64KnownLongOrNot)
{
    TemporaryFolder folder;
    const struct {
        AudioFormat format;
        int frames;
        std::uint32_t mask;
    } cases[] = {
        {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2}, 5000, 0},
        {{SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 48000, 6}, 3000, 0x60F},
        // 3 bytes a frame, an odd count: the data is followed by a pad byte.
        {{SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, 1}, 4001, 0},
    };
    for (const auto& c : cases) {
        const std::string what = DescribeFormat(c.format) + " x " + std::to_string(c.format.channels);
        WriteOptions options;
        options.channelMask = c.mask;
        ASSERT_EQ(Write(folder / "plain.wav", c.format, c.frames, options).error, "") << what;
        const std::string plain = Bytes(folder / "plain.wav");
        const Read expected = ReadBack(folder / "plain.wav");

        options.largestFile = static_cast<std::int64_t>(plain.size()) - 1;
        for (const bool startsAsRf64 : {false, true}) {
            options.startsAsRf64 = startsAsRf64;
            const auto path = folder / (startsAsRf64 ? "known.wav" : "unknown.wav");
            const Written written = Write(path, c.format, c.frames, options);
            EXPECT_EQ(written.error, "") << what;
            EXPECT_TRUE(written.rf64) << what;
        }
        const std::string rf64 = Bytes(folder / "unknown.wav");
        EXPECT_TRUE(Bytes(folder / "known.wav") == rf64) << what;
        // RF64, 'ds64' first with the sizes, then the plain WAV's chunks with theirs in it.
        ASSERT_EQ(rf64.size(), plain.size() + 36) << what;
        EXPECT_EQ(rf64.substr(0, 16), std::string("RF64\xFF\xFF\xFF\xFFWAVEds64", 16)) << what;
        EXPECT_EQ(Field32(rf64, 16), 28u);
        EXPECT_EQ(Field(rf64, 20, 8), rf64.size() - 8) << what;
        const std::size_t data = rf64.find("data");
        const std::uint64_t dataBytes = static_cast<std::uint64_t>(c.frames) * c.format.channels *
                                        static_cast<std::uint64_t>(BytesPerSample(c.format.format & SF_FORMAT_SUBMASK));
        EXPECT_EQ(Field(rf64, 28, 8), dataBytes) << what;
        EXPECT_EQ(Field(rf64, 36, 8), static_cast<std::uint64_t>(c.frames)) << what;
        EXPECT_EQ(Field32(rf64, data + 4), 0xFFFFFFFFu) << what;
        EXPECT_TRUE(rf64.substr(data + 8) == plain.substr(data + 8 - 36)) << what;
        EXPECT_TRUE(rf64.compare(48, data - 48, plain, 12, data - 48) == 0) << what;
        EXPECT_EQ(ChannelMaskOf(rf64), c.mask) << what;
        const Read read = ReadBack(folder / "unknown.wav");
        EXPECT_EQ(read.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64) << what;
        EXPECT_EQ(read.info.frames, c.frames) << what;
        EXPECT_EQ(read.samples, expected.samples) << what;

        options.largestFile = static_cast<std::int64_t>(plain.size());
        const Written within = Write(folder / "within.wav", c.format, c.frames, options);
        EXPECT_FALSE(within.rf64) << what;
        EXPECT_TRUE(Bytes(folder / "within.wav") == plain) << what;
    }
}

struct Streamed {
    Written written;
    std::string received;
};

// Writes `frames` frames through AudioFileWriter into a pipe, whose reader takes everything.
Streamed WriteIntoPipe(const AudioFormat& format, int frames, const WriteOptions& options)
{
    Streamed streamed;
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return streamed;
    }
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
            streamed.received.append(chunk, static_cast<std::size_t>(got));
    });
    streamed.written = WriteInto(ends[1], "pipe", format, frames, options);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    return streamed;
}

// A pipe cannot take a header again: past the limit, the stream keeps the sizes of an unknown
// length.
TEST(OutputLength, AWavIntoAPipeStaysAStreamPastTheLimit)
{
    WriteOptions options;
    options.largestFile = 1000;
    const Streamed streamed = WriteIntoPipe({SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1}, 3000, options);
    EXPECT_EQ(streamed.written.error, "");
    EXPECT_FALSE(streamed.written.rf64);
    ASSERT_EQ(streamed.received.size(), 44u + 6000u);
    EXPECT_EQ(streamed.received.substr(0, 4), "RIFF");
    EXPECT_EQ(Field32(streamed.received, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Field32(streamed.received, 40), 0xFFFFFFFFu);
}

// A stream whose header announced its frames gives exactly those: more or fewer fail rather than
// let the header lie. A length whose RIFF size would not fit in 32 bits is announced as unknown.
TEST(OutputLength, AStreamGivesTheFramesItsHeaderAnnounced)
{
    const AudioFormat format{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1};
    WriteOptions options;
    options.announcedFrames = 3000;
    const Streamed exact = WriteIntoPipe(format, 3000, options);
    EXPECT_EQ(exact.written.error, "");
    ASSERT_EQ(exact.received.size(), 44u + 6000u);
    EXPECT_EQ(Field32(exact.received, 4), 36u + 6000u);
    EXPECT_EQ(Field32(exact.received, 40), 6000u);
    EXPECT_EQ(WriteIntoPipe(format, 3001, options).written.error,
              "cannot write pipe: the render gives more frames than the 3000 its header announced");
    EXPECT_EQ(WriteIntoPipe(format, 2999, options).written.error,
              "cannot complete pipe: the render gave 2999 frames where its header announced 3000");

    options.announcedFrames = (std::int64_t{1} << 31) - 10;
    const Streamed past = WriteIntoPipe(format, 10, options);
    EXPECT_EQ(Field32(past.received, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Field32(past.received, 40), 0xFFFFFFFFu);
}
