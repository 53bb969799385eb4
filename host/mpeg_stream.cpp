#include "host/mpeg_stream.h"

#include <string>

namespace {

unsigned Byte(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

std::int64_t LittleEndian32(std::string_view bytes, std::size_t at)
{
    return static_cast<std::int64_t>(Byte(bytes, at)) | static_cast<std::int64_t>(Byte(bytes, at + 1)) << 8 |
           static_cast<std::int64_t>(Byte(bytes, at + 2)) << 16 | static_cast<std::int64_t>(Byte(bytes, at + 3)) << 24;
}

// ID3v2 counts its sizes in 7 bits a byte, so that no size forms a frame's sync; -1 where a byte
// has its top bit set.
std::int64_t Syncsafe(std::string_view bytes, std::size_t at)
{
    std::int64_t size = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        if (Byte(bytes, i) >= 0x80)
            return -1;
        size = size << 7 | Byte(bytes, i);
    }
    return size;
}

// The 10 bytes of an ID3v2 header ("ID3") or footer ("3DI"): version 2 to 4, a syncsafe size of the
// frames that follow the header. The whole tag's length, else -1.
std::int64_t Id3v2Length(std::string_view bytes, const char* signature)
{
    if (bytes.size() < 10 || bytes.substr(0, 3) != signature || Byte(bytes, 3) < 2 || Byte(bytes, 3) > 4 ||
        Byte(bytes, 4) == 0xFF)
        return -1;
    const std::int64_t size = Syncsafe(bytes, 6);
    if (size < 0)
        return -1;
    const bool footer = (Byte(bytes, 5) & 0x10) != 0;
    // A footer says that it is one; the tag it ends has the header's 10 bytes before the frames.
    if (signature == std::string_view("3DI") && !footer)
        return -1;
    return 10 + size + (footer ? 10 : 0);
}

// An APEv2 header or footer: its size counts the items and the footer; a flag says whether a header
// of its own 32 bytes comes first.
std::int64_t ApeLength(std::string_view bytes)
{
    if (bytes.size() < 32 || bytes.substr(0, 8) != "APETAGEX")
        return -1;
    const bool hasHeader = (LittleEndian32(bytes, 20) & 0x80000000) != 0;
    return LittleEndian32(bytes, 12) + (hasHeader ? 32 : 0);
}

}  // namespace

int MpegFrameLength(std::string_view header)
{
    if (header.size() < 4 || Byte(header, 0) != 0xFF || (Byte(header, 1) & 0xE0) != 0xE0)
        return 0;
    // Version: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5; layer: 3 is layer I, 1 layer III.
    const unsigned version = (Byte(header, 1) >> 3) & 3;
    const unsigned layer = (Byte(header, 1) >> 1) & 3;
    const unsigned rateIndex = (Byte(header, 2) >> 4) & 15;
    const unsigned sampleRateIndex = (Byte(header, 2) >> 2) & 3;
    const unsigned padding = (Byte(header, 2) >> 1) & 1;
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleRateIndex == 3)
        return 0;
    static constexpr int kMpeg1Kbps[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};     // layer III
    static constexpr int kMpeg2Kbps[2][15] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};      // layers II and III
    static constexpr int kMpeg1Rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int rate = kMpeg1Rates[sampleRateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    const int layerNumber = 4 - static_cast<int>(layer);
    const int bitsPerSecond =
        1000 * (mpeg1 ? kMpeg1Kbps[layerNumber - 1][rateIndex] : kMpeg2Kbps[layerNumber == 1 ? 0 : 1][rateIndex]);
    if (layerNumber == 1)
        return (12 * bitsPerSecond / rate + static_cast<int>(padding)) * 4;
    // MPEG-2 and 2.5 layer III frames hold half the samples of MPEG-1's.
    const int bytesPerBitPerSecond = layerNumber == 3 && !mpeg1 ? 72 : 144;
    return bytesPerBitPerSecond * bitsPerSecond / rate + static_cast<int>(padding);
}

std::int64_t TagLengthAt(std::string_view start, std::int64_t remaining)
{
    std::int64_t length = Id3v2Length(start, "ID3");
    if (length < 0 && start.substr(0, 3) == "TAG")
        length = 128;
    if (length < 0 && start.size() >= 32 && start.substr(0, 8) == "APETAGEX")
        // A header counts the tag without itself; a lone footer is 32 bytes.
        length = (LittleEndian32(start, 20) & 0x20000000) != 0 ? 32 + LittleEndian32(start, 12) : 32;
    return length > 0 && length <= remaining ? length : 0;
}

std::int64_t TagsAtTheEnd(const HeaderBytes& bytes, std::int64_t length)
{
    std::int64_t end = length;
    // Each tag found ends the search for the one before it; a file holds a few at most.
    for (int tags = 0; tags < 8; ++tags) {
        std::int64_t tag = -1;
        if (end >= 128 && bytes(end - 128, 3) == "TAG")
            tag = 128;
        if (tag < 0 && end >= 32)
            tag = ApeLength(bytes(end - 32, 32));
        if (tag < 0 && end >= 15) {
            // Lyrics3v2: the tag's size in 6 digits, then "LYRICS200", the size counting neither.
            const std::string footer = bytes(end - 15, 15);
            if (footer.size() == 15 && footer.compare(6, 9, "LYRICS200") == 0 &&
                footer.find_first_not_of("0123456789") == 6)
                tag = std::stoll(footer.substr(0, 6)) + 15;
        }
        if (tag < 0 && end >= 10)
            tag = Id3v2Length(bytes(end - 10, 10), "3DI");
        if (tag <= 0 || tag > end)
            break;
        end -= tag;
    }
    return length - end;
}
