/*
 * Checks a render's size against its container's 32-bit limit before any byte is written.
 * ExactFrames says whether the frame count is known. FitLength turns that count, through
 * RenderBytes, into a byte count: the sample bytes plus the container's bare header. With it,
 * FitLength either marks a WAV to start as RF64 or refuses another 32-bit container.
 */
#include "host/output_length.h"

#include "host/audio_format.h"
#include "host/host_error.h"

#include <sndfile.h>

namespace {

// The header of a file without text or other extras.
int SmallestHeader(int major)
{
    // The fixed header sizes that RenderBytes adds; any other container counts 0, so its estimate
    // is the samples alone.
    switch (major) {
    case SF_FORMAT_WAV: return 44;
    case SF_FORMAT_WAVEX: return 80;
    case SF_FORMAT_AIFF: return 54;
    case SF_FORMAT_AU: return 24;
    default: return 0;
    }
}

std::string LimitText(std::int64_t largest)
{
    return largest == kLargest32BitFile ? "4 GiB" : std::to_string(largest) + " bytes";
}

}  // namespace

bool EndsAt4GiB(int major)
{
    static const int kAnyLength[] = {SF_FORMAT_W64, SF_FORMAT_RF64, SF_FORMAT_CAF, SF_FORMAT_FLAC,
                                     SF_FORMAT_OGG, SF_FORMAT_MPEG, SF_FORMAT_RAW};
    for (const int any : kAnyLength)
        if (major == any)
            return false;
    return true;
}

std::int64_t RenderBytes(const AudioFormat& format, std::int64_t frames)
{
    const int bytes = BytesPerSample(format.format & SF_FORMAT_SUBMASK);
    if (bytes == 0)
        return -1;
    // For example, 1,000,000 stereo frames of 16-bit WAV give 1,000,000 × 2 × 2 + 44 = 4,000,044
    // bytes.
    return frames * format.channels * bytes + SmallestHeader(format.format & SF_FORMAT_TYPEMASK);
}

std::string LengthLimitText(int major, std::int64_t largest)
{
    return FileFormatName(major) + " holds at most " + LimitText(largest) +
           "; .w64, .wav (as RF64), .caf and .flac hold more";
}

std::int64_t ExactFrames(const AudioFormat& input, std::optional<std::int64_t> announced, bool inputIsFile)
{
    const int major = input.format & SF_FORMAT_TYPEMASK;
    if (!inputIsFile || !announced || BytesPerSample(input.format & SF_FORMAT_SUBMASK) == 0 ||
        major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG)
        return kUnknownFrames;
    return *announced;
}

void FitLength(OutputChoice& choice, std::int64_t frames, const std::string& outputPath, std::int64_t largest,
               bool intoStream)
{
    const int major = choice.format.format & SF_FORMAT_TYPEMASK;
    if (!EndsAt4GiB(major) || intoStream)
        return;
    // A -1, from an unknown count or a codec, is never above `largest`, so such renders are
    // neither made RF64 nor refused below.
    const std::int64_t bytes = frames == kUnknownFrames ? -1 : RenderBytes(choice.format, frames);
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) {
        // Else the writer makes it RF64 at the end, should it pass the limit after all.
        if (bytes > largest) {
            // RF64 is little-endian only.
            choice.format.format &= ~SF_FORMAT_ENDMASK;
            choice.startsAsRf64 = true;
            choice.lengthNote = outputPath + ": " + std::to_string(bytes) + " bytes pass the " + LimitText(largest) +
                                " a WAV holds; written as RF64";
        }
        return;
    }
    // Other 32-bit containers have no larger form, so a known overflow is bad usage before any
    // sample is written.
    if (bytes > largest)
        throw UsageError(outputPath + ": the render takes " + std::to_string(bytes) + " bytes (" +
                         std::to_string(frames) + " frames of " + std::to_string(choice.format.channels) +
                         (choice.format.channels == 1 ? " channel, " : " channels, ") + DescribeFormat(choice.format) +
                         "); " + LengthLimitText(major, largest));
}
