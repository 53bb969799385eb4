#pragma once

// Audio files written through libsndfile, streamed in blocks, into a descriptor.
//
// Threads: one object belongs to one thread at a time (the render's).

#include "host/audio_format.h"
#include "host/broadcast_extension.h"
#include "host/sample_stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct sf_private_tag SNDFILE;
class OutputStream;
class WordQuantizer;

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
    // TPDF dither of +-1 step before integer samples are rounded (see word_length.h).
    bool dither = false;
    // The speakers of a WAVE_FORMAT_EXTENSIBLE header (dwChannelMask, 0 included); none keeps
    // libsndfile's for the channel count.
    std::optional<std::uint32_t> channelMask;
    // Where a container counts its bytes in 32 bits, the largest file it takes (4 GiB - 1); a WAV
    // that passes it is RF64.
    std::int64_t largestFile = 0xFFFFFFFF;
    // A WAV known to pass largestFile: its samples follow an RF64 header from the start, instead of
    // being moved there at the end.
    bool startsAsRf64 = false;
    // Written front to back as into a pipe, although the descriptor can seek (standard output
    // appending to a file).
    bool stream = false;
    // A stream's frames where they are known before it starts (-1: unknown): a WAV's or AU's
    // header states them, and the render must give exactly that many.
    std::int64_t announcedFrames = -1;
};

class AudioFileWriter : public SampleSink {
public:
    // Writes `format` through an open descriptor (the caller keeps it). Integer samples are rounded
    // to the nearest step (dithered first if asked) and saturate at full scale instead of wrapping;
    // float formats keep every value. A WAV's float samples are described with the fmt chunk's
    // extension size (cbSize) that readers expect of them. A write that fails names its cause
    // ("No space left on device"), whatever the format. A WAV file that passes `options.largestFile`
    // is RF64 (see OutputStream); another file that would pass it in a container that counts in 32
    // bits fails there instead of wrapping.
    //
    // A descriptor that cannot seek (a pipe) takes WAV with the sizes of options.announcedFrames,
    // else those of an unknown length (0xFFFFFFFF, as ffmpeg writes into a pipe), FLAC without its
    // length (0 samples: unknown) and the formats libsndfile streams (AU, Ogg, raw, ...); other
    // formats are refused (failure). A reader that closes the pipe early ends the writing with a
    // failure that says how far it got.
    //
    // A file without samples is valid in its format (FLAC's header says 0 samples; see
    // HasEmptyForm). PAF's 24-bit samples come in blocks of 10 frames: the last block is filled
    // with silence (PaddedFrames), where libsndfile left samples of the block before in it.
    AudioFileWriter(int descriptor, const AudioFormat& format, const std::string& name,
                    const WriteOptions& options = {});
    ~AudioFileWriter() override;
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    int Channels() const override { return format.channels; }
    // Text metadata (as AudioFileReader::Texts gives it) where the format holds it; before Write.
    void SetTexts(const std::vector<std::pair<int, std::string>>& texts);
    // Before Write: whether the format holds a broadcast extension (WAV, RF64), which it then carries.
    bool SetBroadcast(const BroadcastExtension& extension);
    void Write(const float* const* channels, int frames) override;
    // Completes the file (header sizes); a failure names the file.
    void Close();

    // Whether `format` has a form without samples: an MP3 or Opus stream has none that readers
    // take.
    static bool HasEmptyForm(int format);
    // After Close: frames of silence that filled the last of the format's blocks.
    std::int64_t PaddedFrames() const { return padded; }

    const OutputCount& Count() const { return count; }
    // The peak magnitude as written: integer samples round it to their steps, so that a peak
    // below half a step is 0 (the file is silent) and one above full scale is full scale.
    double Peak() const;
    bool IsFloat() const;
    // After Close: whether a WAV was written as RF64 (it passed options.largestFile).
    bool WroteRf64() const;

private:
    // Why a write failed: the stream's cause, and how far it got where the reader went away.
    std::string WhyFailed(SNDFILE* failing) const;

    std::string name;
    std::unique_ptr<OutputStream> stream;  // where libsndfile writes
    std::unique_ptr<WordQuantizer> quantizer;  // integer samples only
    SNDFILE* file = nullptr;
    AudioFormat format;
    std::vector<float> interleaved;
    std::vector<int> words;
    OutputCount count;
    std::int64_t framesWritten = 0;
    std::int64_t announcedFrames = -1;  // in a stream whose header states them
    std::int64_t padded = 0;
};
