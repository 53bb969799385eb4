#include "host/sound_layout.h"

#include <algorithm>

namespace {

std::int64_t Field(const std::string& bytes, std::size_t at, std::size_t width, bool bigEndian)
{
    if (at + width > bytes.size())
        return -1;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::int64_t{static_cast<unsigned char>(bytes[at + (bigEndian ? width - 1 - i : i)])} << (8 * i);
    return value;
}

// The wFormatTag values whose fmt extension gives the frames per block.
bool NamesFramesPerBlock(std::int64_t tag)
{
    constexpr std::int64_t kMsAdpcm = 0x0002, kGsm610 = 0x0031;
    return tag == kMsAdpcm || tag == kImaAdpcmTag || tag == kGsm610;
}

// Reads a WAV's fmt chunk (`content`) into the layout's block fields.
void ReadFormat(const std::string& content, bool bigEndian, SoundLayout& layout)
{
    constexpr std::int64_t kExtensible = 0xFFFE;
    layout.blockAlign = static_cast<int>(std::max<std::int64_t>(0, Field(content, 12, 2, bigEndian)));
    std::int64_t tag = Field(content, 0, 2, bigEndian);
    if (tag == kExtensible)
        tag = Field(content, 24, 2, bigEndian);  // the sub-format GUID's first field
    layout.formatTag = static_cast<int>(std::max<std::int64_t>(0, tag));
    if (NamesFramesPerBlock(tag) && Field(content, 16, 2, bigEndian) >= 2)
        layout.framesPerBlock = static_cast<int>(std::max<std::int64_t>(0, Field(content, 18, 2, bigEndian)));
}

// Whether `after` holds, from `at`, the start of metadata in `remaining` bytes (see WhatFollows).
bool MetadataAt(const std::string& after, std::size_t at, std::int64_t remaining, bool bigEndian, bool chunks)
{
    if (at >= after.size())
        return false;
    const std::string start = after.substr(at, 10);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(start[i]); };
    if (start.size() == 10 && start.compare(0, 3, "ID3") == 0 && byte(3) >= 2 && byte(3) <= 4 && byte(4) != 0xFF &&
        (byte(6) | byte(7) | byte(8) | byte(9)) < 0x80)
        return true;
    if (start.compare(0, 3, "TAG") == 0 && remaining >= 128)
        return true;
    if (start.compare(0, 8, "APETAGEX") == 0)
        return true;
    const std::int64_t size = Field(start, 4, 4, bigEndian);
    return chunks && size >= 0 && size <= remaining - 8 &&
           std::all_of(start.begin(), start.begin() + 4, [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

std::int64_t SoundLayout::BlockCodedFrames() const
{
    if (blockAlign <= 0 || framesPerBlock <= 0 || size < 0)
        return 0;
    const std::int64_t frames = FramesInBlocks(size);
    if (factFrames && *factFrames <= frames && *factFrames > frames - framesPerBlock)
        return *factFrames;
    return frames;
}

std::int64_t SoundLayout::FramesInBlocks(std::int64_t bytes) const
{
    return blockAlign > 0 && bytes > 0 ? (bytes + blockAlign - 1) / blockAlign * framesPerBlock : 0;
}

std::int64_t SoundLayout::SizeLibsndfileTakes() const
{
    constexpr std::int64_t kMostFrames = 0x7FFFFFFF;
    if (!AnnouncesNoLength() || formatTag != kImaAdpcmTag || framesPerBlock <= 0 || FramesInBlocks(size) <= kMostFrames)
        return size;
    return kMostFrames / framesPerBlock * blockAlign;
}

SoundLayout ReadSoundLayout(const HeaderBytes& bytes)
{
    const std::string head = bytes(0, 12);
    SoundLayout layout;
    if (head.size() < 12)
        return {};
    if (head.compare(0, 4, ".snd") == 0 || head.compare(0, 4, "dns.") == 0) {
        layout.kind = SoundLayout::Kind::kAu;
        layout.bigEndian = head[0] == '.';
        layout.chunk = layout.start = Field(head, 4, 4, layout.bigEndian);
        layout.size = Field(head, 8, 4, layout.bigEndian);
        return layout;
    }
    const auto is = [&](std::size_t at, const char* id) { return head.compare(at, 4, id) == 0; };
    const bool aiff = is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"));
    const bool wave = (is(0, "RIFF") || is(0, "RIFX")) && is(8, "WAVE");
    if (!aiff && !wave)
        return {};
    layout.bigEndian = !is(0, "RIFF");
    for (std::int64_t at = 12;;) {
        const std::string header = bytes(at, 8);
        if (header.size() < 8)
            return {};
        const std::string id = header.substr(0, 4);
        const std::int64_t size = Field(header, 4, 4, layout.bigEndian);
        if (id == (aiff ? "SSND" : "data")) {
            layout.kind = SoundLayout::Kind::kIff;
            layout.chunk = layout.start = at + 8;
            layout.size = size;
            layout.unclosed = wave && size == 0 && Field(head, 4, 4, layout.bigEndian) == 8;
            if (aiff) {
                // SSND's content begins with the offset of the first sample after its 8 bytes of fields.
                const std::int64_t offset = Field(bytes(at + 8, 4), 0, 4, true);
                if (offset < 0)
                    return {};
                layout.start = at + 16 + offset;
            }
            return layout;
        }
        if (wave && id == "fmt ")
            ReadFormat(bytes(at + 8, std::min<std::int64_t>(size, 26)), layout.bigEndian, layout);
        if (wave && id == "fact" && size >= 4)
            if (const std::int64_t frames = Field(bytes(at + 8, 4), 0, 4, layout.bigEndian); frames >= 0)
                layout.factFrames = frames;
        at += 8 + size + (size & 1);
    }
}

AfterSound WhatFollows(const SoundLayout& layout, const std::string& after, std::int64_t following)
{
    if (layout.kind == SoundLayout::Kind::kAu)
        return following <= 0                                              ? AfterSound::kNothing
               : MetadataAt(after, 0, following, layout.bigEndian, false) ? AfterSound::kMetadata
                                                                          : AfterSound::kAudio;
    if (following <= 1)
        return AfterSound::kNothing;
    // Odd-sized data may lack the pad byte after it, as many writers leave it out.
    const bool odd = (layout.size & 1) != 0;
    if (MetadataAt(after, odd ? 1 : 0, following - (odd ? 1 : 0), layout.bigEndian, true) ||
        (odd && MetadataAt(after, 0, following, layout.bigEndian, true)))
        return AfterSound::kMetadata;
    return AfterSound::kAudio;
}
