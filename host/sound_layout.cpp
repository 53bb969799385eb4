/*
 * Finds where the audio samples sit inside AU, AIFF/AIFC and RIFF/RIFX WAV headers, and judges
 * whether the bytes after the samples are metadata or more audio. ReadSoundLayout walks chunk
 * headers through a HeaderBytes reader until it reaches the sample chunk, and on the way it
 * collects the WAV block-coding fields that SoundLayout's methods turn into frame counts.
 * FollowingBytes keeps several walks over the bytes after the samples. Each walk either skips the
 * content of a recognised tag or chunk, or gathers bytes until Recognise can tell what begins
 * there. WhatFollows drives these walks: it passes over content without reading it, feeds only the
 * bytes a walk must inspect, and then asks for the Verdict.
 */
#include "host/sound_layout.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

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
    // Offsets are within the fmt content: the format tag is at 0 and the block align at 12. A
    // field beyond the given bytes reads as -1 and is clamped to 0.
    layout.blockAlign = static_cast<int>(std::max<std::int64_t>(0, HeaderField(content, 12, 2, bigEndian)));
    std::int64_t tag = HeaderField(content, 0, 2, bigEndian);
    if (tag == kExtensible)
        tag = HeaderField(content, 24, 2, bigEndian);  // the sub-format GUID's first field
    layout.formatTag = static_cast<int>(std::max<std::int64_t>(0, tag));
    // The frames-per-block field at 18 is read only when the extension size at 16 says that at
    // least 2 bytes follow; the caller passes at most 26 bytes.
    if (NamesFramesPerBlock(tag) && HeaderField(content, 16, 2, bigEndian) >= 2)
        layout.framesPerBlock = static_cast<int>(std::max<std::int64_t>(0, HeaderField(content, 18, 2, bigEndian)));
}

bool Printable(char c) { return c >= ' ' && c <= '~'; }

// Whether the `count` bytes of `bytes` begin `literal` (are its start, while fewer).
bool Begins(const char* bytes, int count, std::string_view literal)
{
    // Comparing only the bytes gathered so far lets a walk holding "AP" still count as a possible
    // start of "APETAGEX".
    const auto length = std::min(static_cast<std::size_t>(count), literal.size());
    return literal.compare(0, length, std::string_view(bytes, length)) == 0;
}

std::int64_t Field(const char* bytes, int at, bool bigEndian)
{
    // Copying the 4 bytes into a string puts HeaderField's bounds check around the read; callers
    // have already gathered at least at+4 bytes.
    return HeaderField(std::string(bytes + at, 4), 0, 4, bigEndian);
}

// A 64-bit size at `at` of `bytes`, negative where its top bit is set.
std::int64_t Size64(const char* bytes, int at, bool bigEndian)
{
    // A size of 8 bytes above 0x7FFF... (top bit set) wraps to a negative number when cast, and
    // callers reject it.
    return HeaderField(std::string(bytes + at, 8), 0, 8, bigEndian);
}

// The bytes a walk reads before it passes over the content of what they begin: a file reads this
// much at a time where chunks and tags are small.
constexpr std::int64_t kWalkRead = 1 << 16;

// A Wave64 chunk's length with its alignment to 8 bytes.
std::int64_t Aligned(std::int64_t length) { return (length + 7) / 8 * 8; }

}  // namespace

std::int64_t HeaderField(const std::string& bytes, std::size_t at, std::size_t width, bool bigEndian)
{
    // Returns -1 when the field lies past the bytes, and callers treat that as absent. Byte i of
    // the result is taken from the front for little-endian or from the back for big-endian: 00 00
    // 01 00 read big-endian at width 4 gives 256.
    if (at + width > bytes.size())
        return -1;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(bytes[at + (bigEndian ? width - 1 - i : i)])} << (8 * i);
    return static_cast<std::int64_t>(value);
}

std::int64_t Id3v2TagLength(std::string_view bytes, bool footer)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Accepts versions 2 to 4 only, a revision other than 0xFF, and size bytes that all have their
    // top bit clear.
    if (bytes.size() < 10 || bytes.substr(0, 3) != (footer ? "3DI" : "ID3") || byte(3) < 2 || byte(3) > 4 ||
        byte(4) == 0xFF || (byte(6) | byte(7) | byte(8) | byte(9)) >= 0x80)
        return -1;
    const bool hasFooter = byte(3) == 4 && (byte(5) & 0x10) != 0;
    if (footer && !hasFooter)
        return -1;
    // The size packs 7 bits per byte: 00 00 02 01 gives 2*128+1 = 257, so the tag spans 10+257
    // bytes, plus 10 more when version 4 flags a footer.
    const std::int64_t size = (byte(6) << 21) | (byte(7) << 14) | (byte(8) << 7) | byte(9);
    return 10 + size + (hasFooter ? 10 : 0);
}

std::int64_t ApeTagLength(std::string_view bytes, bool ending)
{
    constexpr std::int64_t kHasHeader = std::int64_t{1} << 31;
    constexpr std::int64_t kIsHeader = std::int64_t{1} << 29;
    if (bytes.size() < 24 || bytes.substr(0, 8) != "APETAGEX")
        return -1;
    // The size is at 12 and the flags at 20, both little-endian in any file.
    const std::string fields(bytes.substr(12, 12));
    // The size counts the items and the footer.
    const std::int64_t size = HeaderField(fields, 0, 4, false);
    const std::int64_t flags = HeaderField(fields, 8, 4, false);
    // Read from a footer, the result reaches back to the tag's first byte: a size of 100 with a
    // header gives 132. Met from the front, a footer is 32 bytes by itself, while a header reaches
    // 32+size.
    if (ending)
        return size + ((flags & kHasHeader) != 0 ? 32 : 0);
    return 32 + ((flags & kIsHeader) != 0 ? size : 0);
}

std::int64_t SoundLayout::BlockCodedFrames() const
{
    // Block-coded audio holds framesPerBlock frames in each whole or partial block.
    if (blockAlign <= 0 || framesPerBlock <= 0 || size < 0)
        return 0;
    const std::int64_t frames = FramesInBlocks(size);
    // A fact count is kept only if it falls within the last block: 3 blocks of 505 frames give
    // 1515, so a fact of 1200 (above 1010) is kept and 900 is not.
    if (factFrames && *factFrames <= frames && *factFrames > frames - framesPerBlock)
        return *factFrames;
    return frames;
}

std::int64_t SoundLayout::FramesInBlocks(std::int64_t bytes) const
{
    // A partial block counts as whole: 1025 bytes at a blockAlign of 512 make 3 blocks.
    return blockAlign > 0 && bytes > 0 ? (bytes + blockAlign - 1) / blockAlign * framesPerBlock : 0;
}

std::int64_t SoundLayout::SizeLibsndfileTakes() const
{
    constexpr std::int64_t kMostFrames = 0x7FFFFFFF;
    // Only IMA ADPCM data that AnnouncesNoLength and would exceed 0x7FFFFFFF frames is cut to
    // whole blocks that fit, e.g. 505 frames in 256-byte blocks gives 4252442 blocks, or
    // 1088625152 bytes.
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
    // An AU header is ".snd" big-endian or "dns." little-endian, with the data offset at 4 and the
    // size at 8.
    if (head.compare(0, 4, ".snd") == 0 || head.compare(0, 4, "dns.") == 0) {
        layout.kind = SoundLayout::Kind::kAu;
        layout.bigEndian = head[0] == '.';
        layout.chunk = layout.start = HeaderField(head, 4, 4, layout.bigEndian);
        layout.size = HeaderField(head, 8, 4, layout.bigEndian);
        return layout;
    }
    const auto is = [&](std::size_t at, const char* id) { return head.compare(at, 4, id) == 0; };
    const bool aiff = is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"));
    const bool wave = (is(0, "RIFF") || is(0, "RIFX")) && is(8, "WAVE");
    if (!aiff && !wave)
        return {};
    // RIFX and FORM files are big-endian.
    layout.bigEndian = !is(0, "RIFF");
    // The walk ends only at the sample chunk or where a chunk header cannot be read in full, which
    // gives an empty layout.
    for (std::int64_t at = 12;;) {
        const std::string header = bytes(at, 8);
        if (header.size() < 8)
            return {};
        const std::string id = header.substr(0, 4);
        const std::int64_t size = HeaderField(header, 4, 4, layout.bigEndian);
        if (id == (aiff ? "SSND" : "data")) {
            layout.kind = SoundLayout::Kind::kIff;
            layout.chunk = layout.start = at + 8;
            layout.size = size;
            // A WAV whose RIFF size is 8 and whose data size is 0 has lengths that were never
            // filled in.
            layout.unclosed = wave && size == 0 && HeaderField(head, 4, 4, layout.bigEndian) == 8;
            if (aiff) {
                // SSND's content begins with the offset of the first sample after its 8 bytes of fields.
                const std::int64_t offset = HeaderField(bytes(at + 8, 4), 0, 4, true);
                if (offset < 0)
                    return {};
                // Example: an SSND chunk header at 12 with an offset of 0 puts the first sample at
                // 28.
                layout.start = at + 16 + offset;
            }
            return layout;
        }
        if (wave && id == "fmt ")
            ReadFormat(bytes(at + 8, std::min<std::int64_t>(size, 26)), layout.bigEndian, layout);
        if (wave && id == "fact" && size >= 4)
            if (const std::int64_t frames = HeaderField(bytes(at + 8, 4), 0, 4, layout.bigEndian); frames >= 0)
                layout.factFrames = frames;
        // Chunks are padded to an even length: a 5-byte chunk at 12 is followed by the next header
        // at 12+8+5+1 = 26.
        at += 8 + size + (size & 1);
    }
}

FollowingBytes::FollowingBytes(const SoundLayout& layout) : kind(layout.kind), bigEndian(layout.bigEndian)
{
    // A size of 8 is never true: what follows a never-closed WAV's header is all audio.
    if (layout.unclosed)
        return;
    // Walk 0 starts right at the end of the samples. Walk 1, when there is padding, first skips
    // it, so the pad bytes are tried both as absent and as present.
    walks[0].going = true;
    // libsndfile ends a CAF's samples at an even offset too, before the chunks it writes after them.
    const std::int64_t samples = layout.SampleBytes();
    const std::int64_t padding = kind == SoundLayout::Kind::kIff      ? layout.size & 1
                                 : kind == SoundLayout::Kind::kWave64 ? Aligned(samples) - samples
                                 : kind == SoundLayout::Kind::kCaf    ? layout.End() & 1
                                                                      : 0;
    if (padding > 0) {
        walks[1].going = true;
        walks[1].content = walks[1].padding = padding;
    }
}

// Answers kMore while the gathered bytes may still begin a tag or chunk, kNone once they cannot,
// and kFound after setting the walk to skip the rest of what they begin.
FollowingBytes::Start FollowingBytes::Recognise(Walk& walk) const
{
    const char* start = walk.start;
    const int have = walk.have;
    const auto byte = [&](int i) { return static_cast<unsigned char>(start[i]); };
    const auto enter = [&](std::int64_t length, std::int64_t padding) {
        // Example: an IFF chunk of size 5 found with 8 bytes in hand leaves 13-8+1 = 6 bytes to
        // skip, 1 of them padding.
        walk.content = length - have + padding;
        walk.padding = padding;
        walk.have = 0;
        return Start::kFound;
    };
    // APE: 32 bytes of header or footer with the tag's size at 12 and its flags at 20, little-endian
    // in any file. The size counts the items and the footer after a header.
    if (Begins(start, have, "APETAGEX")) {
        if (have < 24)
            return Start::kMore;
        return enter(ApeTagLength(std::string_view(start, static_cast<std::size_t>(have))), 0);
    }
    if (Begins(start, have, "ID3") && (have < 4 || (byte(3) >= 2 && byte(3) <= 4))) {
        if (have < 10)
            return Start::kMore;
        const std::int64_t length = Id3v2TagLength(std::string_view(start, static_cast<std::size_t>(have)));
        return length < 0 ? Start::kNone : enter(length, 0);
    }
    switch (kind) {
    case SoundLayout::Kind::kIff: {
        // IFF and CAF chunk IDs must be printable ASCII from their first byte.
        if (!std::all_of(start, start + std::min(have, 4), Printable))
            return Start::kNone;
        if (have < 8)
            return Start::kMore;
        const std::int64_t size = Field(start, 4, bigEndian);
        return enter(8 + size, size & 1);
    }
    case SoundLayout::Kind::kWave64: {
        constexpr int kHeader = 24;
        if (have < kHeader)
            return Start::kMore;
        const std::int64_t size = Size64(start, 16, false);
        // A Wave64 size counts its own 24-byte header, so anything smaller cannot be a chunk.
        if (size < kHeader || size >= kNoFileSize)
            return Start::kNone;
        return enter(size, Aligned(size) - size);
    }
    case SoundLayout::Kind::kCaf: {
        constexpr int kHeader = 12;
        if (!std::all_of(start, start + std::min(have, 4), Printable))
            return Start::kNone;
        if (have < kHeader)
            return Start::kMore;
        const std::int64_t size = Size64(start, 4, true);
        if (size < 0 || size >= kNoFileSize)
            return Start::kNone;
        // A CAF size excludes the 12-byte header.
        return enter(kHeader + size, 0);
    }
    default:
        // Other layouts have no chunks after the samples; a "TAG" prefix only keeps the walk going
        // until its third byte, when FeedWalk has already noted the tag.
        return Begins(start, have, "TAG") && have < 3 ? Start::kMore : Start::kNone;
    }
}

void FollowingBytes::FeedWalk(Walk& walk, const char* bytes, std::int64_t count) const
{
    // Content is skipped in bulk; otherwise one byte at a time goes into the walk's buffer and
    // Recognise is asked again, where fed+i is the absolute position after that byte.
    for (std::int64_t i = 0; walk.going && i < count;) {
        if (walk.content > 0) {
            const std::int64_t part = std::min(walk.content, count - i);
            walk.content -= part;
            i += part;
            continue;
        }
        walk.start[walk.have++] = bytes[i++];
        // An ID3v1 tag is 128 bytes at the very end; the same bytes may begin a chunk.
        if (walk.have == 3 && Begins(walk.start, 3, "TAG") && walk.tagEnd < fed + i)
            walk.tagEnd = fed + i - 3 + 128;
        const Start next = Recognise(walk);
        walk.going = next != Start::kNone;
    }
}

void FollowingBytes::Feed(const char* bytes, std::int64_t count)
{
    for (Walk& walk : walks)
        FeedWalk(walk, bytes, count);
    fed += count;
}

std::int64_t FollowingBytes::Unseen() const
{
    // The fewest bytes that any going walk still skips, or the largest value when no walk is
    // going, so that WhatFollows passes over everything left.
    std::int64_t unseen = std::numeric_limits<std::int64_t>::max();
    for (const Walk& walk : walks)
        if (walk.going)
            unseen = std::min(unseen, walk.content);
    return unseen;
}

void FollowingBytes::Pass(std::int64_t count)
{
    // Callers pass no more than Unseen(), so no walk's content goes below zero.
    for (Walk& walk : walks)
        if (walk.going)
            walk.content -= count;
    fed += count;
}

bool FollowingBytes::MayBeMetadata() const
{
    // True while a walk is still going or an ID3v1 tag could end at or after the current position.
    return std::any_of(std::begin(walks), std::end(walks),
                       [&](const Walk& walk) { return walk.going || walk.tagEnd >= fed; });
}

AfterSound FollowingBytes::Verdict() const
{
    // No bytes gives kNothing, and so does a single byte for every layout but AU.
    if (fed == 0 || (kind != SoundLayout::Kind::kAu && fed == 1))
        return AfterSound::kNothing;
    for (const Walk& walk : walks)
        if (walk.tagEnd == fed || (walk.going && walk.have == 0 && walk.content <= walk.padding))
            return AfterSound::kMetadata;
    return AfterSound::kAudio;
}

AfterSound WhatFollows(const SoundLayout& layout, const HeaderBytes& bytes, std::int64_t following)
{
    FollowingBytes judge(layout);
    // `following` counts the bytes after layout.End(). Each round either passes over bytes that
    // every walk would skip without reading them, or reads up to 64 KiB more and feeds them in.
    while (judge.Count() < following) {
        const std::int64_t left = following - judge.Count();
        if (const std::int64_t unseen = std::min(judge.Unseen(), left); unseen > 0) {
            judge.Pass(unseen);
            continue;
        }
        const std::string part = bytes(layout.End() + judge.Count(), std::min(left, kWalkRead));
        // Bytes that cannot be read cannot be told to be metadata.
        if (part.empty())
            return AfterSound::kAudio;
        judge.Feed(part.data(), static_cast<std::int64_t>(part.size()));
    }
    return judge.Verdict();
}
