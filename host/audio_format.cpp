/*
 * Turns libsndfile's format codes into the names messages show and into byte sizes of samples.
 * DescribeFormat joins FileFormatName of the major part with SampleFormatName of the subtype; both
 * ask libsndfile for a name and fall back to a numbered one. BytesPerFrame multiplies
 * BytesPerSample by the channels, so a codec gives 0 there too.
 */
#include "host/audio_format.h"

#include <sndfile.h>

namespace {

// libsndfile's name of a format code, or empty.
std::string LibraryName(int code)
{
    SF_FORMAT_INFO info{};
    info.format = code;
    // A nonzero result or a null name means libsndfile names no such code, and the caller picks
    // its own text.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        return {};
    return info.name;
}

}  // namespace

std::string DescribeFormat(const AudioFormat& format)
{
    return FileFormatName(format.format & SF_FORMAT_TYPEMASK) + " " + SampleFormatName(format.format & SF_FORMAT_SUBMASK);
}

// libsndfile's name without its explanation in brackets.
std::string FileFormatName(int major)
{
    std::string name = LibraryName(major);
    // An unnamed container is numbered by its bits above the subtype's 16.
    if (name.empty())
        return "format " + std::to_string(major >> 16);
    // Without " (" find gives npos, and substr keeps the whole name.
    return name.substr(0, name.find(" ("));
}

std::string SampleFormatName(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit";
    case SF_FORMAT_PCM_16: return "16-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: break;
    }
    const std::string name = LibraryName(subtype);
    return name.empty() ? "sample format " + std::to_string(subtype) : name;
}

int BytesPerSample(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    // Codecs have no fixed sample size, so callers take 0 as "not countable in bytes".
    default: return 0;
    }
}

int BytesPerFrame(const AudioFormat& format) { return BytesPerSample(format.format & SF_FORMAT_SUBMASK) * format.channels; }

bool IsWaveFamily(int major) { return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64; }
