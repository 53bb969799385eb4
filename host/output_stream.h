#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

// Where libsndfile writes every output, through its virtual I/O: a failed write keeps its cause
// (libsndfile and libFLAC report a full disk as an error of their own; a reader that closed the
// pipe is told apart). libsndfile writes a WAV's header first and again, with the sizes, when it
// closes; a pipe cannot take the second, so the first carries the sizes instead: those of the
// length announced before the stream starts, else 0xFFFFFFFF, the unknown length that ffmpeg,
// sox and libsndfile all read to the end (sox and libsndfile stop at 4 GiB; 0x7FFFF000 stopped
// ffmpeg and libsndfile at 2 GiB). Nothing follows a stream's samples: a pad byte after an odd
// count of sample bytes would be read as one more sample where the length is unknown. An AU's
// data size is the announced one too. libFLAC's closing rewrite of its stream information is
// dropped the same way: the stream then announces no length, as a stream may.
//
// AIFF: libsndfile counts the pad byte after an odd count of sample bytes as one more frame, in
// COMM's frame count and in SSND's size (an 8-bit mono AIFF of 1003 frames read back as 1004);
// Finish sets both to the frames written.
// libsndfile describes float samples in a WAV with a fmt chunk of 16 bytes where readers expect
// the 18 of a format other than PCM (with cbSize 0): the header gets the 2 bytes, and everything
// after it moves by 2. A WAVE_FORMAT_EXTENSIBLE header gets the channel mask asked for (libsndfile
// writes its default for the channel count), and a PEAK chunk no time stamp.
//
// RF64: libsndfile writes every WAV as a plain one, and a file that passes 4 GiB is made RF64 here,
// whichever way it was written, so that one render gives the same bytes known long or not: "RF64"
// and sizes of 0xFFFFFFFF, a 'ds64' chunk first with the sizes of the file and the data and the
// frame count, then the plain WAV's chunks. A render known to pass it has its samples placed after
// that header from the start; one that passes it unforeseen (its length unknown) has them moved
// there at the end, and one foreseen that stays within it has them moved back.
class OutputStream {
public:
    struct Options {
        bool wave = false;  // WAV, WAVE_FORMAT_EXTENSIBLE or RF64: the header is patched
        // The dwChannelMask of a WAVE_FORMAT_EXTENSIBLE header; none keeps libsndfile's.
        std::optional<std::uint32_t> channelMask;
        // A little-endian WAV of more bytes than this is RF64 (0: never), laid out so from the
        // start when `rf64FromStart`.
        std::int64_t rf64Past = 0;
        bool rf64FromStart = false;
        // Any other file (a big-endian WAV too) that would grow past this many bytes (0: no limit)
        // fails with `limitText` instead.
        std::int64_t largest = 0;
        std::string limitText;
        bool au = false;
        bool aiff = false;
        // The sample bytes of a stream whose length is known before it starts (-1: unknown); its
        // header states them.
        std::int64_t announcedBytes = -1;
    };

    OutputStream(int outputDescriptor, bool isSeekable, Options streamOptions)
        : descriptor(outputDescriptor), seekable(isSeekable), options(std::move(streamOptions))
    {
    }

    static SF_VIRTUAL_IO& Calls();

    // Before sf_close: what libsndfile writes after the samples (a WAV's pad byte) stays out of a
    // stream.
    void EndSamples() { samplesEnded = true; }

    // After sf_close, with the frames written: a WAV without samples gets its header now; a file,
    // the header with its sizes, as RF64 where it passed `rf64Past`; an AIFF file its counts.
    bool Finish(std::int64_t frames);

    // The reason of a failed write, when there was one.
    const std::string& Failure() const { return reason; }
    // Whether a write failed because the reader closed the pipe (EPIPE).
    bool ReaderGone() const { return readerGone; }
    // Bytes in the output so far.
    std::int64_t Sent() const { return sent; }

    // Whether the WAV is RF64 (as last laid out: after Finish, for good).
    bool Rf64() const { return rf64; }

private:
    sf_count_t Seek(sf_count_t offset, int whence);

    sf_count_t Write(const char* bytes, sf_count_t count);

    // Sends the header as the samples start (or, without samples, at the end).
    bool Start();

    // Writes at `at` (the output's own offset); a pipe takes only what follows what it has.
    bool Send(const char* bytes, std::size_t count, std::int64_t at);

    // Moves `count` bytes at `from` to `to` within the file, in large blocks, from the end that
    // leaves the rest unread before it is overwritten.
    bool Move(std::int64_t from, std::int64_t count, std::int64_t to);

    bool Fail(const std::string& why);

    // A header field of `size` bytes: little-endian in RIFF, big-endian in RIFX.
    static std::uint32_t Field(const std::string& bytes, std::size_t at, std::size_t size = 4);

    static void SetField(std::string& bytes, std::size_t at, std::uint32_t value);

    // Where the samples start once the header holds the data chunk's ID and size; else -1.
    static std::int64_t DataStart(const std::string& bytes);

    // The header as it is to be written: cbSize for float samples; into a pipe, the sizes of the
    // announced length, else of an unknown one.
    std::string Patched(std::string bytes) const;

    // An AU header written into a pipe, with the announced length as its data size.
    std::string PatchedAu(const char* bytes, std::size_t count) const;

    // The frame count and sound data size of an AIFF file, set to `frames`.
    bool SetAiffCounts(std::int64_t frames);

    // A patched plain header made RF64, for a file of `fileBytes` holding `frames` frames.
    static std::string AsRf64(std::string bytes, std::int64_t fileBytes, std::int64_t frames);

    int descriptor;
    bool seekable;
    Options options;
    // libsndfile's view: where it writes and how long it believes the file is.
    sf_count_t position = 0;
    sf_count_t length = 0;
    // WAV: the header as libsndfile wrote it, where its samples start in that layout, and how far
    // ours moves them.
    std::string header;
    std::int64_t dataStart = -1;
    int shift = 0;
    bool rf64 = false;
    bool started = false;
    bool samplesEnded = false;
    std::int64_t sent = 0;  // bytes in the output so far
    bool failed = false;
    bool readerGone = false;
    std::string reason;
};
