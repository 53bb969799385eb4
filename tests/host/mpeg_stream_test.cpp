// What lies around an MP3's frames: the frame lengths that its headers give, and the tags that a
// decoder passes over and that are no damage, at the end of a file as taggers leave them.

#include "host/mpeg_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A frame header's first 4 bytes from its second and third.
std::string Header(unsigned b1, unsigned b2)
{
    return std::string{'\xFF', static_cast<char>(b1), static_cast<char>(b2), '\x44'};
}

std::string LittleEndian32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// An APEv2 tag of `items` bytes of items: header (flag: has a header, is the header), items, footer.
std::string ApeTag(std::size_t items)
{
    const std::string size = LittleEndian32(static_cast<std::uint32_t>(items + 32));
    const std::string header = "APETAGEX" + LittleEndian32(2000) + size + LittleEndian32(1) +
                               LittleEndian32(0xA0000000u) + std::string(8, '\0');
    const std::string footer = "APETAGEX" + LittleEndian32(2000) + size + LittleEndian32(1) +
                               LittleEndian32(0x80000000u) + std::string(8, '\0');
    return header + std::string(items, 'i') + footer;
}

std::int64_t TagsAtTheEndOf(const std::string& file)
{
    return TagsAtTheEnd(
        [&](std::int64_t offset, std::int64_t count) {
            return file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
        },
        static_cast<std::int64_t>(file.size()));
}

}  // namespace

TEST(MpegStream, AHeaderGivesItsFramesLength)
{
    struct Case {
        std::string header;
        int length;
    };
    const Case cases[] = {
        {Header(0xFB, 0x90), 417},   // MPEG-1 layer III, 128 kbit/s, 44100 Hz
        {Header(0xFB, 0x92), 418},   // and its padding byte
        {Header(0xFB, 0x94), 384},   // at 48000 Hz
        {Header(0xF3, 0x90), 261},   // MPEG-2 layer III, 80 kbit/s, 22050 Hz: 576 samples a frame
        {Header(0xFD, 0x80), 417},   // MPEG-1 layer II, 128 kbit/s, 44100 Hz
        {Header(0xFF, 0x90), 312},   // MPEG-1 layer I, 288 kbit/s, 44100 Hz: 4-byte slots
        {Header(0xE4, 0x58), 720},   // MPEG-2.5 layer II, 40 kbit/s, 8000 Hz
        {Header(0xFB, 0x00), 0},     // a free bit rate
        {Header(0xFB, 0xF0), 0},     // a bad bit rate
        {Header(0xFB, 0x9C), 0},     // a reserved rate
        {Header(0xEB, 0x90), 0},     // a reserved version
        {Header(0xF9, 0x90), 0},     // a reserved layer
        {"\xFF\xFB", 0},             // cut short
        {"ID3\x03", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MpegFrameLength(c.header), c.length) << std::hex << (static_cast<unsigned>(c.header[1]) & 0xFF)
                                                        << " " << (static_cast<unsigned>(c.header[2]) & 0xFF);
}

TEST(MpegStream, ATagBeginsWhereItsSignatureDoesAndFitsWhatRemains)
{
    const std::string id3v2 = std::string("ID3\x03\0\0\0\0\x01\x10", 10);  // 144 bytes of frames
    EXPECT_EQ(TagLengthAt(id3v2, 1000), 154);
    EXPECT_EQ(TagLengthAt(std::string("ID3\x04\0\x10\0\0\x01\x10", 10), 1000), 164) << "with a footer";
    EXPECT_EQ(TagLengthAt(id3v2, 153), 0) << "longer than the gap it lies in";
    EXPECT_EQ(TagLengthAt(std::string("ID3\x03\0\0\0\x80\0\0", 10), 1000), 0) << "a size that is not syncsafe";
    EXPECT_EQ(TagLengthAt("TAGA title", 128), 128);
    EXPECT_EQ(TagLengthAt("TAGA title", 127), 0);
    EXPECT_EQ(TagLengthAt(ApeTag(100).substr(0, 32), 1000), 164);
    EXPECT_EQ(TagLengthAt(std::string("\xFF\xFB\x90\x44", 4), 1000), 0);
}

TEST(MpegStream, TheTagsAtTheEndAreCountedLastFirst)
{
    const std::string frames(5000, '\x55');
    const std::string id3v1 = "TAG" + std::string(125, 't');
    const std::string lyrics = "LYRICSBEGIN" + std::string(20, 'l') + "000031LYRICS200";
    const std::string id3v2Footer = std::string("ID3\x04\0\x10\0\0\0\x14", 10) + std::string(20, 'f') +
                                    std::string("3DI\x04\0\x10\0\0\0\x14", 10);
    struct Case {
        const char* what;
        std::string tags;
    };
    const Case cases[] = {
        {"none", ""},
        {"ID3v1", id3v1},
        {"APEv2", ApeTag(300)},
        {"APEv2 and ID3v1", ApeTag(300) + id3v1},
        {"Lyrics3v2 and ID3v1", lyrics + id3v1},
        {"ID3v2 with a footer", id3v2Footer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagsAtTheEndOf(frames + c.tags), static_cast<std::int64_t>(c.tags.size())) << c.what;
    // A size that reaches past the start of the file is no tag.
    std::string tooLong = ApeTag(300);
    tooLong.replace(tooLong.size() - 20, 4, LittleEndian32(1000000));
    EXPECT_EQ(TagsAtTheEndOf(std::string(100, '\x55') + tooLong), 0);
}
