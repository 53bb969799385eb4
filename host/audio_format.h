#pragma once

// What an audio file holds, as libsndfile's format codes, and the names users know them by.

#include <string>

struct AudioFormat {
    int format = 0;  // libsndfile's major format | subtype | endianness
    int rate = 0;
    int channels = 0;
};

// The rates the host accepts.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;

// "WAV 16-bit", "FLAC 24-bit", "AIFF 32-bit float", for messages.
std::string DescribeFormat(const AudioFormat& format);
// "WAV", "AIFF", "FLAC": a container's name, for messages.
std::string FileFormatName(int major);
// "16-bit", "32-bit float", else libsndfile's name of the codec ("IMA ADPCM").
std::string SampleFormatName(int subtype);

// The bytes of one sample of the sample formats that store each sample in a fixed size (PCM, float,
// A-law, mu-law); 0 for the others (codecs).
int BytesPerSample(int subtype);
// The same for a whole frame of `format`'s channels.
int BytesPerFrame(const AudioFormat& format);

// WAV, WAVE_FORMAT_EXTENSIBLE WAV and RF64: the containers of RIFF's chunk layout.
bool IsWaveFamily(int major);
