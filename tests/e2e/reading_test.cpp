// Inputs read whole, as other programs read them: MP3s whose length is an estimate, tags and chunks
// after the samples.

#include "tests/e2e/orma_run.h"

#include <pthread.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <thread>

namespace {

// Writes `bytes` into a pipe's end (then closes it) on a thread of its own; a reader that goes
// away ends the writing.
class PipeWriter {
public:
    PipeWriter(std::function<int()> open, std::string bytes) : thread([open = std::move(open), bytes = std::move(bytes)] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int end = open();
        for (std::size_t sent = 0; end >= 0 && sent < bytes.size();) {
            const ssize_t wrote = write(end, bytes.data() + sent, bytes.size() - sent);
            if (wrote <= 0)
                break;
            sent += static_cast<std::size_t>(wrote);
        }
        if (end >= 0)
            close(end);
    })
    {
    }
    ~PipeWriter() { thread.join(); }

private:
    std::thread thread;
};

// Runs orma with `bytes` coming through a pipe: its standard input ("-" among the arguments) or,
// with `fifo`, the named pipe of that name in `folder`.
RunResult RunFed(const TemporaryFolder& folder, const std::vector<std::string>& arguments, const std::string& bytes,
                 const std::string& fifo = "")
{
    if (!fifo.empty()) {
        const auto path = folder / fifo;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        RunResult run;
        {
            PipeWriter writer([path] { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }, bytes);
            run = RunOrma(folder.Path(), arguments);
            // Releases a writer that orma never met.
            if (const int unblock = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); unblock >= 0)
                close(unblock);
        }
        std::filesystem::remove(path);
        return run;
    }
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // orma inherits this process's standard input.
    const int saved = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    RunResult run;
    {
        const int writeEnd = ends[1];
        PipeWriter writer([writeEnd] { return writeEnd; }, bytes);
        run = RunOrma(folder.Path(), arguments);
        dup2(saved, STDIN_FILENO);
    }
    close(saved);
    return run;
}

// Neither a warning nor an error.
void ExpectRead(const RunResult& run, const std::string& what)
{
    EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << what << "\n" << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << what << "\n" << run.err;
}

// The frames that libsndfile gives when read to their end.
std::size_t FramesToTheEnd(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    std::vector<float> chunk(1024 * static_cast<std::size_t>(info.channels));
    std::size_t frames = 0;
    for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), 1024)) > 0;)
        frames += static_cast<std::size_t>(got);
    sf_close(file);
    return frames;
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
        const auto run = input == "-" ? RunFed(folder, {"render", "test_module", "-", "-o", "out.wav", "--bits", "16", "-f"},
                                               folder.ReadText("in.mp3"))
                                      : RunOrma(folder.Path(), {"render", "test_module", input, "-o", "out.wav", "--bits", "16", "-f"});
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
