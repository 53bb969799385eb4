/*
 * Writes rendered planar float samples into a libsndfile file that writes through an OutputStream
 * wrapping the caller's descriptor. The constructor tests whether the descriptor can seek, refuses
 * formats that cannot go into a pipe, configures the stream's announced size, RF64 or 32-bit
 * limits and channel mask, and sets up a quantizer for integer subtypes. Write counts the samples,
 * interleaves blocks of up to kChunkFrames frames and passes them to libsndfile as rounded integer
 * words or as floats, checking the stream after each call. Close checks the announced count, pads
 * PAF's 24-bit blocks, then closes libsndfile before finishing the stream.
 */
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
// The frames of one of PAF's blocks of 24-bit samples.
constexpr int kPaf24BlockFrames = 10;

}  // namespace

// Each value is sorted by magnitude: above 1.0 counts as over full scale, from kFullScaleEdge up
// to 1.0 as at it. For example, 0.99995 is at full scale and 1.00001 is over it. Write calls this
// once per channel, so samples grows by frames times channels.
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
    // A pipe's lseek fails, so it counts as unseekable; options.stream forces streaming even where
    // lseek succeeds.
    const bool seekable = !options.stream && lseek(descriptor, 0, SEEK_CUR) >= 0;
    if (!seekable && !StreamsIntoPipe(major))
        throw Failure(RefusedByPipe(name, FileFormatName(major)));
    OutputStream::Options streamOptions;
    streamOptions.wave = IsWaveFamily(major);
    streamOptions.au = major == SF_FORMAT_AU;
    streamOptions.aiff = major == SF_FORMAT_AIFF;
    // Only a stream takes an announced length; a seekable file gets its true sizes at close, so
    // announcedFrames stays -1 there and Write and Close skip their checks.
    if (!seekable && options.announcedFrames >= 0) {
        announcedFrames = options.announcedFrames;
        streamOptions.announcedBytes = announcedFrames * BytesPerFrame(format);
    }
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
    // libsndfile writes through OutputStream's callbacks with the stream as user data, so the
    // stream must outlive file; the destructor's sf_close runs before the member unique_ptr is
    // destroyed.
    file = sf_open_virtual(&OutputStream::Calls(), SFM_WRITE, &info, stream.get());
    if (!file)
        throw Failure("cannot write " + name + ": " +
                      (!stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(nullptr))));
    // Float-to-integer conversion inside libsndfile then clips at full scale instead of wrapping.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A pipe cannot take the peaks, known only at the end.
    if (!seekable)
        sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // A nonzero word width selects the quantizer path in Write, which needs the words buffer at
    // the same size as interleaved.
    if (const int bits = IntegerBits(format.format & SF_FORMAT_SUBMASK); bits != 0) {
        quantizer = std::make_unique<WordQuantizer>(bits, options.dither);
        words.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(format.channels));
    }
    // Write never passes more than kChunkFrames frames per call, so this size is enough.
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

// With a quantizer, the peak is the one it tracked after rounding; float formats report the raw
// peak from count.
double AudioFileWriter::Peak() const { return quantizer ? quantizer->Peak() : count.peak; }

bool AudioFileWriter::WroteRf64() const { return stream->Rf64(); }

void AudioFileWriter::Write(const float* const* channels, int frames)
{
    const auto channelCount = static_cast<std::size_t>(format.channels);
    // The header sent said how many: it must not lie.
    if (announcedFrames >= 0 && framesWritten + frames > announcedFrames)
        throw Failure("cannot write " + name + ": the render gives more frames than the " +
                      std::to_string(announcedFrames) + " its header announced");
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
            // Convert takes a sample count (chunk times channels), whereas sf_writef_int takes
            // frames.
            quantizer->Convert(interleaved.data(), words.data(), chunk * static_cast<int>(channelCount));
            written = sf_writef_int(file, words.data(), chunk);
        } else {
            written = sf_writef_float(file, interleaved.data(), chunk);
        }
        // libsndfile and libFLAC may buffer past a failed write: the stream knows first.
        if (written != chunk || !stream->Failure().empty())
            throw Failure("cannot write " + name + ": " + WhyFailed(file));
        done += chunk;
        framesWritten += chunk;
    }
}

std::string AudioFileWriter::WhyFailed(SNDFILE* failing) const
{
    // When the reader went away, the frames written so far are appended, so the message says how
    // far writing got.
    if (stream->ReaderGone())
        return stream->Failure() + " (" + std::to_string(framesWritten) + " frames)";
    return !stream->Failure().empty() ? stream->Failure() : std::string(sf_strerror(failing));
}

bool AudioFileWriter::HasEmptyForm(int format)
{
    return (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && (format & SF_FORMAT_SUBMASK) != SF_FORMAT_OPUS;
}

void AudioFileWriter::Close()
{
    if (!file)
        return;
    // This runs first, so a render of the wrong length fails before any padding or header is
    // written.
    if (announcedFrames >= 0 && framesWritten != announcedFrames)
        throw Failure("cannot complete " + name + ": the render gave " + std::to_string(framesWritten) +
                      " frames where its header announced " + std::to_string(announcedFrames));
    const int major = format.format & SF_FORMAT_TYPEMASK;
    const int subtype = format.format & SF_FORMAT_SUBMASK;
    // Worked case: with 23 frames written, 23 % 10 = 3 and padded = 7 frames of zeros, giving 30.
    // framesWritten stays 23, and padded is added back for Finish.
    if (major == SF_FORMAT_PAF && subtype == SF_FORMAT_PCM_24 && framesWritten % kPaf24BlockFrames != 0) {
        padded = kPaf24BlockFrames - framesWritten % kPaf24BlockFrames;
        const std::vector<int> silence(static_cast<std::size_t>(padded * format.channels), 0);
        if (sf_writef_int(file, silence.data(), padded) != padded || !stream->Failure().empty())
            throw Failure("cannot write " + name + ": " + WhyFailed(file));
    }
    // libFLAC starts its stream with the first samples: without any, the header is written now.
    if (major == SF_FORMAT_FLAC && framesWritten == 0)
        sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    stream->EndSamples();
    // file is cleared before sf_close, so the destructor never closes it a second time, even when
    // this throws.
    SNDFILE* closing = file;
    file = nullptr;
    // Finish receives every frame in the file, padding included; sf_close must come first, since
    // libsndfile writes its last bytes through the stream.
    if (sf_close(closing) != 0 || !stream->Finish(framesWritten + padded))
        throw Failure("cannot complete " + name + ": " + WhyFailed(nullptr));
}
