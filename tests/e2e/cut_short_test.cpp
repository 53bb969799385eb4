// An input cut short warns in every format that states its length, from a file or a pipe alike:
// RF64, Wave64 and CAF by their header's size, FLAC by its header's frame count and where its
// decoder stops, Ogg by the page that ends a whole stream; whole files draw no warning. An RF64,
// Wave64 or CAF whose header states fewer bytes than follow warns as a WAV does, unless whole chunks
// follow; one that states none, as writers into a pipe leave it, is read to its end.

#include "tests/e2e/arriving_input.h"

namespace {

constexpr int kRate = 48000;  // Opus's
constexpr int kFrames = 2 * kRate;

// The file libsndfile writes of a voice-like signal of `frames` mono frames in `format`, with a
// title where `title` is given.
std::string Written(const TemporaryFolder& folder, int format, int frames = kFrames, const char* title = nullptr)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open((folder / "written").c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
        return {};
    if (title)
        sf_set_string(file, SF_STR_TITLE, title);
    // Noise under the tones, so that the codecs' pages and frames vary as a voice's do.
    std::vector<float> signal = Tones(frames, 1)[0];
    std::uint32_t noise = 1;
    for (float& sample : signal) {
        noise = noise * 1664525u + 1013904223u;
        sample += 0.1f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
    }
    sf_writef_float(file, signal.data(), frames);
    sf_close(file);
    return folder.ReadText("written");
}

// A FLAC whose header counts no frames (STREAMINFO's 36-bit total samples set to 0, as a writer
// that cannot seek back leaves it).
std::string WithoutFrameCount(std::string flac)
{
    constexpr std::size_t kTotal = 8 + 13;  // after "fLaC" and the block header
    flac[kTotal] = static_cast<char>(flac[kTotal] & 0xF0);
    for (std::size_t i = kTotal + 1; i < kTotal + 5; ++i)
        flac[i] = 0;
    return flac;
}

// `bytes` with the `width`-byte field at `at` set to `value`.
std::string WithField(std::string bytes, std::size_t at, std::size_t width, std::uint64_t value, bool bigEndian)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + (bigEndian ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// The frames of 16-bit mono samples that `cut` holds of `whole`, whose samples end it.
std::size_t FramesHeld(const std::string& whole, const std::string& cut, int frames = kFrames)
{
    return (cut.size() - (whole.size() - 2 * static_cast<std::size_t>(frames))) / 2;
}

// The frames of orma's output, none where there is none.
std::size_t OutputFrames(const TemporaryFolder& folder)
{
    if (!std::filesystem::exists(folder / "out.wav"))
        return 0;
    const Audio out = ReadAudio(folder / "out.wav");
    return out.samples.empty() ? 0 : out.samples.front().size();
}

struct CutCase {
    std::string what;
    std::string bytes;
    std::size_t frames;   // what is there
    std::string warning;  // after "warning: NAME: "
};

void ExpectWarned(TemporaryFolder& folder, const CutCase& c)
{
    for (const std::string way : kWays) {
        const std::string what = c.what + " from " + way;
        std::filesystem::remove(folder / "out.wav");
        const auto run = RenderArriving(folder, way, c.bytes);
        EXPECT_EQ(run.exitCode, 1) << what << "\n" << run.err;
        EXPECT_NE(run.err.find("warning: " + InputName(way) + ": " + c.warning + "\n"), std::string::npos)
            << what << "\n" << run.err;
        EXPECT_EQ(OutputFrames(folder), c.frames) << what;
    }
}

}  // namespace

TEST(CutShort, AnInputCutShortWarnsInEveryFormatThatStatesItsLength)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const auto third = [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 3); };
    const auto cutWarning = [](std::size_t there) {
        return "the file is cut short: its header announces " + std::to_string(kFrames) + " frames, " +
               std::to_string(there) + " are there; out.wav holds the render of what is there";
    };
    const auto decoded = [&](const std::string& bytes) {
        folder.WriteText("decoded", bytes);
        return FramesToTheEnd(folder / "decoded");
    };
    std::vector<CutCase> cases;
    for (const auto& [what, format] : {std::pair{"an RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
                                       std::pair{"a Wave64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                                       std::pair{"a CAF", SF_FORMAT_CAF | SF_FORMAT_PCM_16}}) {
        const std::string whole = Written(folder, format);
        const std::size_t there = FramesHeld(whole, third(whole));
        cases.push_back({what, third(whole), there, cutWarning(there)});
    }
    // libsndfile's FLAC frames hold 4096 samples: a third ends within one.
    const std::string flac = Written(folder, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    cases.push_back({"a FLAC cut within a frame", third(flac), decoded(third(flac)), cutWarning(decoded(third(flac)))});
    // The first frames alone are the same bytes after a header of the same size.
    const std::string atFrame = flac.substr(0, Written(folder, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 5 * 4096).size());
    ASSERT_EQ(decoded(atFrame), 5u * 4096);
    cases.push_back({"a FLAC cut at a frame's end", atFrame, 5 * 4096, cutWarning(5 * 4096)});
    const std::string countless = third(WithoutFrameCount(flac));
    cases.push_back({"a FLAC that counts no frames, cut within one", countless, decoded(countless),
                     "the file is cut short: it ends within a FLAC frame; " + std::to_string(decoded(countless)) +
                         " frames are there; out.wav holds the render of what is there"});
    for (const auto& [what, format] : {std::pair{"an Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                       std::pair{"an Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS}}) {
        const std::string whole = Written(folder, format);
        for (const auto& [how, cut] : {std::pair{" cut within a page", whole.substr(0, whole.size() * 2 / 3)},
                                       std::pair{" without its last page", whole.substr(0, whole.rfind("OggS"))}}) {
            ASSERT_GT(decoded(cut), 0u) << what << how;
            cases.push_back({what + std::string(how), cut, decoded(cut),
                             "the file is cut short: its Ogg stream lacks the page that ends it; " +
                                 std::to_string(decoded(cut)) +
                                 " frames are there; out.wav holds the render of what is there"});
        }
    }
    for (const auto& c : cases) {
        ASSERT_GT(c.frames, 0u) << c.what;
        ASSERT_LT(c.frames, static_cast<std::size_t>(kFrames)) << c.what;
        ExpectWarned(folder, c);
    }
}

TEST(CutShort, AFlacDamagedInItsMiddleSaysSo)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    std::string damaged = Written(folder, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 200; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    // What orma reads of it: the frames up to the one that fails, about halfway, however far
    // libsndfile's decoder goes on after it.
    folder.WriteText("damaged.flac", damaged);
    RunOrma(folder.Path(), {"render", "test_module", "damaged.flac", "-o", "out.wav", "-f"});
    const std::size_t decoded = OutputFrames(folder);
    EXPECT_GT(decoded, static_cast<std::size_t>(kFrames) / 4);
    EXPECT_LT(decoded, static_cast<std::size_t>(kFrames) * 3 / 4);
    ExpectWarned(folder, {"a damaged FLAC", damaged, decoded,
                          "the file is damaged: its FLAC decoder fails after " + std::to_string(decoded) + " of the " +
                              std::to_string(kFrames) +
                              " frames its header announces; out.wav holds the render of the " +
                              std::to_string(decoded) + " decoded"});
}

TEST(CutShort, WholeFilesDrawNoWarning)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const struct {
        const char* what;
        int format;
        int frames;
        const char* title;
    } wholes[] = {
        {"an RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, kFrames, nullptr},
        {"an RF64 of odd size", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, kFrames + 1, "A title"},
        {"a Wave64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, kFrames, nullptr},
        {"a Wave64 of odd size", SF_FORMAT_W64 | SF_FORMAT_PCM_U8, kFrames + 1, nullptr},
        {"a CAF", SF_FORMAT_CAF | SF_FORMAT_PCM_16, kFrames + 1, "A title"},
        {"a FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kFrames + 1, "A title"},
        {"an Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kFrames, "A title"},
        {"an Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, kFrames, nullptr},
    };
    for (const auto& w : wholes) {
        const std::string whole = Written(folder, w.format, w.frames, w.title);
        for (const std::string way : kWays) {
            const std::string what = std::string(w.what) + " from " + way;
            std::filesystem::remove(folder / "out.wav");
            ExpectRead(RenderArriving(folder, way, whole), what);
            EXPECT_EQ(OutputFrames(folder), static_cast<std::size_t>(w.frames)) << what;
        }
    }
}

TEST(CutShort, ACafThatStatesNoLengthIsReadToItsEnd)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // ffmpeg writes the data chunk's size as -1 into a pipe.
    std::string caf = Written(folder, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    const std::size_t data = caf.find("data");
    ASSERT_EQ(data + 16 + 2 * kFrames, caf.size());
    for (std::size_t i = data + 4; i < data + 12; ++i)
        caf[i] = '\xFF';
    for (const std::string way : kWays) {
        std::filesystem::remove(folder / "out.wav");
        ExpectRead(RenderArriving(folder, way, caf), way);
        EXPECT_EQ(OutputFrames(folder), static_cast<std::size_t>(kFrames)) << way;
    }
}

TEST(CutShort, AHeaderThatStatesFewerBytesThanFollowWarnsUnlessWholeChunksFollow)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const std::string rf64 = Written(folder, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    const std::string w64 = Written(folder, SF_FORMAT_W64 | SF_FORMAT_PCM_16);
    const std::string caf = Written(folder, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    const Planar samples = [&] {
        folder.WriteText("whole.caf", caf);
        return ReadAudio(folder / "whole.caf").samples;
    }();
    ASSERT_EQ(samples.front().size(), static_cast<std::size_t>(kFrames));
    // Where each states the bytes of its samples: ds64's data size (the data chunk's is 0xFFFFFFFF),
    // a Wave64 size that counts the chunk's 24-byte header, a CAF size that counts a 4-byte edit count.
    const std::size_t ds64 = rf64.find("ds64");
    const std::size_t rf64Size = ds64 + 16, w64Size = w64.find("data") + 16, cafSize = caf.find("data") + 4;
    ASSERT_EQ(rf64.compare(rf64.find("data") + 4, 4, "\xFF\xFF\xFF\xFF"), 0);
    constexpr std::uint64_t kStated = 2 * 1000;
    const auto le32 = [](std::uint32_t value) { return WithField(std::string(4, '\0'), 0, 4, value, false); };

    // ffmpeg into a pipe: a RIFF size of 0xFFFFFFFF and ds64's sizes and count 0.
    std::string ffmpegRf64 = WithField(rf64, 4, 4, 0xFFFFFFFF, false);
    for (std::size_t at = ds64 + 8; at < ds64 + 32; at += 8)
        ffmpegRf64 = WithField(ffmpegRf64, at, 8, 0, false);
    // A CAF whose data size is 4, the edit count alone; sox (through libsndfile) writes one into a
    // pipe with a copy of that header after it and the header with the true size after the samples.
    const std::string noSizeCaf = WithField(caf, cafSize, 8, 4, true);
    const std::size_t cafHeader = caf.size() - 2 * kFrames;
    const std::string soxCaf = noSizeCaf.substr(0, cafHeader) + noSizeCaf.substr(0, cafHeader) +
                               caf.substr(cafHeader) + caf.substr(0, cafHeader);
    // sox writes a Wave64 into a pipe so too: its data size 23 (none that a chunk has), a copy with
    // 24 (the chunk header alone), and after the samples one with a size gone wrong; no RIFF size.
    const std::size_t w64Header = w64.size() - 2 * kFrames;
    const auto w64WithSize = [&](std::uint64_t size) {
        return WithField(WithField(w64, 16, 8, 0, false), w64Size, 8, size, false).substr(0, w64Header);
    };
    const std::string soxW64 =
        w64WithSize(23) + w64WithSize(24) + w64.substr(w64Header) + w64WithSize(~std::uint64_t{79});
    const std::string list = "LIST" + le32(4) + "INFO";
    // A Wave64 of odd size, aligned to 8 bytes before a summary list, whose own alignment the end lacks.
    const std::string oddW64 = Written(folder, SF_FORMAT_W64 | SF_FORMAT_PCM_U8, kFrames + 1);
    const auto size64 = [](std::uint64_t value, bool bigEndian) {
        return WithField(std::string(8, '\0'), 0, 8, value, bigEndian);
    };
    const std::string summaryGuid("\xBC\x94\x5F\x92\x5A\x52\xD2\x11\x86\xDC\x00\xC0\x4F\x8E\xDB\x8A", 16);
    const std::string summaryList = summaryGuid + size64(24 + 12, false) + std::string(12, '\x01');
    const std::string cafInfo =
        "info" + size64(4 + 18, true) + std::string("\0\0\0\x01", 4) + std::string("comment\0A comment\0", 18);

    // Where a header states 1000 frames, the rest follow.
    constexpr bool kWarned = true;
    const struct {
        const char* what;
        std::string bytes;
        std::size_t frames;
        bool warned = false;
    } cases[] = {
        {"an RF64 that ffmpeg writes into a pipe", ffmpegRf64, kFrames},
        {"a CAF that sox writes into a pipe", soxCaf, kFrames},
        {"a Wave64 that sox writes into a pipe", soxW64, kFrames},
        {"a CAF that states no samples", noSizeCaf, kFrames},
        {"an RF64 whose ds64 states 1000 frames", WithField(rf64, rf64Size, 8, kStated, false), 1000, kWarned},
        {"a Wave64 that states 1000 frames", WithField(w64, w64Size, 8, 24 + kStated, false), 1000, kWarned},
        {"a CAF that states 1000 frames", WithField(caf, cafSize, 8, 4 + kStated, true), 1000, kWarned},
        {"an RF64 with a LIST chunk after its samples", rf64 + list, kFrames},
        {"a Wave64 of odd size with a summary list after its samples", oddW64 + std::string(7, '\0') + summaryList,
         kFrames + 1},
        {"a CAF with an info chunk after its samples", caf + cafInfo, kFrames},
        // libsndfile ends odd-sized samples with a pad byte, before the chunks it writes after them.
        {"a CAF of odd size with an info chunk after its pad byte",
         Written(folder, SF_FORMAT_CAF | SF_FORMAT_PCM_S8, kFrames + 1) + cafInfo, kFrames + 1},
        {"an RF64 that states no samples, a LIST chunk after it",
         ffmpegRf64.substr(0, rf64.size() - 2 * kFrames) + list, 0},
        {"a CAF that states no samples, an info chunk after it", noSizeCaf.substr(0, cafHeader) + cafInfo, 0},
    };
    for (const auto& c : cases)
        for (const std::string way : kWays) {
            const std::string what = std::string(c.what) + " from " + way;
            std::filesystem::remove(folder / "out.wav");
            const auto run = RenderArriving(folder, way, c.bytes);
            if (c.warned) {
                EXPECT_EQ(run.exitCode, 1) << what << "\n" << run.err;
                EXPECT_NE(run.err.find("warning: " + InputName(way) + ": its header announces 1000 frames, but " +
                                       std::to_string(kFrames - 1000) + " more frames follow them in the " +
                                       (way == "a file" ? "file" : "stream") +
                                       "; out.wav holds the render of the 1000 announced only\n"),
                          std::string::npos)
                    << what << "\n" << run.err;
            } else {
                ExpectRead(run, what);
            }
            EXPECT_EQ(OutputFrames(folder), c.frames) << what;
            // The samples, where they are the 16-bit ones written.
            if (c.frames > 0 && c.frames <= static_cast<std::size_t>(kFrames)) {
                Planar first = samples;
                first.front().resize(c.frames);
                EXPECT_EQ(ReadAudio(folder / "out.wav").samples, first) << what;
            }
        }
}
