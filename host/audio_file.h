#pragma once

// Audio files through libsndfile, streamed in blocks: memory stays flat whatever the file length.
// Samples are handed over one buffer per channel ("planar"), as the plug-ins take them.
//
// Threads: one object belongs to one thread at a time (the render's).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct sf_private_tag SNDFILE;
class OutputStream;
class PipedInput;
class WordQuantizer;

// Where the render's samples come from and where they go.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual int Channels() const = 0;
    // Up to `frames` frames into one buffer per channel; fewer only at the end, 0 after it.
    virtual int Read(float* const* channels, int frames) = 0;
};

class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual int Channels() const = 0;
    virtual void Write(const float* const* channels, int frames) = 0;
};

struct AudioFormat {
    int format = 0;  // libsndfile's major format | subtype | endianness
    int rate = 0;
    int channels = 0;
};

// The rates the host accepts.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;

class AudioFileReader : public SampleSource {
public:
    // Refuses (failure, naming the file) a file libsndfile cannot read and a rate outside
    // 8000..192000 Hz. A file without samples is read as such. "-" is standard input; an input that
    // cannot seek (a pipe, a named pipe) is read whole as a file would be (see PipedInput).
    explicit AudioFileReader(const std::string& path);
    ~AudioFileReader() override;
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFormat& Format() const { return format; }
    // From the file's header, 0 when it announces none (a stream's); the reader itself reads until
    // the data ends.
    std::int64_t Frames() const { return announcesLength ? frames : 0; }
    // How the frames read differ from what the header announces: `what` is empty when
    // `framesRead` (all the frames the file gave) are the frames its header announces, else e.g.
    // "the file is cut short: its header announces 68545 frames, 2478 are there"; `read` says which
    // frames were read ("what is there"). libsndfile cuts a header's count down to the data present,
    // so the count announced is taken from what its log says the header claims beyond the file's
    // end. Sound sizes of kUnknownSoundSize or more (a writer that could not seek back, streaming)
    // announce nothing, nor does an MP3's length (an estimate). Audio that a WAV, AIFF or AU header
    // leaves out after the data it announces is found where the bytes after the data begin neither
    // a chunk nor a tag (see BytesLeftOut in the source).
    struct Difference {
        std::string what;
        std::string read;
    };
    Difference Shortfall(std::int64_t framesRead) const;
    int Channels() const override { return format.channels; }
    int Read(float* const* channels, int frames) override;
    // The file's text metadata (title, artist, comment, software, ...) as libsndfile's string
    // types with their texts.
    std::vector<std::pair<int, std::string>> Texts() const;
    // The speaker of each channel as libsndfile's SF_CHANNEL_MAP_ values; empty when the file
    // names none.
    std::vector<int> ChannelMap() const;

private:
    std::string path;
    std::unique_ptr<PipedInput> piped;  // an input that cannot seek
    SNDFILE* file = nullptr;
    AudioFormat format;
    std::int64_t frames = 0;
    bool announcesLength = true;
    // Bytes the header claims beyond the end of the file.
    std::int64_t missingBytes = 0;
    // Bytes after the data the header announces that begin neither a chunk nor a tag.
    std::int64_t leftOutBytes = 0;
    std::vector<float> interleaved;
};

// Samples as they are written: the peak magnitude, the count at full scale (within 0.001 dB of it,
// where the plug-ins limit their output: LARYNE to 0.99999) and the count above it (|x| > 1).
struct OutputCount {
    double peak = 0;
    std::int64_t atFullScale = 0;
    std::int64_t overFullScale = 0;
    std::int64_t samples = 0;

    void Add(const float* samples, int count);
};

struct WriteOptions {
    // RF64 that stays within 4 GiB is written as a plain WAV.
    bool rf64FallsBackToWav = false;
    // TPDF dither of +-1 step before integer samples are rounded (see word_length.h).
    bool dither = false;
    // The speakers of a WAVE_FORMAT_EXTENSIBLE header (dwChannelMask); 0 keeps libsndfile's.
    std::uint32_t channelMask = 0;
    // Where a container counts its bytes in 32 bits, the largest file it takes (4 GiB - 1).
    std::int64_t largestFile = 0xFFFFFFFF;
};

class AudioFileWriter : public SampleSink {
public:
    // Writes `format` through an open descriptor (the caller keeps it). Integer samples are rounded
    // to the nearest step (dithered first if asked) and saturate at full scale instead of wrapping;
    // float formats keep every value. A WAV's float samples are described with the fmt chunk's
    // extension size (cbSize) that readers expect of them. A write that fails names its cause
    // ("No space left on device"), whatever the format. A file that would pass
    // `options.largestFile` in a container that counts in 32 bits fails there instead of wrapping.
    //
    // A descriptor that cannot seek (a pipe) takes WAV with the streaming size fields (0x7FFFF000)
    // that writers use when they cannot go back, FLAC without its length (0 samples: unknown) and
    // the formats libsndfile streams (AU, Ogg, raw, ...); other formats are refused (failure).
    AudioFileWriter(int descriptor, const AudioFormat& format, const std::string& name,
                    const WriteOptions& options = {});
    ~AudioFileWriter() override;
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    int Channels() const override { return format.channels; }
    // Text metadata (as AudioFileReader::Texts gives it) where the format holds it; before Write.
    void SetTexts(const std::vector<std::pair<int, std::string>>& texts);
    void Write(const float* const* channels, int frames) override;
    // Completes the file (header sizes); a failure names the file.
    void Close();

    const OutputCount& Count() const { return count; }
    // The peak magnitude as written: integer samples round it to their steps, so that a peak
    // below half a step is 0 (the file is silent) and one above full scale is full scale.
    double Peak() const;
    bool IsFloat() const;
    // After Close: whether an RF64 that could fall back to WAV stayed RF64 (it passed 4 GiB).
    bool WroteRf64() const;

private:
    std::string name;
    std::unique_ptr<OutputStream> stream;  // where libsndfile writes
    std::unique_ptr<WordQuantizer> quantizer;  // integer samples only
    SNDFILE* file = nullptr;
    AudioFormat format;
    std::vector<float> interleaved;
    std::vector<int> words;
    OutputCount count;
};

struct OutputChoice {
    AudioFormat format;
    std::string note;  // when the sample format differs from the input's without being asked for
    std::string lengthNote;  // when a WAV is written as RF64 (see FitLength)
    bool rf64FallsBackToWav = false;
};

// The output's file format: the container that the output's extension names among those that
// libsndfile writes ("wav", "flac", "aif", "ogg", ...), else (no extension, or the input's own) the
// input's; an extension that names none is refused (bad usage), listing those that do. ".wav" is
// WAV: an RF64 input's container comes out as WAV (FitLength makes it RF64 again past 4 GiB). The
// sample format: bits 8, 16, 24 or 32, or float when asked for; else the input's where the
// container holds it, or the nearest it holds (a note says which). A codec input (A-law, mu-law,
// ADPCM, GSM, MP3, ...) comes out as the PCM its samples decode to, unless the container holds
// only codecs (".ogg", ".opus", ".mp3" name theirs). Bad usage when the container cannot hold what
// was asked for, naming the formats as users know them.
OutputChoice OutputFormat(const AudioFormat& input, const std::string& inputPath, int channels, int bits,
                          bool asFloat, const std::string& outputPath);

// "WAV 16-bit", "FLAC 24-bit", "AIFF 32-bit float", for messages.
std::string DescribeFormat(const AudioFormat& format);
// "WAV", "AIFF", "FLAC": a container's name, for messages.
std::string FileFormatName(int major);

// A WAV header's dwChannelMask for a channel map (libsndfile's SF_CHANNEL_MAP_ values); 0 when the
// map names a speaker that the mask has no bit for, or names one twice or out of the mask's order.
std::uint32_t WaveChannelMask(const std::vector<int>& map);
