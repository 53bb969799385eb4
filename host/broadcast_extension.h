#pragma once

// A WAV's broadcast extension (its 'bext' chunk): what the recording is, who made it and when, and
// where its first sample belongs on a timeline. Read from WAV and RF64 inputs and written into WAV
// and RF64 outputs, whose headers alone hold it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

typedef struct sf_private_tag SNDFILE;

struct BroadcastExtension {
    std::string description;          // at most 256 bytes
    std::string originator;           // 32
    std::string originatorReference;  // 32
    std::string originationDate;      // 10: yyyy-mm-dd
    std::string originationTime;      // 8: hh:mm:ss
    // The first sample's place: samples since midnight at the file's rate.
    std::uint64_t timeReference = 0;
    int version = 0;
    std::array<unsigned char, 64> umid{};
    // From version 2, in hundredths: loudness, loudness range, maximum true peak, maximum
    // momentary and short-term loudness.
    std::array<std::int16_t, 5> loudness{};
    // One line per step the audio went through, each ending in CR LF.
    std::string codingHistory;
};

// The file's broadcast extension, none when it has none.
std::optional<BroadcastExtension> ReadBroadcastExtension(SNDFILE* file);

// Before the first samples: whether the file's format holds the extension (WAV, RF64), which it
// then carries. libsndfile writes version 2, its coding history in CR LF lines and, as each step
// should, a line of its own for the coding it writes.
bool WriteBroadcastExtension(SNDFILE* file, const BroadcastExtension& extension);
