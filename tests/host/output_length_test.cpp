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

std::uint32_t Field32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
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

// Writes `frames` frames of a quiet tone through AudioFileWriter.
Written Write(const std::filesystem::path& path, const AudioFormat& format, int frames, const WriteOptions& options)
{
    Written written;
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    try {
        AudioFileWriter writer(descriptor, format, path.string(), options);
        std::vector<std::vector<float>> channels(static_cast<std::size_t>(format.channels),
                                                 std::vector<float>(static_cast<std::size_t>(frames), 0.25f));
        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back(channel.data());
        writer.Write(pointers.data(), frames);
        writer.Close();
        written.rf64 = writer.WroteRf64();
    } catch (const HostError& failure) {
        written.error = failure.what();
    }
    close(descriptor);
    return written;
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
        bool fallsBack;
        bool noted;
    } cases[] = {
        {wavFloat, 1000, wavFloat, false, false},
        {wavFloat, kFrames4GiB / 2, wavFloat, false, false},
        // Within the room for the header's extras: libsndfile decides, from what it wrote.
        {wavFloat, kFrames4GiB - 1000, SF_FORMAT_RF64 | SF_FORMAT_FLOAT, true, false},
        {wavFloat, kFrames4GiB, SF_FORMAT_RF64 | SF_FORMAT_FLOAT, false, true},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 134400000, SF_FORMAT_RF64 | SF_FORMAT_PCM_32, false, true},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 134400000, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, false, false},
        // From a pipe the length is unknown.
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, kUnknownFrames, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, true, false},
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
        EXPECT_EQ(choice.rf64FallsBackToWav, c.fallsBack) << c.frames;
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
// there with an error; one that does not goes on.
TEST(OutputLength, TheWriterStopsAtTheLimitOfAFormatThatEndsThere)
{
    TemporaryFolder folder;
    WriteOptions options;
    options.largestFile = 10000;
    for (const int major : {SF_FORMAT_AIFF, SF_FORMAT_WAV, SF_FORMAT_AU}) {
        const Written written = Write(folder / "out", {major | SF_FORMAT_PCM_16, 8000, 2}, 5000, options);
        EXPECT_NE(written.error.find(" holds at most 10000 bytes; .w64, .wav (as RF64), .caf and .flac hold more"),
                  std::string::npos)
            << written.error;
    }
    EXPECT_EQ(Write(folder / "out.aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 2}, 2000, options).error, "");
    for (const int major : {SF_FORMAT_W64, SF_FORMAT_CAF, SF_FORMAT_FLAC})
        EXPECT_EQ(Write(folder / "out", {major | SF_FORMAT_PCM_16, 8000, 2}, 5000, options).error, "") << major;
}

// RF64 that may fall back is a plain WAV while it fits; either reads back whole, and keeps the
// input's speakers.
TEST(OutputLength, Rf64FallsBackToAPlainWavThatKeepsItsChannelMask)
{
    TemporaryFolder folder;
    for (const bool fallsBack : {true, false}) {
        WriteOptions options;
        options.rf64FallsBackToWav = fallsBack;
        options.channelMask = 0x60F;
        const auto path = folder / (fallsBack ? "small.wav" : "rf64.wav");
        const Written written = Write(path, {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 6}, 3000, options);
        EXPECT_EQ(written.error, "");
        EXPECT_EQ(written.rf64, !fallsBack);
        const std::string bytes = Bytes(path);
        EXPECT_EQ(bytes.substr(0, 4), fallsBack ? "RIFF" : "RF64");
        EXPECT_EQ(ChannelMaskOf(bytes), 0x60Fu);
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.frames, 3000);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, fallsBack ? SF_FORMAT_WAVEX : SF_FORMAT_RF64);
        sf_close(file);
    }
    // WAVEX too.
    WriteOptions options;
    options.channelMask = 0x60F;
    Write(folder / "x.wav", {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 44100, 6}, 100, options);
    EXPECT_EQ(ChannelMaskOf(Bytes(folder / "x.wav")), 0x60Fu);
}
