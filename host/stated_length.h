#pragma once

// What a container states about the length of its sound, and whether the input holds it, read from
// the input's bytes for the formats whose cut libsndfile does not report: it cuts an RF64's
// (BW64's) and a Wave64's length down to the data a file holds without a word, refuses a CAF whose
// data chunk reaches past the end (or states no size, -1), and cannot know an Ogg stream's, which no
// header counts: a whole stream ends with a page marked as its end. A FLAC's header counts its
// frames (libsndfile gives the count), and where a FLAC stops short libsndfile's log tells whether
// its decoder met the input's end or damage before it. WAV, AIFF and AU are judged by sound_layout
// and libsndfile's log; an MP3's length is an estimate.

#include "host/sound_layout.h"

#include <cstdint>
#include <optional>
#include <string>

struct StatedLength {
    enum class Container { kNone, kRf64, kWave64, kCaf, kOgg };
    Container container = Container::kNone;
    std::int64_t inputBytes = 0;  // the whole input's
    // RF64, Wave64, CAF: the first byte of the samples and the bytes of samples the header states;
    // none where it states no length (a CAF's -1, a Wave64 size that no file has).
    std::int64_t start = -1;
    std::optional<std::int64_t> size;
    // CAF, Wave64: where the data chunk's 64-bit size lies (a CAF's big-endian, counting 4 bytes
    // before the samples; a Wave64's little-endian, counting its 24-byte chunk header).
    std::int64_t sizeField = -1;
    // Ogg: the last whole page marks the end of its stream, and no page begins after it.
    bool oggEnded = false;

    bool Found() const { return container != Container::kNone; }
    // RF64, Wave64, CAF: the header states no length of its samples, which then run to the end.
    bool AnnouncesNoLength() const { return Found() && container != Container::kOgg && !size; }
    // The bytes of samples the header states beyond the input's end; 0 where the input holds them
    // (less the padding a writer may count and leave out: a byte, Wave64's alignment to 8) or the
    // header states no length.
    std::int64_t MissingBytes() const;
    // An Ogg stream without the page that ends it: cut short.
    bool LacksItsEnd() const { return container == Container::kOgg && !oggEnded; }
    // CAF: the data chunk size to show libsndfile in place of the one written, where it refuses
    // that one (beyond the end, or -1): the chunk as far as the input holds it.
    std::optional<std::int64_t> CafSizeLibsndfileTakes() const;
    // RF64, Wave64, CAF whose header states the size of its samples: where they lie and end, and the
    // chunks that may follow them, for the judge of what follows (see WhatFollows); not Found()
    // otherwise.
    SoundLayout Layout() const;
};

// The statement of an input of `inputBytes` bytes, from its bytes; not Found() for other formats or
// where the header cannot be followed.
StatedLength ReadStatedLength(const HeaderBytes& bytes, std::int64_t inputBytes);

// Where the samples lie of a CAF that libsndfile (and sox through it) writes into a pipe, or a
// Wave64 that sox writes into one: its header states none, a copy of the header follows (a Wave64's
// with a data size of its chunk header alone), then the samples, and last the header once more (a
// CAF's with their size, which its writer could not go back to write). The first byte after the
// copy, and the bytes up to the last header (none where the input does not end with it); none where
// `stated` is no CAF or Wave64 that states no samples followed by a copy of its header.
struct SamplesAmidHeaders {
    std::int64_t start = 0;
    std::optional<std::int64_t> size;
};
std::optional<SamplesAmidHeaders> SamplesAmidHeaderCopies(const HeaderBytes& bytes, const StatedLength& stated);

// Bytes from the end of an input that ReadStatedLength reads to find an Ogg stream's last whole page:
// it starts within two of the longest pages of the end (the one after it may be cut).
constexpr std::int64_t kOggTailBytes = 2 * (27 + 255 + 255 * 255);

// Where a FLAC's frames ended when libsndfile's decoder failed, from libsndfile's log: kNone where
// the log records no failure of the decoder (another error); kAtTheEnd where it then met the input's
// end (a frame cut short); kBeforeTheEnd where it gave up before it (damage).
enum class FlacStop { kNone, kAtTheEnd, kBeforeTheEnd };
FlacStop FlacDecoderStop(const std::string& log);
