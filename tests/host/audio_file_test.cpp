/*
 * Checks the host's audio file layer from end to end. Planar signals go out through
 * AudioFileWriter on a descriptor and come back through AudioFileReader in blocks of any size.
 * Files the reader cannot open, or whose rate is out of range, fail with a HostError that names
 * them. OutputCount tallies samples at and over full scale. OutputFormat picks the written format
 * from the output's extension, the input and the requested bits, and WaveChannelMask and
 * OutputChannelMask turn channel maps into WAV channel masks.
 */
#include "host/audio_reader.h"
#include "host/audio_writer.h"
#include "host/output_format.h"

#include "host/host_error.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace {

using Planar = std::vector<std::vector<float>>;

// Two channels that differ everywhere, so that a swapped or shifted channel shows.
Planar TestSignal(int frames, int channels)
{
    // One vector per channel, each holding `frames` samples, so signal[c][i] is channel c at frame
    // i, the layout that the writer and reader take as an array of channel pointers.
    Planar signal(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    // Each channel's sine has its own frequency, 0.01·(c+1) per frame, and channel c is raised by
    // 0.001·c, so even frame 0 differs (0 for channel 0, 0.001 for channel 1); the 0.5 amplitude
    // keeps every sample under full scale.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            signal[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                static_cast<float>(std::sin(0.01 * i * (c + 1)) * 0.5 + 0.001 * c);
    return signal;
}

void WriteFile(const std::filesystem::path& path, const AudioFormat& format, const Planar& signal)
{
    // The writer takes an open descriptor rather than a path, so the file is opened here; O_TRUNC
    // lets a second write to the same path replace the first.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A fatal assertion in a void helper returns only from the helper; the calling test goes on,
    // and its later reads then fail.
    ASSERT_GE(descriptor, 0);
    {
        // The writer lives in its own scope so that it is destroyed before the descriptor it
        // writes to is closed below.
        AudioFileWriter writer(descriptor, format, path.string());
        std::vector<const float*> channels;
        for (const auto& channel : signal)
            channels.push_back(channel.data());
        // The frame count is taken from the first channel, so every channel of `signal` must be at
        // least as long as it.
        writer.Write(channels.data(), static_cast<int>(signal.front().size()));
        writer.Close();
    }
    close(descriptor);
}

Planar ReadInBlocks(AudioFileReader& reader, int block)
{
    // Reads until a call returns fewer frames than asked. A file whose length is a multiple of
    // `block` therefore ends with one more call that must return 0 frames.
    Planar result(static_cast<std::size_t>(reader.Channels()));
    Planar buffers(result.size(), std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    for (;;) {
        const int got = reader.Read(pointers.data(), block);
        for (std::size_t c = 0; c < result.size(); ++c)
            result[c].insert(result[c].end(), buffers[c].begin(), buffers[c].begin() + got);
        if (got < block)
            break;
    }
    return result;
}

std::string FailureOf(const std::string& path)
{
    // Constructing the reader is the whole check: opening is where missing, non-audio and
    // out-of-range files are refused.
    try {
        AudioFileReader reader(path);
    } catch (const HostError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::Failure);
        // Returns the message so the caller can check both the file's name and the reason in it.
        return error.what();
    }
    // A reader that opens without throwing yields an empty message, which then fails both of the
    // caller's find checks.
    return "";
}

const AudioFormat kFloatWave{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2};

}  // namespace

TEST(AudioFile, StreamsPlanarChannelsInAnyBlockSize)
{
    TemporaryFolder folder;
    const Planar signal = TestSignal(10000, 2);
    WriteFile(folder / "in.wav", kFloatWave, signal);
    // The block sizes are one frame, one that does not divide 10000, one on either side of 4096,
    // and one larger than the whole file, which is then read in a single short call.
    for (int block : {1, 333, 4096, 4097, 20000}) {
        // A fresh reader is made for each block size, since the previous one has been read to its
        // end.
        AudioFileReader reader((folder / "in.wav").string());
        EXPECT_EQ(reader.Frames(), 10000);
        EXPECT_EQ(reader.Format().rate, 48000);
        // Exact equality holds because the file stores 32-bit floats, so no sample is rounded on
        // the way out and back.
        EXPECT_EQ(ReadInBlocks(reader, block), signal) << "block " << block;
    }
}

TEST(AudioFile, UnreadableAndOutOfRangeFilesAreRefusedByName)
{
    TemporaryFolder folder;
    folder.WriteText("text.wav", "not audio at all");
    // The writer accepts these rates, so the refusal checked below is the reader's range check
    // alone.
    WriteFile(folder / "slow.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1}, TestSignal(100, 1));
    WriteFile(folder / "fast.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192001, 1}, TestSignal(100, 1));
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.wav", "cannot read audio file"},
        {"text.wav", "cannot read audio file"},
        {"slow.wav", "a rate of 4000 Hz is outside 8000..192000 Hz"},
        {"fast.wav", "a rate of 192001 Hz"},
    };
    // Each message must name the file as well as the reason; for the fast file only the start of
    // the reason is checked.
    for (const auto& c : cases) {
        const std::string message = FailureOf((folder / c.name).string());
        EXPECT_NE(message.find(c.name), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(AudioFile, OverFullScaleIsCountedAndSaturatesOnlyIntegerFormats)
{
    TemporaryFolder folder;
    const Planar loud{{0.5f, 1.5f, -2.0f, 1.0f, -0.25f}};
    // The same five samples, two of them beyond full scale, are written once as 16-bit PCM and
    // once as float.
    WriteFile(folder / "int.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1}, loud);
    WriteFile(folder / "float.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1}, loud);

    AudioFileReader integer((folder / "int.wav").string());
    const Planar saturated = ReadInBlocks(integer, 16);
    // 16-bit PCM cannot hold 1.5 or -2.0, so they come back clamped to about ±1; the tolerance
    // allows the largest 16-bit value to read back slightly under 1.0.
    EXPECT_NEAR(saturated[0][1], 1.0f, 1e-4f);
    EXPECT_NEAR(saturated[0][2], -1.0f, 1e-4f);
    AudioFileReader floating((folder / "float.wav").string());
    // Float keeps values beyond full scale, so the samples come back exactly.
    EXPECT_EQ(ReadInBlocks(floating, 16), loud);

    // Tallies the five samples: 1.5 and -2.0 are over full scale, 1.0 is at it, and the peak is
    // the largest magnitude, 2.0 from -2.0.
    OutputCount count;
    count.Add(loud[0].data(), 5);
    EXPECT_EQ(count.overFullScale, 2);
    EXPECT_EQ(count.atFullScale, 1);  // 1.0 itself
    EXPECT_EQ(count.peak, 2.0);
    EXPECT_EQ(count.samples, 5);

    // Within 0.001 dB of full scale, where the plug-ins limit: at full scale.
    const float edge[] = {0.99999f, -0.99989f, 0.99988f, -0.5f};
    // 0.001 dB below full scale is 10^(-0.001/20) ≈ 0.999885, so 0.99999 and -0.99989 count as at
    // full scale, while 0.99988 and -0.5 count as neither.
    OutputCount limited;
    limited.Add(edge, 4);
    EXPECT_EQ(limited.atFullScale, 2);
    EXPECT_EQ(limited.overFullScale, 0);
}

TEST(AudioFile, TheOutputsExtensionNamesItsFileFormat)
{
    const AudioFormat wave16{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1};
    const AudioFormat waveFloat{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1};
    const AudioFormat flac16{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1};
    const AudioFormat waveX24{SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 1};
    const AudioFormat bigAiff{SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 44100, 1};
    const AudioFormat rf64{SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 44100, 1};
    const AudioFormat aLaw{SF_FORMAT_WAV | SF_FORMAT_ALAW, 44100, 1};
    const AudioFormat imaAiff{SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM, 44100, 1};
    const AudioFormat mp3{SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1};
    const AudioFormat vorbis{SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1};
    // Each case gives the input's format and name, the output's name, the requested bits and float
    // flag, the expected libsndfile format, and the note expected to explain any change. Among
    // them, 8 bits becomes unsigned PCM in WAV but signed PCM in AIFF, and the upper-case
    // "OUT.AIF" is matched like a lower-case name.
    const struct {
        AudioFormat input;
        const char* inputPath;
        const char* outputPath;
        int bits;
        bool asFloat;
        int expected;
        const char* note;
    } cases[] = {
        {wave16, "in.wav", "out.flac", 0, false, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
        {flac16, "in.flac", "out.wav", 0, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
        {wave16, "in.wav", "OUT.AIF", 24, false, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, ""},
        {wave16, "in.wav", "out", 0, true, SF_FORMAT_WAV | SF_FORMAT_FLOAT, ""},
        {wave16, "in.wav", "out", 8, false, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
        {wave16, "in.wav", "out.aiff", 8, false, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, ""},
        {wave16, "in.wav", "/dev/null", 0, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
        // The input's own extension keeps its container, and its byte order stays with it.
        {waveX24, "in.wav", "out.wav", 0, false, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, ""},
        {bigAiff, "in.aiff", "out.aiff", 0, false, bigAiff.format, ""},
        {bigAiff, "in.aiff", "out.wav", 0, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
        // ".wav" is WAV, also from an RF64 input (RF64 only when named, or past 4 GiB).
        {rf64, "in.wav", "out.wav", 0, false, SF_FORMAT_WAV | SF_FORMAT_PCM_24, ""},
        {rf64, "in.rf64", "out", 0, false, SF_FORMAT_WAV | SF_FORMAT_PCM_24, ""},
        {wave16, "in.wav", "out.rf64", 0, false, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, ""},
        // A codec's samples come out as the PCM they decode to, but where the container holds
        // only codecs, its extension names the codec.
        {aLaw, "in.wav", "out.wav", 0, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         "out.wav: written as 16-bit PCM, decoded from the input's A-Law"},
        {imaAiff, "in.aiff", "out.aiff", 0, false, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
         "out.aiff: written as 16-bit PCM, decoded from the input's IMA ADPCM"},
        {mp3, "in.mp3", "out.wav", 0, false, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         "out.wav: written as 24-bit PCM, decoded from the input's MPEG Layer III"},
        {mp3, "in.mp3", "out.mp3", 0, false, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, ""},
        {vorbis, "in.ogg", "out.flac", 0, false, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "out.flac: written as 24-bit PCM, decoded from the input's Vorbis"},
        {aLaw, "in.wav", "out.wav", 8, false, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
        // A sample format the container does not hold becomes the nearest it does, with a note.
        {waveFloat, "in.wav", "out.flac", 0, false, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "out.flac: FLAC holds no 32-bit float samples; written as 24-bit"},
        {wave16, "in.wav", "out.ogg", 0, false, SF_FORMAT_OGG | SF_FORMAT_VORBIS, ""},
        // ".aifc" is AIFC as libsndfile writes it for other readers: 16-bit little-endian ('sowt'),
        // float; wider words as float, whole.
        {wave16, "in.wav", "out.aifc", 0, false, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, ""},
        {bigAiff, "in.aifc", "out.aifc", 0, false, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, ""},
        {waveX24, "in.wav", "out.aifc", 0, false, SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
         "out.aifc: AIFC holds no 24-bit samples; written as 32-bit float"},
    };
    for (const auto& c : cases) {
        // Bits 0 and asFloat false ask for no change of sample format. The rate comes from the
        // input and the channel count from the argument, here 2 against the inputs' 1.
        const OutputChoice choice = OutputFormat(c.input, c.inputPath, 2, c.bits, c.asFloat, c.outputPath);
        EXPECT_EQ(choice.format.format, c.expected) << c.outputPath;
        EXPECT_EQ(choice.format.channels, 2);
        EXPECT_EQ(choice.format.rate, 44100);
        EXPECT_EQ(choice.note, c.note);
    }

    const struct {
        int bits;
        bool asFloat;
        const char* message;
    } refused[] = {
        {32, false, "out.flac: FLAC cannot hold 32-bit samples; it holds 8-bit, 16-bit or 24-bit"},
        {0, true, "out.flac: FLAC cannot hold 32-bit float samples; it holds 8-bit, 16-bit or 24-bit"},
    };
    // ADD_FAILURE runs only if OutputFormat returns instead of throwing, and it reports the
    // message that was expected.
    for (const auto& c : refused) {
        try {
            OutputFormat(wave16, "in.wav", 1, c.bits, c.asFloat, "out.flac");
            ADD_FAILURE() << c.message;
        } catch (const HostError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::BadUsage);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // An extension that names no format: refused, listing those that do; the input's own names
    // the input's format.
    for (const char* output : {"out.unknown", "out.m4a", "out.wave", "out.sd2"}) {
        try {
            OutputFormat(wave16, "in.wav", 1, 0, false, output);
            ADD_FAILURE() << output;
        } catch (const HostError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::BadUsage);
            // rfind at position 0 can match only at the start, so this checks that the message
            // begins with the output's name and the refusal.
            EXPECT_EQ(std::string(error.what()).rfind(std::string(output) + ": orma writes no ", 0), 0u) << error.what();
            // The message then lists the extensions that can be written, starting with these.
            EXPECT_NE(std::string(error.what()).find("; it writes .aif, .aifc, .aiff, .au, "), std::string::npos)
                << error.what();
        }
    }
    // ".wave" is refused above for a ".wav" input but accepted here, where it is the input's own
    // extension, and it keeps the input's format.
    EXPECT_EQ(OutputFormat(wave16, "in.wave", 1, 0, false, "out.wave").format.format, wave16.format);
    EXPECT_EQ(DescribeFormat(waveX24), "WAVEX 24-bit");
}

TEST(AudioFile, ChannelMapsBecomeTheMaskOfAWavHeader)
{
    const struct {
        std::vector<int> map;
        std::uint32_t mask;
    } cases[] = {
        {{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_LFE,
          SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
         0x60F},
        {{SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}, 0x3},
        {{SF_CHANNEL_MAP_MONO}, 0x4},
        {{SF_CHANNEL_MAP_TOP_REAR_RIGHT}, 0x20000},
        {{}, 0},
        // Out of the mask's order, twice, or without a bit: no mask.
        {{SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_LEFT}, 0},
        {{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_LEFT}, 0},
        {{SF_CHANNEL_MAP_AMBISONIC_B_W}, 0},
    };
    // The bits are those of a WAVE_FORMAT_EXTENSIBLE mask. 5.1 with side speakers is front left,
    // right, centre and LFE (0x1, 0x2, 0x4, 0x8) plus side left and right (0x200, 0x400), 0x60F in
    // all; mono is the front-centre bit alone.
    for (const auto& c : cases)
        EXPECT_EQ(WaveChannelMask(c.map), c.mask) << c.map.size();
}

// The output states what the input states: a WAV's mask as it stands, else a channel map as a mask,
// else none (0); with another channel count, a stated layout gives way to libsndfile's (none).
TEST(AudioFile, TheOutputsChannelMaskIsWhatTheInputStates)
{
    const std::vector<int> fiveOne{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER,
                                   SF_CHANNEL_MAP_LFE,        SF_CHANNEL_MAP_REAR_LEFT,   SF_CHANNEL_MAP_REAR_RIGHT};
    const std::vector<int> ambisonic{SF_CHANNEL_MAP_AMBISONIC_B_W, SF_CHANNEL_MAP_AMBISONIC_B_X,
                                     SF_CHANNEL_MAP_AMBISONIC_B_Y, SF_CHANNEL_MAP_AMBISONIC_B_Z};
    const struct {
        std::optional<std::uint32_t> stated;
        std::vector<int> map;
        int inputChannels;
        int outputChannels;
        // In these cases nullopt is expected only when a non-zero stated mask meets a changed
        // channel count, and a stated 0 stays 0. Without a stated mask the map is converted, with
        // rear left and right giving 0x10 and 0x20, so fiveOne becomes 0x3F.
        std::optional<std::uint32_t> mask;
    } cases[] = {
        {0x7, {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER, 0, 0, 0}, 6, 6, 0x7},
        {0, std::vector<int>(6), 6, 6, 0},
        {std::nullopt, fiveOne, 6, 6, 0x3F},
        {std::nullopt, ambisonic, 4, 4, 0},
        {std::nullopt, {}, 6, 6, 0},
        {0x4, {SF_CHANNEL_MAP_FRONT_CENTER}, 1, 2, std::nullopt},
        {0, {}, 1, 2, 0},
        {std::nullopt, {}, 1, 2, 0},
    };
    // When there is no stated mask, -1 is printed in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(OutputChannelMask(c.stated, c.map, c.inputChannels, c.outputChannels), c.mask)
            << (c.stated ? static_cast<long>(*c.stated) : -1L) << " " << c.map.size() << " -> " << c.outputChannels;
}
