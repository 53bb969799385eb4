// What RF64, Wave64, CAF and Ogg state about their length and whether the bytes hold it, on files
// libsndfile writes, cut and forged; and where libsndfile's log says a FLAC decoder stopped.

#include "host/stated_length.h"

#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <optional>

namespace {

// At 48000 Hz this is two seconds; with 16-bit mono samples the data is 2 × 96000 = 192000 bytes.
constexpr int kFrames = 96000;

// The file libsndfile writes of `kFrames` mono frames of a tone with noise in `format`.
std::string Written(const TemporaryFolder& folder, int format)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = format;
    // Every call writes to the same "written" name, so the result is read back before the next
    // call replaces it.
    SNDFILE* file = sf_open((folder / "written").c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
        return {};
    std::vector<float> signal(kFrames);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        // A 32-bit linear congruential step; its top 24 bits over 2^24 give [0, 1), so the noise
        // adds at most ±0.05 to the tone.
        noise = noise * 1664525u + 1013904223u;
        signal[i] = static_cast<float>(0.5 * std::sin(0.031 * static_cast<double>(i)) +
                                       0.1 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5));
    }
    sf_writef_float(file, signal.data(), kFrames);
    sf_close(file);
    return folder.ReadText("written");
}

StatedLength Stated(const std::string& bytes)
{
    // The reader returns up to `count` bytes from `offset`, fewer near the end and none past it,
    // as a file reader would on a short file.
    return ReadStatedLength(
        [&](std::int64_t offset, std::int64_t count) {
            return offset < static_cast<std::int64_t>(bytes.size())
                       ? bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))
                       : std::string();
        },
        static_cast<std::int64_t>(bytes.size()));
}

// `bytes` with `width` bytes at `at` set to `value`.
std::string WithField(std::string bytes, std::size_t at, std::size_t width, std::uint64_t value, bool bigEndian)
{
    // Byte i of the value, counted from the least significant, lands at at + i for little-endian
    // and at at + width - 1 - i for big-endian.
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + (bigEndian ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

}  // namespace

TEST(StatedLength, TheBytesAHeaderStatesBeyondTheEndAreMissing)
{
    TemporaryFolder folder;
    const std::string rf64 = Written(folder, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    const std::string w64 = Written(folder, SF_FORMAT_W64 | SF_FORMAT_PCM_16);
    const std::string caf = Written(folder, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    const std::string wav = Written(folder, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto third = [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 3); };
    // The samples end each file: what a cut lacks of them.
    const auto lacking = [](const std::string& whole, const std::string& cut) {
        // This is the cut's missing bytes, because the samples come last in these files, so
        // whatever a third drops comes from the stated samples.
        return static_cast<std::int64_t>(whole.size() - cut.size());
    };
    constexpr std::int64_t kSamples = 2 * kFrames;
    // The Wave64 data chunk begins with a 16-byte identifier whose first bytes read "data", so its
    // 8-byte little-endian size sits 16 bytes in.
    const std::size_t w64Data = w64.find("data") + 16;
    // The CAF data chunk has a 4-byte type "data" followed by an 8-byte big-endian size.
    const std::size_t cafData = caf.find("data") + 4;
    using Container = StatedLength::Container;
    const struct {
        const char* what;
        std::string bytes;
        Container container;
        std::optional<std::int64_t> size;
        std::int64_t missing;
    } cases[] = {
        {"an RF64", rf64, Container::kRf64, kSamples, 0},
        {"an RF64 cut short", third(rf64), Container::kRf64, kSamples, lacking(rf64, third(rf64))},
        {"a BW64 cut short", "BW64" + third(rf64).substr(4), Container::kRf64, kSamples, lacking(rf64, third(rf64))},
        {"an RF64 whose data chunk holds its size",
         WithField(third(rf64), rf64.find("data") + 4, 4, kSamples, false), Container::kRf64, kSamples,
         lacking(rf64, third(rf64))},
        {"an RF64 that lacks a pad byte", rf64.substr(0, rf64.size() - 1), Container::kRf64, kSamples, 0},
        {"a Wave64", w64, Container::kWave64, kSamples, 0},
        {"a Wave64 cut short", third(w64), Container::kWave64, kSamples, lacking(w64, third(w64))},
        // ffmpeg counts the alignment to 8 bytes in the size.
        {"a Wave64 whose size counts its padding", WithField(w64, w64Data, 8, 24 + kSamples + 4, false),
         Container::kWave64, kSamples + 4, 0},
        // ffmpeg writes 2^63 into a pipe.
        {"a Wave64 of unknown length", WithField(w64, w64Data, 8, std::uint64_t{1} << 63, false), Container::kWave64,
         std::nullopt, 0},
        {"a CAF", caf, Container::kCaf, kSamples, 0},
        {"a CAF cut short", third(caf), Container::kCaf, kSamples, lacking(caf, third(caf))},
        {"a CAF of unknown length", WithField(caf, cafData, 8, ~std::uint64_t{0}, true), Container::kCaf, std::nullopt,
         0},
        {"a WAV", wav, Container::kNone, std::nullopt, 0},
        {"an RF64 cut within its header", rf64.substr(0, 30), Container::kNone, std::nullopt, 0},
        {"a CAF whose chunk size is negative", WithField(caf, 12, 8, ~std::uint64_t{1}, true), Container::kNone,
         std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const StatedLength stated = Stated(c.bytes);
        EXPECT_EQ(stated.container, c.container) << c.what;
        EXPECT_EQ(stated.size, c.size) << c.what;
        EXPECT_EQ(stated.MissingBytes(), c.missing) << c.what;
        // AnnouncesNoLength holds exactly when a container was recognised but it states no size.
        EXPECT_EQ(stated.AnnouncesNoLength(), c.container != Container::kNone && !c.size) << c.what;
    }
    // libsndfile refuses a CAF's data chunk past the end or of size -1: it is shown as far as it is held.
    EXPECT_EQ(Stated(caf).CafSizeLibsndfileTakes(), std::nullopt);
    // For a cut CAF the size taken is what the file holds of the data chunk, from after its 8-byte
    // size field to the end.
    EXPECT_EQ(Stated(third(caf)).CafSizeLibsndfileTakes(), static_cast<std::int64_t>(third(caf).size() - cafData - 8));
    // With size -1 the whole file after the size field is taken: the samples plus 4 more bytes of
    // the chunk.
    EXPECT_EQ(Stated(WithField(caf, cafData, 8, ~std::uint64_t{0}, true)).CafSizeLibsndfileTakes(), kSamples + 4);
    EXPECT_EQ(Stated(rf64).CafSizeLibsndfileTakes(), std::nullopt);

    // What follows the stated samples is judged from where they end (the end of each file here), by
    // the container's chunks; a header that states no length has none to judge.
    const struct {
        std::string bytes;
        SoundLayout::Kind kind;
    } layouts[] = {{rf64, SoundLayout::Kind::kIff}, {w64, SoundLayout::Kind::kWave64}, {caf, SoundLayout::Kind::kCaf}};
    for (const auto& l : layouts) {
        const SoundLayout layout = Stated(l.bytes).Layout();
        EXPECT_EQ(layout.kind, l.kind);
        EXPECT_EQ(layout.End(), static_cast<std::int64_t>(l.bytes.size()));
        EXPECT_EQ(layout.SampleBytes(), kSamples);
        EXPECT_EQ(layout.bigEndian, l.kind == SoundLayout::Kind::kCaf);
    }
    // A data chunk that states only 4 bytes has no sample bytes.
    EXPECT_EQ(Stated(WithField(caf, cafData, 8, 4, true)).Layout().SampleBytes(), 0);
    EXPECT_FALSE(Stated(WithField(caf, cafData, 8, ~std::uint64_t{0}, true)).Layout().Found());
    EXPECT_FALSE(Stated(wav).Layout().Found());
}

TEST(StatedLength, ACafOrWave64WrittenIntoAPipeHasItsSamplesBetweenCopiesOfItsHeader)
{
    TemporaryFolder folder;
    const std::string caf = Written(folder, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    constexpr std::int64_t kSamples = 2 * kFrames;
    // Header size is what precedes the samples: the file length minus the 192000 sample bytes.
    const std::size_t header = caf.size() - kSamples;
    const std::size_t sizeField = caf.find("data") + 4;
    const std::string samples = caf.substr(header);
    // noSize is the header with a data size of 4, stating no samples; trueSize is the header as
    // written, stating them all.
    const std::string noSize = WithField(caf, sizeField, 8, 4, true).substr(0, header);
    const std::string trueSize = caf.substr(0, header);
    const auto h = static_cast<std::int64_t>(header);
    std::string otherCopy = noSize;
    // Flipping one bit at byte 20 makes a header copy that differs outside the size field.
    otherCopy[20] = static_cast<char>(otherCopy[20] ^ 1);
    // sox writes a Wave64 into a pipe so too: a data size of 23 (none that a chunk has), a copy with
    // 24 (its chunk header alone) and, after the samples, one with a size gone wrong.
    const std::string w64 = Written(folder, SF_FORMAT_W64 | SF_FORMAT_PCM_16);
    const std::size_t w64Header = w64.size() - kSamples;
    const std::size_t w64Size = w64.find("data") + 16;
    const auto w64WithSize = [&](std::uint64_t size) {
        // Both the 8-byte field at 16 and the data size are rewritten, and only the header before
        // the samples is kept.
        return WithField(WithField(w64, 16, 8, 0, false), w64Size, 8, size, false).substr(0, w64Header);
    };
    const auto wh = static_cast<std::int64_t>(w64Header);
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::int64_t> start;  // none: not such a CAF or Wave64
        std::optional<std::int64_t> size;
    } cases[] = {
        {"a CAF as libsndfile writes it", noSize + noSize + samples + trueSize, 2 * h, kSamples},
        {"its writer stopped before the last header", noSize + noSize + samples, 2 * h, std::nullopt},
        {"a last header whose size is not the samples'", noSize + noSize + samples.substr(2) + trueSize, 2 * h,
         std::nullopt},
        {"a last header that differs elsewhere", noSize + noSize + samples + otherCopy.substr(0, sizeField) +
                                                      trueSize.substr(sizeField),
         2 * h, std::nullopt},
        {"no copy of its header", noSize + samples, std::nullopt, std::nullopt},
        {"a copy that differs", noSize + otherCopy + samples, std::nullopt, std::nullopt},
        {"a header that states its samples", trueSize + trueSize + samples, std::nullopt, std::nullopt},
        {"a Wave64 as sox writes it", w64WithSize(23) + w64WithSize(24) + samples + w64WithSize(~std::uint64_t{79}),
         2 * wh, kSamples},
        {"a Wave64 whose writer stopped before the last header", w64WithSize(23) + w64WithSize(24) + samples, 2 * wh,
         std::nullopt},
        {"a Wave64 without a copy of its header", w64WithSize(23) + samples, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto amid = SamplesAmidHeaderCopies(
            [&](std::int64_t offset, std::int64_t count) {
                return offset < static_cast<std::int64_t>(c.bytes.size())
                           ? c.bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))
                           : std::string();
            },
            Stated(c.bytes));
        EXPECT_EQ(amid.has_value(), c.start.has_value()) << c.what;
        if (amid && c.start) {
            EXPECT_EQ(amid->start, *c.start) << c.what;
            EXPECT_EQ(amid->size, c.size) << c.what;
        }
    }
}

TEST(StatedLength, AWholeOggStreamEndsWithAPageMarkedAsItsEnd)
{
    TemporaryFolder folder;
    for (const int codec : {SF_FORMAT_VORBIS, SF_FORMAT_OPUS}) {
        const std::string ogg = Written(folder, SF_FORMAT_OGG | codec);
        // The last "OggS" is the start of the final page, so cutting there removes that page
        // whole.
        const std::size_t lastPage = ogg.rfind("OggS");
        std::string brokenEnd = ogg;
        // Flipping a bit of the final byte leaves the page's layout intact but breaks its CRC.
        brokenEnd.back() = static_cast<char>(brokenEnd.back() ^ 1);
        const struct {
            const char* what;
            std::string bytes;
            bool lacksItsEnd;
        } cases[] = {
            {"whole", ogg, false},
            {"with an ID3v1 tag after it", ogg + "TAG" + std::string(125, ' '), false},
            {"without its last page", ogg.substr(0, lastPage), true},
            {"cut within its last page", ogg.substr(0, ogg.size() - 10), true},
            {"cut within its first page", ogg.substr(0, 20), true},
            {"whose last page fails its CRC", brokenEnd, true},
            {"followed by the start of another page", ogg + ogg.substr(0, 40), true},
        };
        for (const auto& c : cases) {
            const StatedLength stated = Stated(c.bytes);
            EXPECT_EQ(stated.container, StatedLength::Container::kOgg) << codec << " " << c.what;
            EXPECT_EQ(stated.LacksItsEnd(), c.lacksItsEnd) << codec << " " << c.what;
            // An Ogg stream states no length in bytes, so none are ever reported missing, even
            // when its end is absent.
            EXPECT_EQ(stated.MissingBytes(), 0) << codec << " " << c.what;
        }
    }
}

TEST(StatedLength, LibsndfilesLogSaysWhereAFlacDecoderStopped)
{
    const std::string header = "FLAC Stream Metadata\n  Frames      : 96000\nEnd\n";
    const std::string failed = "ERROR : FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC\n";
    const std::string atTheEnd = "FLAC__stream_decoder_get_state returned FLAC__STREAM_DECODER_END_OF_STREAM\n";
    const std::string aborted = "FLAC__stream_decoder_get_state returned FLAC__STREAM_DECODER_ABORTED\n";
    // A log with no decoder error gives kNone, whether or not it records the end of the stream.
    EXPECT_EQ(FlacDecoderStop(header), FlacStop::kNone);
    EXPECT_EQ(FlacDecoderStop(header + atTheEnd), FlacStop::kNone);
    // An error followed by end of stream means the decoder stopped at the end; an abort, or an
    // error logged after end of stream, means it stopped before it.
    EXPECT_EQ(FlacDecoderStop(header + failed + atTheEnd), FlacStop::kAtTheEnd);
    EXPECT_EQ(FlacDecoderStop(header + failed + failed + aborted), FlacStop::kBeforeTheEnd);
    EXPECT_EQ(FlacDecoderStop(header + atTheEnd + failed), FlacStop::kBeforeTheEnd);
}
