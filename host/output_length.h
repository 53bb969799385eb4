#pragma once

// How long a render a file format holds. WAV, AIFF, AU and the other containers whose headers count
// bytes in 32 bits end at 4 GiB; past it their size fields wrap and the file reads back short. A
// WAV that would pass it is written as RF64 instead (a WAV whose sizes live in a 64-bit chunk); a
// format that has no such form refuses the render before it starts when its length is known, and
// stops it with an error at the limit when it is not (from a pipe).

#include "host/output_format.h"

#include <cstdint>
#include <optional>
#include <string>

// The largest file whose sizes fit the 32-bit fields of a RIFF or IFF header.
constexpr std::int64_t kLargest32BitFile = 0xFFFFFFFF;

// Whether the container's header counts its bytes in 32 bits (WAV, AIFF, AU, ...). W64, RF64, CAF,
// FLAC, Ogg, MP3 and raw files hold any length.
bool EndsAt4GiB(int major);

// A render of `frames` frames in `format`: its samples and the smallest header of the container;
// -1 when the sample format has no fixed size (a codec).
std::int64_t RenderBytes(const AudioFormat& format, std::int64_t frames);

// The length of a render whose input comes from a pipe.
constexpr std::int64_t kUnknownFrames = -1;

// The frames of a render where they are known exactly before it starts: an input that is a file
// and whose header states its frames (`announced`, as the reader gives them) of samples of a fixed
// size, in a container whose count is exact (not FLAC, Ogg or MP3, whose counts can be estimates
// or cut short); else kUnknownFrames.
std::int64_t ExactFrames(const AudioFormat& input, std::optional<std::int64_t> announced, bool inputIsFile);

// Fits the output chosen by OutputFormat to a render of `frames` frames in files of at most
// `largest` bytes where the container counts in 32 bits:
// - a WAV that passes it is RF64 from the start (startsAsRf64), with a note (lengthNote); one near
//   the limit, or of unknown length, is made RF64 by the writer if it passes it after all;
// - another such container is refused (bad usage), naming the formats that hold the render;
// - a stream (`intoStream`: a pipe) takes the stream as it is (its readers read to the end).
void FitLength(OutputChoice& choice, std::int64_t frames, const std::string& outputPath,
               std::int64_t largest = kLargest32BitFile, bool intoStream = false);

// "AIFF holds at most 4 GiB; .w64, .wav (as RF64), .caf and .flac hold more", for messages.
std::string LengthLimitText(int major, std::int64_t largest);
