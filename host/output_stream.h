#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

// Where libsndfile writes every output, through its virtual I/O: a failed write keeps its cause
// (libsndfile and libFLAC report a full disk as an error of their own). libsndfile writes a WAV's
// header first and again, with the sizes, when it closes; a pipe cannot take the second, so it gets
// the first with the streaming sizes (0x7FFFF000) instead. libFLAC's closing rewrite of its stream
// information is dropped the same way: the stream then announces no length, as a stream may.
// libsndfile describes float samples in a WAV with a fmt chunk of 16 bytes where readers expect
// the 18 of a format other than PCM (with cbSize 0): the header gets the 2 bytes, and everything
// after it moves by 2. A WAVE_FORMAT_EXTENSIBLE header gets the channel mask asked for (libsndfile
// writes its default for the channel count). A file that would grow past `largest` bytes (0: no
// limit) fails with `limitText` instead.
class OutputStream {
public:
    OutputStream(int outputDescriptor, bool isSeekable, bool isWave, std::uint32_t mask = 0,
                 std::int64_t largestFile = 0, std::string limitMessage = {})
        : descriptor(outputDescriptor), seekable(isSeekable), wave(isWave), channelMask(mask),
          largest(largestFile), limitText(std::move(limitMessage))
    {
    }

    static SF_VIRTUAL_IO& Calls();

    // After sf_close: a WAV without samples gets its header now; a file, the header with its sizes.
    bool Finish();

    // The reason of a failed write, when there was one.
    const std::string& Failure() const { return reason; }

    // The first four bytes of the header as last written ("RIFF", "RF64", ...).
    std::string HeaderId() const { return header.substr(0, 4); }

private:
    sf_count_t Seek(sf_count_t offset, int whence);

    sf_count_t Write(const char* bytes, sf_count_t count);

    // Sends the header as the samples start (or, without samples, at the end).
    bool Start();

    // Writes at `at` (the output's own offset); a pipe takes only what follows what it has.
    bool Send(const char* bytes, std::size_t count, std::int64_t at);

    bool Fail(const std::string& why);

    // A header field of `size` bytes: little-endian in RIFF, big-endian in RIFX.
    static std::uint32_t Field(const std::string& bytes, std::size_t at, std::size_t size = 4);

    static void SetField(std::string& bytes, std::size_t at, std::uint32_t value);

    // Where the samples start once the header holds the data chunk's ID and size; else -1.
    static std::int64_t DataStart(const std::string& bytes);

    // The header as it is to be written: cbSize for float samples; into a pipe, the streaming sizes.
    std::string Patched(std::string bytes) const;

    int descriptor;
    bool seekable;
    bool wave;
    std::uint32_t channelMask;
    std::int64_t largest;
    std::string limitText;
    // libsndfile's view: where it writes and how long it believes the file is.
    sf_count_t position = 0;
    sf_count_t length = 0;
    // WAV: the header as libsndfile wrote it, where its samples start in that layout, and how far
    // ours moves them.
    std::string header;
    std::int64_t dataStart = -1;
    int shift = 0;
    bool started = false;
    bool headerRewritten = false;
    std::int64_t sent = 0;  // bytes in the output so far
    bool failed = false;
    std::string reason;
};
