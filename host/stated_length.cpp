#include "host/stated_length.h"

#include <algorithm>
#include <array>

namespace {

// Chunks passed over on the way to the sound data: a header of more is not followed.
constexpr int kMostChunks = 4096;

// RF64 and BW64: "ds64" comes first and holds the sizes that the 32-bit fields leave as 0xFFFFFFFF.
StatedLength ReadRf64(const HeaderBytes& bytes, StatedLength stated)
{
    const std::string ds64 = bytes(12, 8 + 24);
    if (ds64.compare(0, 4, "ds64") != 0 || HeaderField(ds64, 4, 4, false) < 24)
        return {};
    const std::int64_t dataSize = HeaderField(ds64, 16, 8, false);
    std::int64_t at = 12;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        const std::string header = bytes(at, 8);
        const std::int64_t size = HeaderField(header, 4, 4, false);
        if (size < 0)
            return {};
        if (header.compare(0, 4, "data") == 0) {
            stated.container = StatedLength::Container::kRf64;
            stated.start = at + 8;
            const std::int64_t stated64 = size == 0xFFFFFFFF ? dataSize : size;
            if (stated64 >= 0 && stated64 < kNoFileSize)
                stated.size = stated64;
            return stated;
        }
        // Only the data chunk's size may live in ds64 here (its table of others is not read).
        if (size == 0xFFFFFFFF)
            return {};
        at += 8 + size + (size & 1);
    }
    return {};
}

// Wave64: chunks named by GUIDs, each size 64-bit and counting the 24-byte chunk header, each chunk
// aligned to 8 bytes.
StatedLength ReadWave64(const HeaderBytes& bytes, StatedLength stated)
{
    static const std::string kWave("wave\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16);
    static const std::string kData("data\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16);
    constexpr std::int64_t kHeader = 24;
    if (bytes(24, 16) != kWave)
        return {};
    std::int64_t at = 40;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        const std::string header = bytes(at, kHeader);
        if (static_cast<std::int64_t>(header.size()) < kHeader)
            return {};
        const std::int64_t size = HeaderField(header, 16, 8, false);
        const bool noFileSize = size < kHeader || size >= kNoFileSize;
        if (header.compare(0, 16, kData) == 0) {
            stated.container = StatedLength::Container::kWave64;
            stated.start = at + kHeader;
            stated.sizeField = at + 16;
            if (!noFileSize)
                stated.size = size - kHeader;
            return stated;
        }
        if (noFileSize)
            return {};
        at += (size + 7) / 8 * 8;
    }
    return {};
}

// CAF: "caff", version and flags, then chunks of a type and a signed 64-bit big-endian size; the
// data chunk begins with a 4-byte edit count, and its size -1 states none (it runs to the end).
StatedLength ReadCaf(const HeaderBytes& bytes, StatedLength stated)
{
    constexpr std::int64_t kHeader = 12;
    constexpr std::int64_t kEditCount = 4;
    std::int64_t at = 8;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        const std::string header = bytes(at, kHeader);
        if (static_cast<std::int64_t>(header.size()) < kHeader)
            return {};
        const std::int64_t size = HeaderField(header, 4, 8, true);
        if (header.compare(0, 4, "data") == 0) {
            stated.container = StatedLength::Container::kCaf;
            stated.sizeField = at + 4;
            stated.start = at + kHeader + kEditCount;
            if (size < -1)
                return {};
            if (size >= 0 && size < kNoFileSize)
                stated.size = std::max<std::int64_t>(0, size - kEditCount);
            return stated;
        }
        // A chunk that reaches past the end leaves no data chunk after it.
        if (size < 0 || size > stated.inputBytes)
            return {};
        at += kHeader + size;
    }
    return {};
}

// The CRC of an Ogg page: polynomial 0x04C11DB7, most significant bit first, from 0, without a final
// inversion.
std::uint32_t OggCrc(const std::string& bytes, std::size_t from, std::size_t to)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            entries[i] = r;
        }
        return entries;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        // The page's own CRC field counts as zeros.
        const auto byte = i - from >= 22 && i - from < 26 ? 0u : static_cast<unsigned char>(bytes[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// The end of the whole Ogg page at `at` of `bytes`; none where no whole page with its CRC lies there.
std::optional<std::size_t> WholeOggPage(const std::string& bytes, std::size_t at)
{
    constexpr std::size_t kPageHeader = 27;
    if (at + kPageHeader > bytes.size() || bytes[at + 4] != 0)
        return std::nullopt;
    const auto segments = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 26]));
    if (at + kPageHeader + segments > bytes.size())
        return std::nullopt;
    std::size_t end = at + kPageHeader + segments;
    for (std::size_t i = 0; i < segments; ++i)
        end += static_cast<unsigned char>(bytes[at + kPageHeader + i]);
    if (end > bytes.size() || OggCrc(bytes, at, end) != static_cast<std::uint32_t>(HeaderField(bytes, at + 22, 4, false)))
        return std::nullopt;
    return end;
}

StatedLength ReadOgg(const HeaderBytes& bytes, StatedLength stated)
{
    constexpr unsigned kEndOfStream = 4;  // header_type's flag
    stated.container = StatedLength::Container::kOgg;
    const std::int64_t from = std::max<std::int64_t>(0, stated.inputBytes - kOggTailBytes);
    const std::string tail = bytes(from, stated.inputBytes - from);
    // The last page whole, found from the end (a capture pattern within a page's data fails its CRC).
    for (auto at = tail.rfind("OggS"); at != std::string::npos;
         at = at == 0 ? std::string::npos : tail.rfind("OggS", at - 1))
        if (const auto end = WholeOggPage(tail, at)) {
            stated.oggEnded = (static_cast<unsigned char>(tail[at + 5]) & kEndOfStream) != 0 &&
                              tail.compare(*end, 4, "OggS") != 0;
            break;
        }
    return stated;
}

}  // namespace

std::int64_t StatedLength::MissingBytes() const
{
    if (!size || start < 0)
        return 0;
    const std::int64_t padding = container == Container::kWave64 ? 7 : 1;
    const std::int64_t missing = *size - std::max<std::int64_t>(0, inputBytes - start);
    return missing > padding ? missing : 0;
}

std::optional<std::int64_t> StatedLength::CafSizeLibsndfileTakes() const
{
    if (container != Container::kCaf || (size && *size <= inputBytes - start))
        return std::nullopt;
    return std::max<std::int64_t>(0, inputBytes - (sizeField + 8));
}

SoundLayout StatedLength::Layout() const
{
    SoundLayout layout;
    if (!size || start < 0 || container == Container::kOgg)
        return layout;
    layout.kind = container == Container::kRf64     ? SoundLayout::Kind::kIff
                  : container == Container::kWave64 ? SoundLayout::Kind::kWave64
                                                    : SoundLayout::Kind::kCaf;
    layout.bigEndian = container == Container::kCaf;
    layout.chunk = layout.start = start;
    layout.size = *size;
    return layout;
}

StatedLength ReadStatedLength(const HeaderBytes& bytes, std::int64_t inputBytes)
{
    StatedLength stated;
    stated.inputBytes = inputBytes;
    const std::string head = bytes(0, 12);
    const auto is = [&](std::size_t at, const char* id) {
        return head.size() >= at + 4 && head.compare(at, 4, id) == 0;
    };
    if ((is(0, "RF64") || is(0, "BW64")) && is(8, "WAVE"))
        return ReadRf64(bytes, stated);
    if (head.size() == 12 && head.compare(0, 4, "riff") == 0 &&
        head.compare(4, 8, std::string("\x2E\x91\xCF\x11\xA5\xD6\x28\xDB", 8)) == 0)
        return ReadWave64(bytes, stated);
    if (is(0, "caff"))
        return ReadCaf(bytes, stated);
    if (is(0, "OggS"))
        return ReadOgg(bytes, stated);
    return {};
}

std::optional<SamplesAmidHeaders> SamplesAmidHeaderCopies(const HeaderBytes& bytes, const StatedLength& stated)
{
    // The header runs to the first sample; a writer may grow it to a few kB.
    constexpr std::int64_t kLongestHeader = 1 << 16;
    constexpr std::int64_t kSizeBytes = 8;
    const bool caf = stated.container == StatedLength::Container::kCaf;
    const std::int64_t header = stated.start;
    const std::int64_t field = stated.sizeField;
    const bool statesNone = caf ? stated.size == 0 : stated.container == StatedLength::Container::kWave64 && !stated.size;
    if (!statesNone || header <= 0 || header > kLongestHeader || field < 0 || field + kSizeBytes > header ||
        2 * header > stated.inputBytes)
        return std::nullopt;
    // A copy of the header: the same bytes, but for the data size where a Wave64's counts its chunk
    // header and a CAF's its edit count in one of them.
    const std::string first = bytes(0, header);
    const auto isCopy = [&](const std::string& other) {
        return static_cast<std::int64_t>(other.size()) == header && other.compare(0, field, first, 0, field) == 0 &&
               other.compare(field + kSizeBytes, header - field - kSizeBytes, first, field + kSizeBytes,
                             header - field - kSizeBytes) == 0;
    };
    const std::string copy = bytes(header, header);
    if (static_cast<std::int64_t>(first.size()) != header || !isCopy(copy))
        return std::nullopt;
    SamplesAmidHeaders samples{2 * header, std::nullopt};
    // The last header: a CAF's states the size of the samples before it (and its edit count); sox's
    // Wave64's a size gone wrong, so the copy alone must tell it.
    const std::int64_t last = stated.inputBytes - header;
    if (last >= samples.start) {
        const std::string end = bytes(last, header);
        if (isCopy(end) &&
            (!caf || HeaderField(end, static_cast<std::size_t>(field), kSizeBytes, true) == last - samples.start + 4))
            samples.size = last - samples.start;
    }
    return samples;
}

FlacStop FlacDecoderStop(const std::string& log)
{
    // libsndfile logs its decoder's failures, then each state in which it stopped.
    const auto failed = log.find("ERROR : FLAC__STREAM_DECODER_ERROR_STATUS_");
    if (failed == std::string::npos)
        return FlacStop::kNone;
    return log.find("FLAC__STREAM_DECODER_END_OF_STREAM", failed) != std::string::npos ? FlacStop::kAtTheEnd
                                                                                       : FlacStop::kBeforeTheEnd;
}
