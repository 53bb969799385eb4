#pragma once

// Where the sound data of a WAV, AIFF or AU lies, as its header's bytes say, and what the bytes
// after it are: the facts that a file and a stream are judged by alike. The bytes after an RF64's,
// Wave64's or CAF's samples are judged by the same walk (see StatedLength::Layout).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The wFormatTag of IMA ADPCM.
constexpr int kImaAdpcmTag = 0x0011;

// Sound sizes at or above this announce no length: writers that cannot seek back leave 0x7FFFF000 or
// 0xFFFFFFFF in a WAV's size fields, sox 0x7F000008 in an AIFF's, and an AU has 0xFFFFFFFF for it.
constexpr std::int64_t kUnknownSoundSize = 0x7F000000;

struct SoundLayout {
    // The chunks that may follow the sound data. kIff: four characters and a 32-bit size, a pad byte
    // after an odd size (WAV, RIFX, AIFF, RF64); kAu: none. kWave64: a 16-byte GUID and a 64-bit
    // little-endian size that counts the chunk's 24-byte header, each chunk aligned to 8 bytes;
    // kCaf: four characters and a 64-bit big-endian size, unaligned (but for a pad byte where the
    // sound data ends at an odd offset).
    enum class Kind { kNone, kIff, kAu, kWave64, kCaf };
    Kind kind = Kind::kNone;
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

// Tags that taggers put around audio. The length of the ID3v2 tag whose 10-byte header ("ID3")
// `bytes` begins, or with `footer` whose footer ("3DI") they are: version 2 to 4, a size of four
// 7-bit bytes, and a footer of 10 bytes where version 4's flags say so; -1 where they are none.
std::int64_t Id3v2TagLength(std::string_view bytes, bool footer = false);
// An APEv2 tag's header or footer ("APETAGEX"; its size at 12 and flags at 20, so that 24 of its
// 32 bytes tell it): the bytes from it to the tag's end (a header's whole tag, a lone footer's own
// 32), or with `ending` the whole tag that a footer ends; -1 where they are none.
std::int64_t ApeTagLength(std::string_view bytes, bool ending = false);

// 64-bit sizes from here up are none that a file has (ffmpeg writes 2^63 into a Wave64 it streams;
// they would overflow a walk's sums): they state no length.
constexpr std::int64_t kNoFileSize = std::int64_t{1} << 62;

// An unsigned field of `width` bytes (at most 8) at `at` of `bytes`, in either byte order; -1 where
// `bytes` ends before it (a 64-bit field with its top bit set comes out negative too).
std::int64_t HeaderField(const std::string& bytes, std::size_t at, std::size_t width, bool bigEndian);

// The layout of a WAV, AIFF or AU from its first bytes; Kind::kNone for other formats, or where the
// sound data's chunk is not among the bytes given.
SoundLayout ReadSoundLayout(const HeaderBytes& bytes);

// What follows the sound data that a layout states, to the end of the input:
// - nothing, or a lone byte (the pad byte after odd-sized data, which many writers leave out);
// - metadata: chunks of the layout's kind (an IFF's and a CAF's named by four printable characters;
//   not in an AU) and the tags that taggers append (ID3v2; APE from its header, or its footer alone;
//   ID3v1's 128-byte "TAG", last), whole, one after the other, the last ending where the input ends
//   (its padding may be missing), with or without the padding after the sound data;
// - else audio that the header leaves out: samples may begin like a chunk or a tag, but seldom go on
//   as whole ones to the end.
enum class AfterSound { kNothing, kMetadata, kAudio };

// The judge of the bytes after a layout's End(), fed in order as a stream gives them; the content of
// chunks and tags is passed over unseen where the input can skip it (a file's, see WhatFollows). It
// keeps a few dozen bytes however many it is fed, and takes each of them once.
class FollowingBytes {
public:
    explicit FollowingBytes(const SoundLayout& layout);

    // The next `count` bytes.
    void Feed(const char* bytes, std::int64_t count);
    // How many of the next bytes the judge need not see: the rest of the chunk or tag they belong to
    // (as large as can be once they can only be audio).
    std::int64_t Unseen() const;
    // Passes over the next `count` bytes, at most Unseen().
    void Pass(std::int64_t count);
    // The bytes fed and passed.
    std::int64_t Count() const { return fed; }
    // Whether the input could yet end where the bytes so far make metadata; once not, they are audio
    // whatever follows.
    bool MayBeMetadata() const;
    // What the bytes so far are, should the input end after them.
    AfterSound Verdict() const;

private:
    // One reading of the bytes: one with and one without the padding after the sound data (an IFF's
    // pad byte after an odd size, a Wave64's alignment to 8 bytes, a CAF's to an even offset).
    struct Walk {
        bool going = false;        // whether the bytes so far are whole chunks or tags, or the start of one
        std::int64_t content = 0;  // bytes left of the current chunk or tag
        std::int64_t padding = 0;  // how many of its last bytes are padding, which the input's end may lack
        char start[24] = {};       // the first bytes of the next, enough to tell what it is and how long
        int have = 0;
        std::int64_t tagEnd = -1;  // where an ID3v1 tag begun at a "TAG" ends, which the input's end must be
    };
    void FeedWalk(Walk& walk, const char* bytes, std::int64_t count) const;
    // Whether `walk`'s start bytes are a chunk or a tag, which it then enters.
    enum class Start { kMore, kNone, kFound };
    Start Recognise(Walk& walk) const;

    SoundLayout::Kind kind;
    bool bigEndian;
    Walk walks[2];
    std::int64_t fed = 0;
};

// What follows the sound data of a file of `following` bytes after the layout's End(): the judge
// reads its chunk and tag headers (`bytes` gives them from the file's start) and seeks over their
// content, so that gigabytes of them take a few reads.
AfterSound WhatFollows(const SoundLayout& layout, const HeaderBytes& bytes, std::int64_t following);
