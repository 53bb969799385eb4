#pragma once

// The output's file and sample format, from the output's name, the input's format and what was
// asked for.

#include "host/audio_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OutputChoice {
    AudioFormat format;
    std::string note;  // when the sample format differs from the input's without being asked for
    std::string lengthNote;  // when a WAV is written as RF64 (see FitLength)
    bool startsAsRf64 = false;  // a WAV known to pass 4 GiB
};

// The output's file format: the container that the output's extension names among those that
// libsndfile writes ("wav", "flac", "aif", "ogg", ...), else (no extension, or the input's own) the
// input's; an extension that names none is refused (bad usage), listing those that do. ".wav" is
// WAV: an RF64 input's container comes out as WAV (made RF64 again past 4 GiB). ".aifc" is AIFC,
// in the sample formats that libsndfile writes there as other readers read them: 16-bit (as
// little-endian 'sowt'), 32-bit and 64-bit float. The
// sample format: bits 8, 16, 24 or 32, or float when asked for; else the input's where the
// container holds it, or the nearest it holds (a note says which). A codec input (A-law, mu-law,
// ADPCM, GSM, MP3, ...) comes out as the PCM its samples decode to, unless the container holds
// only codecs (".ogg", ".opus", ".mp3" name theirs). Bad usage when the container cannot hold what
// was asked for, naming the formats as users know them, and when the output is a stream
// (`intoStream`: a pipe) that cannot take the format. `formatName`, where given, stands for the
// output's extension ("wav", "flac": --format).
OutputChoice OutputFormat(const AudioFormat& input, const std::string& inputPath, int channels, int bits,
                          bool asFloat, const std::string& outputPath, const std::string& formatName = {},
                          bool intoStream = false);

// Refuses (bad usage, "WHAT: orma writes no .X files; it writes .aif, ...") an extension that
// names no file format orma writes.
void CheckWrittenExtension(const std::string& extension, const std::string& what);

// Whether libsndfile can write `format` with `channels` channels at `rate` Hz.
bool Writable(int format, int rate, int channels);

// The file formats written into a pipe: WAV and FLAC through OutputStream, the others by libsndfile,
// whose headers need nothing that comes last.
bool StreamsIntoPipe(int major);
// Why a pipe refuses `container`, naming the formats it takes.
std::string RefusedByPipe(const std::string& name, const std::string& container);

// A WAV header's dwChannelMask for a channel map (libsndfile's SF_CHANNEL_MAP_ values); 0 when the
// map names a speaker that the mask has no bit for, or names one twice or out of the mask's order.
std::uint32_t WaveChannelMask(const std::vector<int>& map);

// The speakers that a WAVE_FORMAT_EXTENSIBLE output states (its dwChannelMask): with the input's
// channel count, what the input states, a WAV's mask as it stands (`statedMask`: 0 and masks whose
// bits do not match the count included) or another format's channel map as a mask, else 0 (no
// layout: discrete channels); none (libsndfile's mask for the count) where the count changes and
// the input states speakers, which then no longer apply.
std::optional<std::uint32_t> OutputChannelMask(std::optional<std::uint32_t> statedMask, const std::vector<int>& map,
                                               int inputChannels, int outputChannels);
