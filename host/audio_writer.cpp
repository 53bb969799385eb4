#include "host/audio_writer.h"

#include "host/host_error.h"
#include "host/output_format.h"
#include "host/output_length.h"
#include "host/output_stream.h"
#include "host/word_length.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// Frames moved through libsndfile per call; the interleaving buffers hold this many.
constexpr int kChunkFrames = 4096;
// 0.001 dB below full scale: 10^(-0.001 / 20).
constexpr double kFullScaleEdge = 0.9998848773724686;

}  // namespace

void OutputCount::Add(const float* values, int n)
{
    for (int i = 0; i < n; ++i) {
        const double magnitude = std::fabs(static_cast<double>(values[i]));
        peak = std::max(peak, magnitude);
        if (magnitude > 1.0)
            ++overFullScale;
        else if (magnitude >= kFullScaleEdge)
            ++atFullScale;
    }
    samples += n;
}

AudioFileWriter::AudioFileWriter(int descriptor, const AudioFormat& outputFormat, const std::string& fileName,
                                 const WriteOptions& options)
    : name(fileName), format(outputFormat)
{
    SF_INFO info{};
    info.format = format.format;
    info.samplerate = format.rate;
    info.channels = format.channels;
    const int major = format.format & SF_FORMAT_TYPEMASK;
    const bool seekable = lseek(descriptor, 0, SEEK_CUR) >= 0;
    if (!seekable && !StreamsIntoPipe(major))
        throw Failure(RefusedByPipe(name, FileFormatName(major)));
    OutputStream::Options streamOptions;
    streamOptions.wave = IsWaveFamily(major);
    streamOptions.channelMask = options.channelMask;
    streamOptions.limitText = LengthLimitText(major, options.largestFile);
    // A pipe's stream announces no length, so it has none to wrap.
    if (seekable && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX)) {
        streamOptions.rf64Past = options.largestFile;
        streamOptions.rf64FromStart = options.startsAsRf64;
    } else if (seekable && EndsAt4GiB(major)) {
        streamOptions.largest = options.largestFile;
    }
    stream = std::make_unique<OutputStream>(descriptor, seekable, std::move(streamOptions));
    file = sf_open_virtual(&OutputStream::Calls(), SFM_WRITE, &info, stream.get());
    if (!file)
        throw Failure("cannot write " + name + ": " +
                      (!stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(nullptr))));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A pipe cannot take the peaks, known only at the end.
    if (!seekable)
        sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (const int bits = IntegerBits(format.format & SF_FORMAT_SUBMASK); bits != 0) {
        quantizer = std::make_unique<WordQuantizer>(bits, options.dither);
        words.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(format.channels));
    }
    interleaved.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(format.channels));
}

AudioFileWriter::~AudioFileWriter()
{
    if (file)
        sf_close(file);
}

bool AudioFileWriter::IsFloat() const
{
    const int subtype = format.format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

void AudioFileWriter::SetTexts(const std::vector<std::pair<int, std::string>>& texts)
{
    // A format without the field refuses it, and the text is left out.
    for (const auto& [type, text] : texts)
        sf_set_string(file, type, text.c_str());
}

bool AudioFileWriter::SetBroadcast(const BroadcastExtension& extension)
{
    return WriteBroadcastExtension(file, extension);
}

double AudioFileWriter::Peak() const { return quantizer ? quantizer->Peak() : count.peak; }

bool AudioFileWriter::WroteRf64() const { return stream->Rf64(); }

void AudioFileWriter::Write(const float* const* channels, int frames)
{
    const auto channelCount = static_cast<std::size_t>(format.channels);
    for (std::size_t c = 0; c < channelCount; ++c)
        count.Add(channels[c], frames);
    for (int done = 0; done < frames;) {
        const int chunk = std::min(kChunkFrames, frames - done);
        for (std::size_t c = 0; c < channelCount; ++c) {
            const float* in = channels[c] + done;
            for (int i = 0; i < chunk; ++i)
                interleaved[static_cast<std::size_t>(i) * channelCount + c] = in[i];
        }
        // Integer words are ours to round: libsndfile's own conversion truncates.
        sf_count_t written = 0;
        if (quantizer) {
            quantizer->Convert(interleaved.data(), words.data(), chunk * static_cast<int>(channelCount));
            written = sf_writef_int(file, words.data(), chunk);
        } else {
            written = sf_writef_float(file, interleaved.data(), chunk);
        }
        // libsndfile and libFLAC may buffer past a failed write: the stream knows first.
        if (written != chunk || !stream->Failure().empty())
            throw Failure("cannot write " + name + ": " +
                          (!stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(file))));
        done += chunk;
    }
}

void AudioFileWriter::Close()
{
    SNDFILE* closing = file;
    file = nullptr;
    const std::int64_t frames = count.samples / format.channels;
    if (closing && (sf_close(closing) != 0 || !stream->Finish(frames)))
        throw Failure("cannot complete " + name + ": " +
                      (!stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(nullptr))));
}
