// Inputs read whole, as other programs read them: streams from pipes and named pipes, MP3s whose
// length is an estimate, tags and chunks after the samples, headers that announce fewer frames than
// follow or no length, block-coded WAVs.

#include "tests/e2e/arriving_input.h"

#include <fstream>
#include <thread>

namespace {

// The child of this process that runs orma reading this process's standard input, or 0.
pid_t OrmaChild()
{
    std::error_code error;
    const auto input = std::filesystem::read_symlink("/proc/self/fd/0", error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == getpid() && name == "(orma)" &&
            std::filesystem::read_symlink(entry.path() / "fd" / "0", error) == input)
            return static_cast<pid_t>(std::stoi(pid));
    }
    return 0;
}

// Whether process `pid` has a file open in `folder` (an unnamed one shows as "FOLDER/#N (deleted)").
bool HasFileOpenIn(pid_t pid, const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(folder.string() + "/", 0) == 0)
            return true;
    }
    return false;
}

// Points orma's TMPDIR at a folder of its own while it lives.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder()
    {
        // RunOrma keeps its logs in a folder that it makes, in TMPDIR, at its first run.
        RunOrma(".", {"--version"});
        setenv("TMPDIR", folder.Path().c_str(), 1);
    }
    ~OwnTemporaryFolder() { unsetenv("TMPDIR"); }
    std::vector<std::string> Names() const { return folder.Names(); }
    const std::filesystem::path& Path() const { return folder.Path(); }

private:
    TemporaryFolder folder;
};

// `bytes` with the 4-byte field at `at` set to `value`.
std::string WithField(std::string bytes, std::size_t at, std::uint32_t value, bool bigEndian)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// A 16-bit mono WAV or AIFF with the sizes that a writer which cannot seek back leaves: 0x7FFFF000
// in a WAV (as espeak-ng --stdout writes), 0x7F000008 in an AIFF (as sox writes into a pipe).
std::string Streamed(const std::string& file)
{
    if (file.compare(0, 4, "RIFF") == 0) {
        const std::size_t data = file.find("data");
        return WithField(WithField(file, 4, 0x7FFFF000u + static_cast<std::uint32_t>(data - 4), false), data + 4,
                         0x7FFFF000u, false);
    }
    const std::size_t frames = file.find("COMM") + 10;
    return WithField(WithField(WithField(file, 4, 0x7F000050u, true), frames, 0x7F000000u / 2, true),
                     file.find("SSND") + 4, 0x7F000008u, true);
}

// A 16-bit mono AIFF at 44100 Hz of `samples` (big-endian), whose SSND chunk states `offset`: its
// samples begin that many bytes after the chunk's two fields. With `soundFirst`, SSND comes before
// COMM.
std::string Aiff(const std::string& samples, std::uint32_t offset, bool soundFirst = false)
{
    const auto be32 = [](std::uint32_t value) { return WithField(std::string(4, '\0'), 0, value, true); };
    const std::string rate("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    const std::string comm = "COMM" + be32(18) + std::string("\0\x01", 2) +
                             be32(static_cast<std::uint32_t>(samples.size() / 2)) + std::string("\0\x10", 2) + rate;
    const std::string content = be32(offset) + be32(0) + std::string(offset, '\0') + samples;
    std::string ssnd = "SSND" + be32(static_cast<std::uint32_t>(content.size())) + content;
    if (content.size() % 2 != 0)
        ssnd += '\0';
    const std::string chunks = soundFirst ? ssnd + comm : comm + ssnd;
    return "FORM" + be32(static_cast<std::uint32_t>(4 + chunks.size())) + "AIFF" + chunks;
}

// An MP3 without its first frame, the Info frame that says how many samples it holds (as a stream
// cut from a broadcast or an encoder that writes none): its length is an estimate from its bit rate.
std::string WithoutInfoFrame(const std::string& mp3)
{
    static const int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const auto header = [&](std::size_t i) { return static_cast<unsigned char>(mp3[i]); };
    // MPEG-1 layer III at 44100 Hz: 144 * bit rate / rate bytes, and the padding byte.
    const std::size_t frame = 144 * 1000 * kKbps[header(2) >> 4] / 44100 + ((header(2) >> 1) & 1);
    EXPECT_NE(mp3.find("Info"), std::string::npos);
    EXPECT_LT(mp3.find("Info"), frame);
    return mp3.substr(frame);
}

}  // namespace

TEST(Reading, APipeOrNamedPipeIsReadToItsEndAsAFileIs)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    OwnTemporaryFolder temporaries;
    const Planar tones = Tones(3000, 1);
    WriteAudio(folder / "in.wav", tones, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(folder / "in.flac", tones, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    WriteAudio(folder / "in.aiff", tones, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    WriteAudio(folder / "in.au", tones, 44100, SF_FORMAT_AU | SF_FORMAT_PCM_16);
    // What orma writes into a pipe: float samples (with a fact chunk) and streaming sizes.
    std::string ormaWav;
    {
        const auto fifo = folder / "orma.wav";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread reader([&] {
            if (FILE* pipe = std::fopen(fifo.c_str(), "rb")) {
                char chunk[4096];
                for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
                    ormaWav.append(chunk, got);
                std::fclose(pipe);
            }
        });
        const auto run = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "orma.wav", "--float"});
        reader.join();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::filesystem::remove(fifo);
    }
    ASSERT_NE(ormaWav.find("fact"), std::string::npos);

    const struct {
        const char* what;
        std::string bytes;
    } inputs[] = {
        {"a WAV with streaming sizes", Streamed(folder.ReadText("in.wav"))},
        {"a WAV that orma wrote into a pipe", ormaWav},
        {"an AIFF with streaming sizes", Streamed(folder.ReadText("in.aiff"))},
        {"an AU of unknown length", WithField(folder.ReadText("in.au"), 8, 0xFFFFFFFFu, true)},
        {"a WAV", folder.ReadText("in.wav")},
        {"an AIFF", folder.ReadText("in.aiff")},
        {"a FLAC stream", folder.ReadText("in.flac")},
    };
    // From a file, standard input and a named pipe alike.
    for (const auto& input : inputs)
        for (const std::string way : kWays) {
            const std::string what = std::string(input.what) + " from " + way;
            const auto run = RenderArriving(folder, way, input.bytes);
            ExpectRead(run, what);
            EXPECT_NE(run.err.find("note: out.wav: 3000 frames"), std::string::npos) << what << "\n" << run.err;
            const Audio out = ReadAudio(folder / "out.wav");
            ASSERT_EQ(out.samples.size(), 1u) << what;
            // 16-bit samples both ways, or float ones: the same values.
            EXPECT_EQ(out.samples, ReadAudio(folder / "in.wav").samples) << what;
        }
    // The copy of a stream that is read as a file (FLAC) has no name: nothing is left to remove.
    EXPECT_EQ(temporaries.Names(), std::vector<std::string>{});
}

TEST(Reading, AStreamThatEndsBeforeItsAnnouncedLengthIsCutShort)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(6000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string whole = folder.ReadText("in.wav");
    const auto run =
        RunFed(folder, {"render", "test_module", "-", "-o", "out.wav", "-q"}, whole.substr(0, whole.size() - 3000 * 2));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "warning: -: the file is cut short: its header announces 6000 frames, 3000 are there; out.wav "
                       "holds the render of what is there\n");
}

TEST(Reading, TheCopyOfAFlacStreamHasNoNameSoNothingIsLeftWhenOrmaIsKilled)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    OwnTemporaryFolder temporaries;
    WriteAudio(folder / "in.flac", Tones(3000, 1), 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string flac = folder.ReadText("in.flac");
    StandardInputPipe input;
    RunResult run;
    std::thread orma([&] { run = RunOrma(folder.Path(), {"render", "test_module", "-", "-o", "out.wav"}); });
    // Half the stream, then orma waits for the rest with its copy open.
    EXPECT_EQ(write(input.WriteEnd(), flac.data(), flac.size() / 2), static_cast<ssize_t>(flac.size() / 2));
    pid_t child = 0;
    bool copying = false;
    for (int wait = 0; wait < 1000 && !copying; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        child = child != 0 ? child : OrmaChild();
        copying = child != 0 && HasFileOpenIn(child, temporaries.Path());
    }
    EXPECT_TRUE(copying);
    EXPECT_EQ(temporaries.Names(), std::vector<std::string>{});
    if (child != 0)
        kill(child, SIGKILL);
    close(input.WriteEnd());
    orma.join();
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    EXPECT_EQ(temporaries.Names(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
}

TEST(Reading, AnMp3sEstimatedLengthDrawsNoWarning)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (!sf_format_check(&info))
        GTEST_SKIP() << "libsndfile writes no MP3";
    SNDFILE* file = sf_open((folder / "whole.mp3").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    int constant = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &constant, sizeof constant);
    const Planar tones = Tones(20000, 1);
    sf_writef_float(file, tones[0].data(), 20000);
    sf_close(file);
    folder.WriteText("in.mp3", WithoutInfoFrame(folder.ReadText("whole.mp3")));
    SF_INFO estimate{};
    sf_close(sf_open((folder / "in.mp3").c_str(), SFM_READ, &estimate));
    const std::size_t decoded = FramesToTheEnd(folder / "in.mp3");
    ASSERT_NE(static_cast<std::size_t>(estimate.frames), decoded);

    for (const std::string input : {"in.mp3", "-"}) {
        const std::vector<std::string> arguments{"render", "test_module", input, "-o", "out.wav", "--bits", "16", "-f"};
        const auto run = input == "-" ? RunFed(folder, arguments, folder.ReadText("in.mp3"))
                                      : RunOrma(folder.Path(), arguments);
        ExpectRead(run, input);
        EXPECT_EQ(ReadAudio(folder / "out.wav").samples.front().size(), decoded) << input;
    }
}

TEST(Reading, TagsAndChunksAfterTheSamplesAreReadSilently)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const auto le32 = [](std::uint32_t value) {
        std::string bytes(4, '\0');
        for (std::size_t i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const std::string id3v1 = "TAG" + std::string("A title") + std::string(125 - 7, '\0');
    // ID3v2.3: a header whose size (syncsafe) counts one TIT2 frame.
    const std::string frame = std::string("TIT2") + std::string("\0\0\0\x08\0\0\0", 7) + "A title";
    const std::string id3v2 = std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frame.size()) + frame;
    const std::string ape = "APETAGEX" + le32(2000) + le32(32) + le32(0) + le32(0) + std::string(8, '\0');
    const std::string junk = "JUNK" + le32(6) + std::string(6, '\0');
    const struct {
        const char* name;
        int format;
        std::string after;
    } cases[] = {
        {"id3v1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, id3v1},
        {"id3v2.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, id3v2},
        {"ape.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ape},
        {"junk-then-id3v1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, junk + id3v1},
        {"id3v1.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, id3v1},
        {"id3v2.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, id3v2},
    };
    const Planar tones = Tones(3000, 2);
    for (const auto& c : cases) {
        WriteAudio(folder / "whole", tones, 44100, c.format);
        folder.WriteText(c.name, folder.ReadText("whole") + c.after);
        const auto run = RunOrma(folder.Path(), {"render", "test_module", c.name, "-o", "out.wav", "-f"});
        ExpectRead(run, c.name);
        EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReadAudio(folder / "whole").samples) << c.name;
    }
}

TEST(Reading, AHeaderThatAnnouncesFewerFramesThanFollowHoldsThemFromAPipeAsFromAFile)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar tones = Tones(3000, 1);
    const struct {
        const char* what;
        int format;
        const char* sizeField;  // the sound data's chunk, else an AU's data size at byte 8
        std::uint32_t extra;    // an AIFF's SSND counts 8 bytes before its samples
        bool bigEndian;
    } shorter[] = {
        {"a WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "data", 0, false},
        {"an AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "SSND", 8, true},
        {"an AU", SF_FORMAT_AU | SF_FORMAT_PCM_16, nullptr, 0, true},
    };
    for (const auto& c : shorter) {
        WriteAudio(folder / "whole", tones, 44100, c.format);
        const std::string whole = folder.ReadText("whole");
        const std::size_t field = c.sizeField ? whole.find(c.sizeField) + 4 : 8;
        const std::string bytes = WithField(whole, field, 1000 * 2 + c.extra, c.bigEndian);
        Planar first = ReadAudio(folder / "whole").samples;
        first[0].resize(1000);
        for (const std::string way : kWays) {
            const std::string what = std::string(c.what) + " from " + way;
            const auto run = RenderArriving(folder, way, bytes);
            EXPECT_EQ(run.exitCode, 1) << what << "\n" << run.err;
            EXPECT_NE(run.err.find("warning: " + InputName(way) +
                                   ": its header announces 1000 frames, but 2000 more frames follow them in the " +
                                   (way == "a file" ? "file" : "stream") +
                                   "; out.wav holds the render of the 1000 announced only\n"),
                      std::string::npos)
                << what << "\n" << run.err;
            EXPECT_EQ(ReadAudio(folder / "out.wav").samples, first) << what;
        }
    }

    // Chunks and tags after the samples stay silent from a pipe as from a file, the stream read
    // past them to its end.
    const std::string id3v1 = "TAG" + std::string("A title") + std::string(125 - 7, '\0');
    const std::string frame = std::string("TIT2") + std::string("\0\0\0\x08\0\0\0", 7) + "A title";
    const std::string id3v2 = std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frame.size()) + frame;
    const std::string junk = std::string("JUNK\x06\0\0\0", 8) + std::string(6, '\0');
    const struct {
        const char* what;
        int format;
        std::string after;
    } tagged[] = {
        {"a WAV, a chunk and an ID3v1 tag", SF_FORMAT_WAV | SF_FORMAT_PCM_16, junk + id3v1},
        {"an AIFF and an ID3v1 tag", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, id3v1},
        {"an AU and an ID3v2 tag", SF_FORMAT_AU | SF_FORMAT_PCM_16, id3v2},
    };
    for (const auto& c : tagged) {
        WriteAudio(folder / "whole", tones, 44100, c.format);
        const std::string bytes = folder.ReadText("whole") + c.after;
        for (const std::string fifo : {"", "in.fifo"}) {
            const std::string what = std::string(c.what) + (fifo.empty() ? " from standard input" : " from a FIFO");
            const auto run = RunFed(folder, {"render", "test_module", fifo.empty() ? "-" : fifo, "-o", "out.wav", "-f"},
                                    bytes, fifo);
            ExpectRead(run, what);
            EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReadAudio(folder / "whole").samples) << what;
        }
    }
}

TEST(Reading, AHeaderThatAnnouncesNoLengthIsReadToItsEndAndRenderedAlikeFromAFileAndAStream)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar tones = Tones(3000, 2);
    WriteAudio(folder / "in.wav", tones, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(folder / "in.aiff", tones, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    WriteAudio(folder / "in.au", tones, 44100, SF_FORMAT_AU | SF_FORMAT_PCM_16);
    const std::string wav = folder.ReadText("in.wav");
    const std::size_t dataSize = wav.find("data") + 4;
    const struct {
        const char* what;
        std::string bytes;
    } inputs[] = {
        {"a WAV whose sizes are 0xFFFFFFFF",
         WithField(WithField(wav, 4, 0xFFFFFFFFu, false), dataSize, 0xFFFFFFFFu, false)},
        {"a WAV whose sizes are 0x7FFFF000", Streamed(wav)},
        {"a WAV whose writer never closed it (sizes 8 and 0)",
         WithField(WithField(wav, 4, 8, false), dataSize, 0, false)},
        {"an AIFF whose sizes are sox's", Streamed(folder.ReadText("in.aiff"))},
        {"an AU of unknown length", WithField(folder.ReadText("in.au"), 8, 0xFFFFFFFFu, true)},
    };
    for (const auto& input : inputs) {
        // The output follows the rule of an input whose length is known only at its end.
        std::string fromAFile;
        for (const std::string way : kWays) {
            const std::string what = std::string(input.what) + " from " + way;
            const auto run = RenderArriving(folder, way, input.bytes);
            ExpectRead(run, what);
            EXPECT_NE(run.err.find("note: out.wav: 3000 frames"), std::string::npos) << what << "\n" << run.err;
            EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReadAudio(folder / "in.wav").samples) << what;
            if (way == "a file")
                fromAFile = folder.ReadText("out.wav");
            else
                EXPECT_EQ(folder.ReadText("out.wav"), fromAFile) << what;
        }
    }
}

TEST(Reading, ABlockCodedWavIsAsLongAsItsBlocksAndFactChunkSayWhateverItsByteRate)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const struct {
        const char* what;
        int subtype;
        int framesPerBlock;  // in libsndfile's blocks of 512 bytes, mono
    } cases[] = {
        {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 1017},
        {"MS ADPCM", SF_FORMAT_MS_ADPCM, 1012},
    };
    for (const auto& c : cases) {
        WriteAudio(folder / "written.wav", Tones(30000, 1), 22050, SF_FORMAT_WAV | c.subtype);
        std::string bytes = folder.ReadText("written.wav");
        // As ffmpeg writes them: a byte rate from the stream's nominal bit rate (the true one is
        // about 11100), and a fact chunk that counts the blocks' frames.
        const std::uint32_t frames = 30 * static_cast<std::uint32_t>(c.framesPerBlock);
        bytes = WithField(bytes, bytes.find("fmt ") + 16, 16000, false);
        bytes = WithField(bytes, bytes.find("fact") + 8, frames, false);
        const std::size_t samples = bytes.find("data") + 8;
        ASSERT_EQ(bytes.size(), samples + 30 * 512) << c.what;
        const std::string cut = bytes.substr(0, samples + 10 * 512);
        for (const bool piped : {false, true}) {
            const std::string what = std::string(c.what) + (piped ? " from standard input" : " from a file");
            const std::string name = piped ? "-" : "in.wav";
            const std::vector<std::string> arguments{"render", "test_module", name, "-o", "out.wav", "-f"};
            folder.WriteText("in.wav", bytes);
            const auto whole = piped ? RunFed(folder, arguments, bytes) : RunOrma(folder.Path(), arguments);
            ExpectRead(whole, what);
            EXPECT_NE(whole.err.find("note: out.wav: " + std::to_string(frames) + " frames"), std::string::npos)
                << what << "\n" << whole.err;

            folder.WriteText("in.wav", cut);
            const auto short_ = piped ? RunFed(folder, arguments, cut) : RunOrma(folder.Path(), arguments);
            EXPECT_EQ(short_.exitCode, 1) << what;
            EXPECT_NE(short_.err.find("warning: " + name + ": the file is cut short: its header announces " +
                                      std::to_string(frames) + " frames, " + std::to_string(10 * c.framesPerBlock) +
                                      " are there; out.wav holds the render of what is there\n"),
                      std::string::npos)
                << what << " cut short\n" << short_.err;
        }
    }
}

TEST(Reading, WhatFollowsTheAnnouncedSamplesIsMetadataOnlyAsWholeChunksOrTagsToTheInputsEnd)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(3000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string wav = folder.ReadText("in.wav");
    const std::size_t dataSize = wav.find("data") + 4;
    const std::string chunkStart = std::string("JUNK\x10\0\0\0", 8);
    const Planar whole = ReadAudio(folder / "in.wav").samples;
    Planar first = whole;
    first[0].resize(1000);

    // A never-closed WAV (sizes 8 and 0) whose first samples look like a chunk: all of it is audio,
    // as libsndfile reads the file.
    const std::string unclosed =
        WithField(WithField(wav, 4, 8, false), dataSize, 0, false).replace(dataSize + 4, 8, chunkStart);
    folder.WriteText("unclosed.wav", unclosed);
    const Planar unclosedSamples = ReadAudio(folder / "unclosed.wav").samples;
    ASSERT_EQ(unclosedSamples[0].size(), 3000u);
    // A size of 1000 frames, after which a chunk begins but audio follows it.
    const std::string stated = WithField(wav, dataSize, 2000, false).replace(dataSize + 4 + 2000, 8, chunkStart);
    for (const std::string way : kWays) {
        const auto read = RenderArriving(folder, way, unclosed);
        ExpectRead(read, "a never-closed WAV from " + way);
        EXPECT_EQ(ReadAudio(folder / "out.wav").samples, unclosedSamples) << way;

        const auto warned = RenderArriving(folder, way, stated);
        EXPECT_EQ(warned.exitCode, 1) << way << "\n" << warned.err;
        EXPECT_NE(warned.err.find("warning: " + InputName(way) +
                                  ": its header announces 1000 frames, but 2000 more frames follow them in the " +
                                  (way == "a file" ? "file" : "stream") +
                                  "; out.wav holds the render of the 1000 announced only\n"),
                  std::string::npos)
            << way << "\n" << warned.err;
        EXPECT_EQ(ReadAudio(folder / "out.wav").samples, first) << way;
    }
}

TEST(Reading, AnAiffIsReadFromAPipeAsFromAFileWhereverItsSamplesBeginAndWhateverItsChunksOrder)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    OwnTemporaryFolder temporaries;
    WriteAudio(folder / "tones.aiff", Tones(9999, 1), 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    const std::string written = folder.ReadText("tones.aiff");
    const std::string samples = written.substr(written.find("SSND") + 16, 9999 * 2);
    const Planar expected = ReadAudio(folder / "tones.aiff").samples;
    const struct {
        const char* what;
        std::string bytes;
    } inputs[] = {
        {"an SSND offset of 1", Aiff(samples, 1)},   {"an SSND offset of 2", Aiff(samples, 2)},
        {"an SSND offset of 4", Aiff(samples, 4)},   {"an SSND offset of 8", Aiff(samples, 8)},
        {"an SSND offset of 64", Aiff(samples, 64)}, {"SSND before COMM", Aiff(samples, 0, true)},
    };
    for (const auto& input : inputs)
        for (const std::string way : kWays) {
            const std::string what = std::string(input.what) + " from " + way;
            std::filesystem::remove(folder / "out.wav");
            const auto run = RenderArriving(folder, way, input.bytes);
            ExpectRead(run, what);
            EXPECT_NE(run.err.find("note: out.wav: 9999 frames"), std::string::npos) << what << "\n" << run.err;
            EXPECT_EQ(ReadAudio(folder / "out.wav").samples, expected) << what;
        }
    // A copy, where one was made, has no name.
    EXPECT_EQ(temporaries.Names(), std::vector<std::string>{});

    // libsndfile refuses a WAV whose data comes before its fmt chunk: from a pipe alike.
    WriteAudio(folder / "in.wav", Tones(3000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string wav = folder.ReadText("in.wav");
    const std::size_t fmt = wav.find("fmt "), data = wav.find("data");
    const std::string dataFirst = wav.substr(0, fmt) + wav.substr(data) + wav.substr(fmt, data - fmt);
    for (const std::string way : kWays) {
        const auto run = RenderArriving(folder, way, dataFirst);
        EXPECT_EQ(run.exitCode, 1) << way;
        EXPECT_EQ(run.err, "error: cannot read audio file " + InputName(way) +
                               ": Error in WAV file. No 'data' chunk marker.\n")
            << way;
    }
}
