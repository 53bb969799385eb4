// MP3 input: damage is read past with a warning that says what was skipped, the decoder's own text
// stays off the terminal, a file cut short is told by its Xing header's count, and an undamaged MP3
// decodes to the frames and samples that libsndfile gives.

#include "host/mpeg_stream.h"
#include "tests/e2e/arriving_input.h"
#include "tests/e2e/orma_run.h"

#include <regex>

namespace {

// An MP3 that libsndfile writes through LAME: a Xing header with the encoder's delay and padding
// first, an ID3v1 tag with the title last. Empty where libsndfile writes no MP3.
std::string WriteMp3(const TemporaryFolder& folder, const Planar& signal, int rate, bool variable = false)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(signal.size());
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (!sf_format_check(&info))
        return {};
    const auto path = folder / "written.mp3";
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return {};
    int mode = variable ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    sf_set_string(file, SF_STR_TITLE, "A title");
    const std::size_t frames = signal.front().size();
    std::vector<float> interleaved(frames * signal.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < signal.size(); ++c)
            interleaved[i * signal.size() + c] = signal[c][i];
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return folder.ReadText("written.mp3");
}

// What libsndfile decodes of `path`, read to its end.
Planar DecodedByLibsndfile(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    const auto channels = static_cast<std::size_t>(info.channels);
    Planar samples(channels);
    std::vector<float> chunk(1024 * channels);
    for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), 1024)) > 0;)
        for (sf_count_t i = 0; i < got; ++i)
            for (std::size_t c = 0; c < channels; ++c)
                samples[c].push_back(chunk[static_cast<std::size_t>(i) * channels + c]);
    sf_close(file);
    return samples;
}

// `mp3` with `count` bytes from `from` (to its end at most) overwritten by noise in which no frame
// header begins (no byte is 0xFF), and, `forged`, the header of a frame of another MPEG format
// (MPEG-2.5 layer II at 8000 Hz) 1000 bytes into it, as noise can hold one.
std::string Damaged(std::string mp3, std::size_t from, std::size_t count, bool forged)
{
    std::uint32_t state = 12345;
    for (std::size_t i = from; i < from + count && i < mp3.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        mp3[i] = static_cast<char>((state >> 24) % 255);
    }
    if (forged)
        mp3.replace(from + 1000, 4, "\xFF\xE4\x58\x77");
    return mp3;
}

// An ID3v2.3 tag with a title, as taggers put before the first frame.
std::string Id3v2Tag()
{
    const std::string frame = std::string("TIT2") + std::string("\0\0\0\x08\0\0\0", 7) + "A title";
    return std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frame.size()) + frame;
}

// Every line that orma writes on stderr is its own (a note, a warning), none the decoder's.
void ExpectOwnLinesOnly(const RunResult& run, const std::string& what)
{
    for (const auto& line : Lines(run.err))
        EXPECT_TRUE(line.rfind("note: ", 0) == 0 || line.rfind("warning: ", 0) == 0) << what << ": " << line;
}

// `orma render test_module INPUT -o out.wav --float -f`, INPUT the file in.mp3 holding `mp3` or
// standard input fed with it, `extra` arguments added.
RunResult Render(const TemporaryFolder& folder, const std::string& mp3, bool piped,
                 const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments{"render", "test_module", piped ? "-" : "in.mp3", "-o", "out.wav", "--float",
                                       "-f"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    if (piped)
        return RunFed(folder, arguments, mp3);
    folder.WriteText("in.mp3", mp3);
    return RunOrma(folder.Path(), arguments);
}

}  // namespace

// The decode reads on past damage to the end of the file and says what it skipped: as many bytes as
// the damage took, where it lies, and about as many frames as it took. Through libsndfile the decode
// gave up after 1 KiB of damage with an error that said nothing ("Unspecified internal error"), or
// ended without a word at a header that the damage forged, and libmpg123's notes reached the terminal,
// under -q too.
TEST(Mp3, DamageIsReadPastAndSaidInAWarning)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const std::string whole = WriteMp3(folder, Tones(441000, 2), 44100);
    if (whole.empty())
        GTEST_SKIP() << "libsndfile writes no MP3";
    const std::size_t wholeFrames = 441000;
    // 128 kbit/s at 44100 Hz: 417 or 418 bytes a frame of 1152 samples.
    constexpr std::size_t kFrameBytes = 418;
    constexpr std::int64_t kSamplesPerFrame = 1152;
    struct Case {
        const char* what;
        std::size_t from;
        std::size_t count;
        bool forged;
    };
    const Case cases[] = {
        {"3000 bytes of noise in the middle", whole.size() / 2 - 1500, 3000, false},
        {"noise holding a header of another format", whole.size() / 2 - 1500, 3000, true},
        {"all but the first frames", 1500, whole.size(), false},
    };
    const std::regex said(
        R"(warning: (\S+): (\d+) bytes of damaged data skipped at byte (\d+), about (\d+) frames lost; )"
        R"(out\.wav holds the render of the (\d+) frames decoded)");
    for (const Case& c : cases)
        for (const bool piped : {false, true}) {
            const std::string what = std::string(c.what) + (piped ? ", piped, -q" : "");
            const auto run = Render(folder, Damaged(whole, c.from, c.count, c.forged), piped,
                                    piped ? std::vector<std::string>{"-q"} : std::vector<std::string>{});
            EXPECT_EQ(run.exitCode, 1) << what << "\n" << run.err;
            ExpectOwnLinesOnly(run, what);
            if (piped) {
                EXPECT_EQ(Lines(run.err).size(), 1u) << what << "\n" << run.err;
            }
            std::smatch match;
            if (!std::regex_search(run.err, match, said)) {
                ADD_FAILURE() << what << ": no warning of damage\n" << run.err;
                continue;
            }
            EXPECT_EQ(match[1].str(), piped ? "-" : "in.mp3") << what;
            const std::size_t damageEnd = std::min(c.from + c.count, whole.size());
            const std::int64_t skipped = std::stoll(match[2].str());
            const std::int64_t at = std::stoll(match[3].str());
            const std::int64_t lost = std::stoll(match[4].str());
            const std::size_t decoded = std::stoull(match[5].str());
            // From the end of the frame the damage begins in to the first whole frame after it, or the
            // one after that, which leans on bytes of the damaged ones.
            EXPECT_GE(at, static_cast<std::int64_t>(c.from)) << what;
            EXPECT_LE(at, static_cast<std::int64_t>(c.from + kFrameBytes)) << what;
            EXPECT_GE(at + skipped, static_cast<std::int64_t>(damageEnd)) << what;
            EXPECT_LE(at + skipped, static_cast<std::int64_t>(damageEnd + 2 * kFrameBytes)) << what;
            EXPECT_EQ(ReadAudio(folder / "out.wav").samples.front().size(), decoded) << what;
            // The frames lost, within one MPEG frame (the encoder's padding at the end).
            const auto missing = static_cast<std::int64_t>(wholeFrames - decoded);
            EXPECT_LE(std::abs(lost - missing), kSamplesPerFrame) << what << ": " << missing << " missing";
        }
}

// An MP3 whose Xing header counts more frames than it holds, by more than one MPEG frame, is cut
// short: its count is exact (where another MP3's length is an estimate, which draws no warning).
TEST(Mp3, AFileCutShortIsToldByItsXingHeader)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const std::string whole = WriteMp3(folder, Tones(88200, 1), 44100);
    if (whole.empty())
        GTEST_SKIP() << "libsndfile writes no MP3";
    for (const bool piped : {false, true}) {
        const auto run = Render(folder, whole.substr(0, whole.size() / 2), piped);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        ExpectOwnLinesOnly(run, "cut short");
        const std::size_t frames = ReadAudio(folder / "out.wav").samples.front().size();
        EXPECT_NE(run.err.find(std::string("warning: ") + (piped ? "-" : "in.mp3") +
                               ": the file is cut short: its Xing header announces 88200 frames, " +
                               std::to_string(frames) + " are there; out.wav holds the render of what is there"),
                  std::string::npos)
            << run.err;
        EXPECT_GT(frames, 40000u);
        EXPECT_LT(frames, 48000u);
    }
}

// Undamaged MP3s give the frames and samples that libsndfile decodes: constant and variable bit
// rates, mono and stereo, 22050 to 48000 Hz, with an ID3v2 tag before the frames and an ID3v1 tag
// after them. Without a Xing header the stream is decoded to its end, where libsndfile stopped at
// its estimate from the first frame's bit rate: here a loud start and a quiet rest gave less than a
// third of the frames.
TEST(Mp3, AnUndamagedMp3DecodesAsLibsndfileDecodesIt)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    struct Case {
        int rate;
        int channels;
        bool variable;
        bool id3v2;
    };
    const Case cases[] = {{44100, 2, false, false}, {44100, 1, true, true},  {48000, 2, true, false},
                          {48000, 1, false, true},  {22050, 2, false, true}, {22050, 1, true, false}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channel(s)" +
                                 (c.variable ? ", VBR" : ", CBR") + (c.id3v2 ? ", ID3v2" : "");
        std::string mp3 = WriteMp3(folder, Tones(c.rate * 2, c.channels), c.rate, c.variable);
        if (mp3.empty())
            GTEST_SKIP() << "libsndfile writes no MP3";
        if (c.id3v2)
            mp3 = Id3v2Tag() + mp3;
        folder.WriteText("in.mp3", mp3);
        const Planar expected = DecodedByLibsndfile(folder / "in.mp3");
        ASSERT_FALSE(expected.empty()) << what;
        const auto run = Render(folder, mp3, false);
        EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << what << "\n" << run.err;
        EXPECT_EQ(ReadAudio(folder / "out.wav").samples, expected) << what;
    }

    // Noise for a second, then tones at a tenth of the level: the first frame's bit rate is far
    // above the stream's mean.
    Planar signal = Tones(44100 * 6, 1, 0.05);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < 44100; ++i) {
        state = state * 1664525u + 1013904223u;
        signal[0][i] = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    const std::string withXing = WriteMp3(folder, signal, 44100, true);
    folder.WriteText("in.mp3", withXing);
    const Planar whole = DecodedByLibsndfile(folder / "in.mp3");
    // The first frame is the Xing header's; the decode without it keeps the encoder's delay (576
    // samples) and the decoder's (529) that the header's count cut.
    const std::size_t xingFrame = static_cast<std::size_t>(MpegFrameLength(withXing));
    ASSERT_GT(xingFrame, 0u);
    const auto run = Render(folder, withXing.substr(xingFrame), false);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Planar decoded = ReadAudio(folder / "out.wav").samples;
    ASSERT_GE(decoded.front().size(), whole.front().size() + 1105) << "no Xing header";
    EXPECT_TRUE(std::equal(whole.front().begin(), whole.front().end(), decoded.front().begin() + 1105))
        << "no Xing header";
}
