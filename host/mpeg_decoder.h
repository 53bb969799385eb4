#pragma once

// MPEG audio (MP3, and layers I and II) decoded with libmpg123 as libsndfile decodes it, to the same
// frames and samples, but read on past damage to the end of the file, as other decoders do: through
// libsndfile the decode gave up after 1 KiB of damage (with an error that says nothing), or ended
// without a word at a frame header of another format that the damage forged, and libmpg123's notes
// reached the terminal. This decoder prints nothing; what it skipped is counted, for a warning.
//
// libsndfile's settings: float samples at the stream's own rate, the encoder's delay and padding
// cut where a Xing or LAME header states them (gapless), and no more frames than the Xing header
// announces (where frames of another stream follow, which libsndfile does not read either). A
// stream without a Xing header is decoded to its end, where libsndfile stopped at its estimate
// from the first frame's bit rate (less than half of some VBR streams).
//
// Threads: one object belongs to one thread at a time (the render's).

#include <cstdint>
#include <memory>
#include <string>

struct mpg123_handle_struct;

class MpegDecoder {
public:
    // Decodes the file open at `descriptor`, which it takes and reads at its own offsets (another
    // reader of the same open file keeps its place). A failure names `name`.
    MpegDecoder(int descriptor, const std::string& name);
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    int Rate() const { return rate; }
    int Channels() const { return channels; }
    // Up to `frames` interleaved frames; fewer only at the end.
    int Read(float* interleaved, int frames);

    // Once the decode has ended, what it left out: `what` is empty when nothing, else e.g. "3344
    // bytes of damaged data skipped at byte 79038, about 9216 frames lost" (bytes where no frame of
    // the stream was found between frames, or after the last one where more than a frame's bytes
    // are left before the tags at the end; the frames from the stream's samples per byte), or,
    // without damage, "the file is cut short: its Xing header announces 441000 frames, 220079 are
    // there" (where more than one MPEG frame's samples are missing: the Xing header's count is
    // exact, where another MP3's length is an estimate). `read` says which frames were read.
    struct Difference {
        std::string what;
        std::string read;
    };
    Difference LeftOut(std::int64_t framesRead) const;

    // libmpg123's reading calls over the descriptor.
    struct Source;

private:
    bool NextFrame();
    // Where `from` is past the tags from there and up to `frames` whole frames, before `to`.
    std::int64_t PastTagsAndFrames(std::int64_t from, std::int64_t to, std::int64_t frames) const;
    void Skipped(std::int64_t from, std::int64_t to, std::int64_t hidden);
    void Ended();

    struct HandleDeleter {
        void operator()(mpg123_handle_struct* handle) const;
    };

    std::string name;
    std::unique_ptr<Source> source;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> decoder;
    mpg123_handle_struct* handle = nullptr;  // decoder's
    int rate = 0;
    int channels = 0;
    int samplesPerFrame = 0;
    std::int64_t fileLength = 0;
    // Samples and MPEG frames that a Xing header announces; 0 where there is none.
    std::int64_t announcedSamples = 0;
    std::int64_t announcedFrames = 0;
    // libmpg123's estimate where there is none.
    std::int64_t estimatedSamples = 0;

    // The decoded frame being read out.
    const float* decoded = nullptr;
    std::int64_t decodedFrames = 0;
    std::int64_t decodedPosition = 0;

    bool inFormat = true;  // the frames now decoded are of the stream's format
    bool ended = false;
    bool atAnnouncedEnd = false;
    std::int64_t firstFrame = 0;
    std::int64_t framesEnd = 0;  // where the tags at the end begin
    std::int64_t nextFrame = 0;  // where the next frame of the stream should begin
    std::int64_t lastNumber = -1;  // the number in the stream of the last frame given
    std::int64_t framesFound = 0;
    std::int64_t frameBytes = 0;
    int largestFrame = 0;

    std::int64_t damagedBytes = 0;
    int damagedPlaces = 0;
    std::int64_t firstDamage = 0;
    std::int64_t lastDamageEnd = 0;
};
