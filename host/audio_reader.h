#pragma once

// Audio files read through libsndfile, streamed in blocks: memory stays flat whatever the file
// length.
//
// Threads: one object belongs to one thread at a time (the render's).

#include "host/audio_format.h"
#include "host/broadcast_extension.h"
#include "host/sample_stream.h"
#include "host/sound_layout.h"
#include "host/stated_length.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct sf_private_tag SNDFILE;
class PipedInput;
class FileBytes;
class MpegDecoder;

class AudioFileReader : public SampleSource {
public:
    // Refuses (failure, naming the file) a file libsndfile cannot read and a rate outside
    // 8000..192000 Hz. A file without samples is read as such. "-" is standard input; an input that
    // cannot seek (a pipe, a named pipe) is read whole as a file would be (see PipedInput). A WAV,
    // AIFF or AU whose header announces no length (a sound size of kUnknownSoundSize or more, as
    // writers leave it that could not seek back) is read to its end, however long, from a file as
    // from a stream, unless what follows the size it states is whole chunks or tags to the end (a
    // file that long whose size is true; see AfterSound). So is a CAF whose data size is -1, and an
    // RF64, Wave64 or CAF of samples of a fixed size whose header states none (ffmpeg's RF64 and
    // sox's CAF into a pipe) where what follows is not such metadata; a CAF whose data chunk reaches
    // past the end, which libsndfile refuses, is read as far as it goes.
    explicit AudioFileReader(const std::string& path);
    ~AudioFileReader() override;
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFormat& Format() const { return format; }
    // The frames the header announces (a file's as libsndfile cuts them down to what is there);
    // none when it announces no length. The reader itself reads until the data ends.
    std::optional<std::int64_t> Frames() const { return frames; }
    // How the frames read differ from what the header announces: `what` is empty when
    // `framesRead` (all the frames the input gave) are the frames its header announces, else e.g.
    // "the file is cut short: its header announces 68545 frames, 2478 are there"; `read` says which
    // frames were read ("what is there"). libsndfile cuts a header's count down to the data present,
    // so the count announced is taken from what its log says the header claims for the sound data
    // beyond the file's end, or an RF64's, Wave64's or CAF's header (see StatedLength); a
    // block-coded WAV (ADPCM, GSM) announces what its blocks and fact chunk say. An Ogg stream
    // without the page that ends it is cut short, and so is a FLAC whose decoder met the input's end
    // within a frame; one whose decoder failed before it is damaged. A header that announces no
    // length announces nothing, nor does an MP3's length (an estimate): an MP3 says what its decode
    // skipped as damage, or that it is cut short where its Xing header's exact count says so (see
    // MpegDecoder::LeftOut). Audio that a WAV, AIFF, AU, RF64, Wave64 or CAF header leaves out after
    // the data it announces is found where the bytes after the data are not whole chunks or tags to
    // the input's end (see AfterSound), in a stream once it has been read to its end (a Wave64 is
    // read no further than its header states, as the others are); and chunks or tags that a
    // stream whose header announces no length gave as samples past PipedInput::kMostHeldBack are
    // said.
    struct Difference {
        std::string what;
        std::string read;
    };
    Difference Shortfall(std::int64_t framesRead) const;
    int Channels() const override { return format.channels; }
    // At the samples' end, a stream is read on to its end (see PipedInput::ReadToTheEnd). A FLAC
    // whose decoder fails ends there (see Shortfall).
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
    std::unique_ptr<FileBytes> fileBytes;  // a file read apart from libsndfile's own reading
    SNDFILE* file = nullptr;
    // The samples where they are read apart from the header, as raw samples (else `file` reads them).
    SNDFILE* samples = nullptr;
    // An MPEG input's samples, decoded apart from libsndfile (see MpegDecoder).
    std::unique_ptr<MpegDecoder> mpeg;
    AudioFormat format;
    std::optional<std::int64_t> frames;
    SoundLayout layout;
    // Bytes the header claims for the sound data beyond the end of the file.
    std::int64_t missingBytes = 0;
    // Bytes after the data the header announces that are not whole chunks or tags to the end.
    std::int64_t leftOutBytes = 0;
    // Where reading stops short of libsndfile's end: a Wave64's stated samples.
    std::optional<std::int64_t> lastFrame;
    // Bytes after the data a header announcing no length states, rendered as samples before they
    // showed to be chunks or tags (see PipedInput::kMostHeldBack).
    std::int64_t metadataRendered = 0;
    bool readToTheEnd = false;
    // What a container that libsndfile reads with seeks states about its length.
    StatedLength statement;
    // Where a FLAC's decoder failed, after which it gives no more frames.
    FlacStop flacStop = FlacStop::kNone;
    std::int64_t framesGiven = 0;
    std::vector<float> interleaved;

public:
    // A WAV or RF64 input's broadcast extension ('bext'), none when it has none.
    std::optional<BroadcastExtension> Broadcast() const;
    // The dwChannelMask of a WAV or RF64 input's WAVE_FORMAT_EXTENSIBLE header as it stands (0, or
    // bits that do not match the channel count, included; ChannelMap cannot say those); none for
    // another header or format.
    std::optional<std::uint32_t> StatedChannelMask() const;
};
