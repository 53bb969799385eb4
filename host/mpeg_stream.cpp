#include "host/mpeg_stream.h"

#include <string>

namespace {

unsigned Byte(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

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
    std::int64_t length = Id3v2TagLength(start);
    if (length < 0 && start.substr(0, 3) == "TAG")
        length = 128;
    if (length < 0)
        length = ApeTagLength(start);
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
            tag = ApeTagLength(bytes(end - 32, 32), true);
        if (tag < 0 && end >= 15) {
            // Lyrics3v2: the tag's size in 6 digits, then "LYRICS200", the size counting neither.
            const std::string footer = bytes(end - 15, 15);
            if (footer.size() == 15 && footer.compare(6, 9, "LYRICS200") == 0 &&
                footer.find_first_not_of("0123456789") == 6)
                tag = std::stoll(footer.substr(0, 6)) + 15;
        }
        if (tag < 0 && end >= 10)
            tag = Id3v2TagLength(bytes(end - 10, 10), true);
        if (tag <= 0 || tag > end)
            break;
        end -= tag;
    }
    return length - end;
}
