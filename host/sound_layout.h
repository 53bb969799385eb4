#pragma once

// Where the sound data of a WAV, AIFF or AU lies, as its header's bytes say, and what the bytes
// after it are: the facts that a file and a stream are judged by alike.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The wFormatTag of IMA ADPCM.
constexpr int kImaAdpcmTag = 0x0011;

// Sound sizes at or above this announce no length: writers that cannot seek back leave 0x7FFFF000 or
// 0xFFFFFFFF in a WAV's size fields, sox 0x7F000008 in an AIFF's, and an AU has 0xFFFFFFFF for it.
constexpr std::int64_t kUnknownSoundSize = 0x7F000000;

struct SoundLayout {
    enum class Kind { kNone, kIff, kAu };
    Kind kind = Kind::kNone;  // kIff: WAV (RIFF or RIFX) or AIFF, whose chunks may follow the sound
    bool bigEndian = false;   // the fields' byte order
    std::int64_t chunk = -1;  // where the sound data's chunk ("data", "SSND") begins its content; an AU's data offset
    std::int64_t start = -1;  // the first byte of the first sample
    std::int64_t size = -1;   // the sound size field as written
    // A WAV's fmt chunk: its format (wFormatTag, an extensible one's sub-format), bytes per block,
    // and frames per block where the format names them (IMA ADPCM, MS ADPCM, GSM 6.10); 0 where not.
    int formatTag = 0;
    int blockAlign = 0;
    int framesPerBlock = 0;
    std::optional<std::int64_t> factFrames;  // a WAV's fact chunk
    // A WAV whose sizes were never written (RIFF 8, data 0: its writer never closed it), which
    // libsndfile reads to the end of a file.
    bool unclosed = false;

    bool Found() const { return kind != Kind::kNone; }
    // Where the next chunk or a tag would begin: past the data the size field states.
    std::int64_t End() const { return chunk + size; }
    // The bytes of samples that the size field states.
    std::int64_t SampleBytes() const { return End() - start; }
    bool AnnouncesNoLength() const { return size >= kUnknownSoundSize || unclosed; }
    // The frames a block-coded WAV announces: its fact chunk's count where that lies within the
    // last block the data size states (the blocks end in padding that decoders give as frames),
    // else the frames of those blocks; 0 where the format's blocks are not known.
    std::int64_t BlockCodedFrames() const;
    // The frames that decoders give of `bytes` of blocks, a last block cut short counting whole.
    std::int64_t FramesInBlocks(std::int64_t bytes) const;
    // The sound size to show libsndfile: it counts IMA ADPCM's frames in 32 bits and refuses a size
    // whose blocks hold more, so a size that announces no length is shown as the most whole blocks
    // it counts; any other size as it is.
    std::int64_t SizeLibsndfileTakes() const;
};

// Up to `count` bytes from `offset` of a file or stream, fewer at its end (or where they are not at
// hand).
using HeaderBytes = std::function<std::string(std::int64_t offset, std::int64_t count)>;

// The layout of a WAV, AIFF or AU from its first bytes; Kind::kNone for other formats, or where the
// sound data's chunk is not among the bytes given.
SoundLayout ReadSoundLayout(const HeaderBytes& bytes);

// The bytes of `after` that WhatFollows looks at.
constexpr std::int64_t kFollowingBytesSeen = 16;

// What follows the sound data that a layout states, from the first bytes after its End() (`after`,
// up to kFollowingBytesSeen) and the count of bytes from End() to the end of the input
// (`following`; as large as can be while it is not known):
// - nothing, or a lone byte after odd-sized data (its pad byte, which many writers leave out);
// - metadata: a chunk (four printable characters and a size that fits in what follows; not in an
//   AU) or a tag that taggers append (ID3v2, the 128-byte ID3v1 "TAG", APE);
// - else audio that the header leaves out. Only the first thing after the sound is looked at:
//   samples seldom begin like either, and what does is not plainly audio.
enum class AfterSound { kNothing, kMetadata, kAudio };
AfterSound WhatFollows(const SoundLayout& layout, const std::string& after, std::int64_t following);
