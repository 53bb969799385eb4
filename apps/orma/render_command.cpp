/*
 * Runs the render command: it parses the options into one RenderJob, checks every output path and
 * the plug-in's settings before any file is touched, then renders each input through one or more
 * plug-in instances into a SafeOutput. RenderCommand calls RenderAll, which fills `unwritten` with
 * the outputs as soon as they are known, so that on any HostError RenderCommand can release a
 * reader waiting on a named-pipe output. RenderOne plans the effect type and instance count, opens
 * the outputs and writer, resets the instances and runs the offline or real-time render. It then
 * closes the writer, flushes the MeterLog, commits the outputs and reports notes and warnings.
 * MeterLog buffers one CSV row per tick through RenderOptions::onTick.
 */
#include "apps/orma/command_line.h"
#include "apps/orma/commands.h"
#include "apps/orma/plugin_setup.h"

#include "host/audio_reader.h"
#include "host/audio_writer.h"
#include "host/four_char.h"
#include "host/host_error.h"
#include "host/module_loader.h"
#include "host/output_format.h"
#include "host/output_length.h"
#include "host/render.h"
#include "host/safe_output.h"
#include "host/word_length.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <span>

namespace {

// Printed by PrintedHelp in RenderCommand; the option names it lists must match kOptions and the
// usage messages in RenderAll.
constexpr const char* kHelp = R"(usage: orma render PLUGIN IN... -o OUT [options]

Processes audio files through a plug-in. Offline by default (the AudioSuite form); --realtime uses
the real-time form: an audio thread renders blocks while a user-interface thread runs idle at 60
ticks per second of audio. Either form starts with the reset a host requests when playback starts. The effect type follows the input's channel count unless --type names
one (a mono input into 'MSRT' gives stereo output; a real-time type implies --realtime). A file
with more channels than the type takes, or than any type of the form takes where the plug-in has a
mono type (1 in, 1 out), runs through that mono type once per channel, as studio hosts run a mono
plug-in on a stereo track: one instance per channel with the same settings (a note says so).

By default the output lines up with the input: the plug-in's latency is removed from the start and
the tail is flushed, so the output has the input's length. The output keeps the input's rate. Its
file format is the one its extension names (.wav, .aif, .aifc, .flac, .ogg for Vorbis, .opus for
Opus at 8, 12, 16, 24 or 48 kHz, .w64, .caf, ...), or --format names as an extension would;
without either, or with the input's own, the input's (standard output: WAV); any other name is
refused. Its sample format is --bits or --float, else the input's where the file format holds it,
else the nearest it holds (with a note); a coded input (A-law, ADPCM, GSM, MP3, ...) comes out as
PCM. The input's text metadata (title, artist, comment, software, ...), a WAV's channel mask as it
stands and a Broadcast WAV's extension (description, origination, time reference, coding history)
go with it where the format holds them.

A WAV past 4 GiB is written as RF64, the same file whether its length is known before the render
or only at its end (from a pipe); AIFF, AU and other formats that end at 4 GiB refuse a longer
render, or stop at the limit when the input comes from a pipe. An input without samples gives a
valid file without samples; MP3 and Opus have none, and the render fails. PAF's 24-bit blocks of
10 frames end in silence (a note says how many frames). Integer samples are rounded to the nearest
step, with TPDF dither of +-1 step (from a fixed seed) where the output's words are shorter than
the input's.

An existing output is never replaced without --force, and never when it is the input; a failed
render leaves no partial file. An output that is a symbolic link is written through it: the file it
leads to is replaced and the link stays. An existing device or named pipe (-o /dev/null to time a
render) is written in place, without --force, and never replaced. The unfinished output is a hidden
.NAME.orma-PID.XXXXXX.tmp beside it; those of processes that no longer run (kill -9) are removed by
the next render into that folder, with a note.

-o - (or /dev/stdout) writes standard output, one input only, and nothing else reaches it: a pipe
as a named pipe is written; a file it is redirected to (>) in place, the shell's offset left after
the output; a file it appends to (>>) as a stream; a terminal, or the input, is refused. A failed
or stopped render leaves such a file as long as it was. A pipe takes WAV, FLAC (announcing no
length), AU, OGG or RAW. A WAV or AU there states its length where it is known exactly before the
render (an input file of samples of a fixed size, not FLAC, Ogg or MP3), else the sizes 0xFFFFFFFF
of an unknown length, which ffmpeg reads to the end, sox and libsndfile up to 4 GiB (past it, AU
is read whole by all three, FLAC by ffmpeg and sox); no byte follows the samples. A reader that
closes the pipe early gets an error saying how far the output got (exit 1). A failure before the
first byte opens and closes a named pipe output, so that a reader waiting on it sees the end.

The peak level as written and the samples at full scale (within 0.001 dB of it, where plug-ins
limit their output) and above it are reported at the end as a note. Samples above full scale are
kept by --float and clipped by an integer format, with a warning (the exit code is then 1).

PLUGIN is a plug-in's short name (see orma list) or a module path. Rates 8000..192000 Hz.

options:
  -o, --output PATH    the output file, - for standard output; with several inputs an existing
                       folder, each output taking its input's file name
  --format NAME        the output's file format as an extension names it (wav, flac, au, ...)
  --type CODE          the effect type ('tmNR', 'MSRT', ...)
  --set NAME=VALUE     set a control, repeatable, applied after --preset. NAME: the control's ID,
                       a name as orma info shows it (in any case where that is unique) or its
                       index. VALUE: a number, with or without the control's unit (-6, -6 dB,
                       6500, 6.5 kHz, 6.5k, 5 ms, 40%), within its range as orma info shows it
                       (a number past an end is outside, whatever it would round to; between two
                       values its texts show, the nearest, with a note); or an item's text
                       (loud, on), or for a list the number its item shows (8 for 8 voices),
                       else its item's number from 1
  --clamp              a --set number outside its control's range sets the nearest end (a note
                       says so) instead of being an error
  --preset FILE        restore a preset (see orma preset)
  --realtime           render in real time form
  --block N|random     real-time block size, 1..65536 (default 512); random: sizes from 1 to 1024,
                       drawn from --seed
  --seed N             seed for --block random (default 1)
  --no-align           keep the raw output: latency at the start, no tail
  --meters FILE.csv    the meter values at every tick (1/60 s of audio from the render's start);
                       one input only; a set of columns per instance, NAME (channel N)
  --bits 8|16|24|32    integer samples of that size in the output
  --float              32-bit float samples in the output
  --dither             TPDF dither before integer samples are rounded (the default where the
                       output's words are shorter than the input's; float counts as more than
                       24 bits)
  --no-dither          no dither: every integer sample is the nearest step (from halfway, the
                       even one)
  -f, --force          replace an existing output
  -q, --quiet          print warnings and errors only
  -h, --help           this text

An input cut short is rendered as far as it goes, one whose header announces fewer frames than
follow (other than whole chunks or tags to its end) as far as the header says, with a warning, and
the exit code is 1: WAV, AIFF, AU, RF64, Wave64 and CAF are cut short where they hold less than
their header's size, FLAC where it decodes fewer frames than its header counts or ends within a
frame, Ogg where it lacks the page that ends a stream; a FLAC whose decoder fails before its end is
damaged, and the frames before are rendered with a warning. An MP3's length is an estimate and
draws none, but a Xing header's count is exact. An MP3 is decoded on past damage to its end; a
warning says how many bytes of damaged data were skipped, where, and about how many frames were
lost. A WAV, AIFF or AU written without knowing its length (a sound size of 0x7F000000 or more) is
read to its end, unless whole chunks or tags follow that size to the end, and so is a CAF whose
data size is -1. IN may be - for standard input (as the only input); it and a named pipe are read
whole: WAV, AIFF and AU as they come, other formats through a copy in $TMPDIR (else /tmp) that has
no name, so nothing is left of it. A NaN or infinite sample from the plug-in is written as 0; a
warning counts them, and the exit code is 1.

exit codes: 0 ok, 1 a failure while running or a warning, 2 bad usage; with several inputs the
others render on, each error names its input, a last line counts the inputs not rendered, and the
code is that of the worst. Every output is checked (exists without
--force, is an input) before anything renders. Ctrl-C, SIGTERM or SIGHUP stops, removes the
unfinished output and exits with 128 + the signal (130 for Ctrl-C); one that comes after the output
is renamed into place finds it complete and changes nothing.
)";

// Used both when --block is absent and as the blockFrames value under --block random.
constexpr int kDefaultBlock = 512;
// Inclusive upper bound for --block, passed to ParseInteger with a lower bound of 1.
constexpr int kLargestBlock = 65536;
// 65536 bytes: MeterLog writes its buffered text once it reaches this size, so its memory stays
// near this plus one row.
constexpr std::size_t kCsvFlushSize = 1 << 16;

// Settings shared by every input, built once in RenderAll and passed const to each RenderOne call.
struct RenderJob {
    std::shared_ptr<Module> module;
    const EffectType* type = nullptr;  // chosen by --type, else per input
    bool realtime = false;
    // Preset and --set values; RenderAll validates them once on a test instance before any input
    // is rendered.
    ControlSetup setup;
    RenderOptions options;
    // 0 when --bits is absent, else 8, 16, 24 or 32; RenderAll refuses it together with asFloat.
    int bits = 0;
    bool asFloat = false;
    std::optional<bool> dither;  // --dither or --no-dither, else by the word lengths
    bool force = false;
    // Set only with a single input; RenderAll refuses --meters with several.
    std::optional<std::string> metersPath;
    std::string formatName;  // --format: the output's format as an extension names it
};

// The meters as CSV, written as the render goes so memory stays flat; one set of columns per
// instance, each named after its channel when there are several.
class MeterLog {
public:
    // Assumes at least one instance, and that every instance has the first one's meter list, since
    // every size is taken from front(). The header row is only buffered here and reaches the file
    // at the first Flush. With two instances and a meter "Out", the columns are: seconds, "Out
    // (channel 1)", "Out (channel 1) clip", "Out (channel 2)", "Out (channel 2) clip".
    MeterLog(const std::vector<Instance*>& metered, SafeOutput& csv) : instances(metered), output(csv)
    {
        // values and clips are flat arrays: instance k owns the slice from k*meters up to
        // (k+1)*meters, the same order the header columns follow.
        const std::size_t meters = instances.front()->Meters().size();
        values.resize(meters * instances.size());
        clips.resize(meters * instances.size());
        text = "seconds";
        for (std::size_t k = 0; k < instances.size(); ++k)
            for (const auto& meter : instances[k]->Meters()) {
                const std::string name =
                    instances.size() > 1 ? meter.name + " (channel " + std::to_string(k + 1) + ")" : meter.name;
                text += "," + Quoted(name) + "," + Quoted(name + " clip");
            }
        text += "\n";
    }

    // Called through onTick during the render. It reads every instance's meters into its slice and
    // appends one row: the time in seconds, then a level and a 0/1 clip flag per meter.
    void Record(std::int64_t tick)
    {
        const std::size_t meters = instances.front()->Meters().size();
        for (std::size_t k = 0; k < instances.size(); ++k)
            instances[k]->ReadMeters(std::span(values).subspan(k * meters, meters),
                                     std::span(clips).subspan(k * meters, meters));
        char field[64];
        // Ticks are 1/60 s of audio from the render's start, so tick 90 prints 1.500000.
        std::snprintf(field, sizeof field, "%.6f", static_cast<double>(tick) / 60.0);
        text += field;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // -1 stands for full scale.
            const double level = values[i] == -1 ? 1.0 : static_cast<double>(values[i]) / 2147483648.0;
            std::snprintf(field, sizeof field, ",%.6f,%d", level, clips[i] ? 1 : 0);
            text += field;
        }
        text += "\n";
        // The rows left below this size stay buffered; RenderOne calls Flush after the render so
        // they are not lost.
        if (text.size() >= kCsvFlushSize)
            Flush();
    }

    // Writes all buffered text to the meters output and empties the buffer, so calling it twice
    // writes nothing twice.
    void Flush()
    {
        output.Write(text.data(), text.size());
        text.clear();
    }

private:
    // CSV quoting: wraps the name in double quotes and doubles any quote inside, so Gain "A"
    // becomes "Gain ""A""".
    static std::string Quoted(const std::string& name)
    {
        std::string quoted = "\"";
        for (char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }

    // Not owned: the pointers point into RenderOne's `owned` vector, which is declared before the
    // log and so outlives it.
    std::vector<Instance*> instances;
    // Refers to RenderOne's metersOutput, declared before the log, so it stays valid for the log's
    // whole life.
    SafeOutput& output;
    std::vector<std::int32_t> values;
    std::vector<char> clips;
    std::string text;
};

// Takes a linear peak where 1 is full scale: 0.5 gives 20*log10(0.5) = -6.02 dBFS. Zero or less
// has no logarithm and gives -inf.
std::string PeakText(double peak)
{
    if (peak <= 0)
        return "-inf dBFS";
    // A peak just below full scale is 0.00 dB to two places, not -0.00.
    const double level = 20 * std::log10(peak);
    char text[32];
    // For example, 0.9999 gives about -0.0009 dB, which would print as -0.00 without the 0.005
    // snap.
    std::snprintf(text, sizeof text, "%.2f dBFS", std::fabs(level) < 0.005 ? 0.0 : level);
    return text;
}

// Appends "s" for every count but 1, so 0 gives "0 samples".
std::string Counted(std::int64_t count, const std::string& unit)
{
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// Samples at full scale (where a plug-in limits its output) and above it: integer formats clip
// those above (a warning says so), float formats keep them.
std::string FullScaleText(const OutputCount& count, bool asFloat)
{
    if (count.atFullScale == 0 && count.overFullScale == 0)
        return "no samples at full scale";
    if (!asFloat)
        return Counted(count.atFullScale + count.overFullScale, "sample") + " at full scale";
    std::string text;
    if (count.atFullScale > 0)
        text = Counted(count.atFullScale, "sample") + " at full scale";
    if (count.overFullScale > 0)
        text += (text.empty() ? "" : ", ") + Counted(count.overFullScale, "sample") + " above full scale (kept)";
    return text;
}

// Carries a WAV input's broadcast extension into the output; a note when the output's format holds
// none, or when the time reference moves. Unaligned, the output starts the latency before the
// input's first sample, so its time reference moves that much earlier and the sound keeps its place
// on the timeline (a reference of less than the latency, such as 0 for none, stays).
std::string KeepBroadcast(const AudioFileReader& reader, AudioFileWriter& writer, const AudioFormat& format,
                          const Instance& instance, bool aligned, const std::string& output)
{
    std::optional<BroadcastExtension> extension = reader.Broadcast();
    if (!extension)
        return {};
    // An aligned output starts at the input's first sample, so its reference needs no shift.
    const std::int64_t latency = aligned ? 0 : instance.Latency();
    // With reference 48000 and latency 64 the reference becomes 47936. With reference 10 it stays
    // 10 and no note is given, because the subtraction would wrap the unsigned value.
    const bool moved = latency > 0 && extension->timeReference >= static_cast<std::uint64_t>(latency);
    if (moved)
        extension->timeReference -= static_cast<std::uint64_t>(latency);
    // A false return means the output's file format has no place for the extension; the render
    // goes on without it.
    if (!writer.SetBroadcast(*extension))
        return output + ": " + FileFormatName(format.format & SF_FORMAT_TYPEMASK) +
               " holds no broadcast extension (description, origination, time reference); it is left out";
    if (moved)
        return output + ": time reference " + std::to_string(extension->timeReference) + ", " +
               std::to_string(latency) + " samples before the input's, where the unaligned output starts";
    return {};
}

// Renders one input to one output; any failure throws a HostError to RenderAll. The writer is
// closed and the meters flushed before the commit, and the reports come only after the output is
// in place.
void RenderOne(const RenderJob& job, const std::string& input, const std::string& output, const Console& console)
{
    AudioFileReader reader(input);
    // PlanType picks the effect type and how many instances run, from the input's channel count
    // and the --type choice, if any.
    const TypePlan plan = PlanType(*job.module, job.type, job.realtime ? Form::RealTime : Form::Offline,
                                   reader.Channels(), input);
    const EffectType& type = *plan.type;
    // The preset's warnings and the clamping notes were given when the job was checked.
    std::vector<std::unique_ptr<Instance>> owned;
    std::vector<Instance*> instances;
    // Every instance gets the same settings and the input's rate. Its console is nullptr, so the
    // notes already given by RenderAll's test instance are not repeated.
    for (int k = 0; k < plan.instances; ++k) {
        owned.push_back(MakeInstance(job.module, type, reader.Format().rate, job.setup, nullptr));
        instances.push_back(owned.back().get());
    }
    // Checked only for a single instance; several instances come from PlanType's one-per-channel
    // plan.
    if (plan.instances == 1)
        CheckChannels(*instances.front(), reader.Channels(), input);
    // Standard output is WAV unless --format names another.
    const bool toStandardOutput = SafeOutput::IsStandardOutput(output);
    // --format wins; otherwise standard output gets "wav"; otherwise the name stays empty and
    // OutputFormat goes by the output's extension or the input's format.
    const std::string formatName = !job.formatName.empty() ? job.formatName : toStandardOutput ? "wav" : "";
    const bool intoStream = SafeOutput::IsStream(output);
    // The output's channel count is instances times the type's outputs, so two instances of a mono
    // type give a two-channel file.
    OutputChoice choice = OutputFormat(reader.Format(), input, plan.instances * type.outputChannels, job.bits,
                                       job.asFloat, output, formatName, intoStream);
    // The output is as long as the input. libsndfile cuts a regular file's announced length to what
    // is there; from a pipe, or where the header announces none, the length is known only at the
    // input's end.
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as not a regular file
    // instead of throwing.
    const bool inputIsFile = std::filesystem::is_regular_file(input, error);
    const auto announced = reader.Frames();
    // A frame count is trusted only from a regular file whose header announced one; otherwise
    // FitLength plans for an unknown length against the 32-bit file limit.
    FitLength(choice, inputIsFile && announced ? *announced : kUnknownFrames, output, kLargest32BitFile, intoStream);
    const AudioFormat& format = choice.format;
    const int outputSubtype = format.format & SF_FORMAT_SUBMASK;
    // An explicit --dither is a usage error when IntegerBits reports 0, that is, for a non-integer
    // output subtype.
    if (job.dither == true && IntegerBits(outputSubtype) == 0)
        throw UsageError("render: --dither needs integer samples; " + output + " is " + DescribeFormat(format));
    WriteOptions writeOptions;
    // Without either flag, DithersByDefault decides from the input and output subtypes.
    writeOptions.dither =
        job.dither.value_or(DithersByDefault(reader.Format().format & SF_FORMAT_SUBMASK, outputSubtype));
    writeOptions.startsAsRf64 = choice.startsAsRf64;
    writeOptions.channelMask =
        OutputChannelMask(reader.StatedChannelMask(), reader.ChannelMap(), reader.Channels(), format.channels);

    // The input and any preset file are passed as files the output must not be.
    std::vector<std::filesystem::path> protectedFiles{input};
    if (job.setup.preset)
        protectedFiles.emplace_back(*job.setup.preset);
    SafeOutput audioOutput(output, job.force, protectedFiles, SafeOutput::StandardOutput::kAllowed);
    std::optional<SafeOutput> metersOutput;
    std::optional<MeterLog> meterLog;
    if (job.metersPath) {
        // Added only for the meters check, so the meters path is also refused when it names the
        // audio output.
        protectedFiles.emplace_back(output);
        metersOutput.emplace(*job.metersPath, job.force, protectedFiles);
        meterLog.emplace(instances, *metersOutput);
    }
    for (const auto& note : audioOutput.LeftoverNotes())
        console.Note(note);
    if (metersOutput)
        for (const auto& note : metersOutput->LeftoverNotes())
            console.Note(note);
    // The writer writes through the stream SafeOutput gives it, not by the output's path.
    writeOptions.stream = audioOutput.Stream();
    // Where a stream's header can state its length, it must be exact.
    writeOptions.announcedFrames = ExactFrames(reader.Format(), announced, inputIsFile);
    // Texts and the broadcast extension are handed to the writer here, before the render runs.
    AudioFileWriter writer(audioOutput.Descriptor(), format, output, writeOptions);
    writer.SetTexts(reader.Texts());
    const std::string broadcastNote =
        KeepBroadcast(reader, writer, format, *instances.front(), job.options.align, output);

    if (!choice.note.empty())
        console.Note(choice.note);
    if (!choice.lengthNote.empty())
        console.Note(choice.lengthNote);
    if (!broadcastNote.empty())
        console.Note(broadcastNote);
    for (const auto& note : ChannelNotes(*instances.front(), plan, reader.Channels(), input))
        console.Note(note);
    // The plug-ins take 32-bit float: deeper words come back rounded to its 24 bits.
    const int inputSubtype = reader.Format().format & SF_FORMAT_SUBMASK;
    // The note fires only when both the input and the output are deeper than the plug-in's float
    // precision. For example, 32-bit integers in and out give it, but a 32-bit input written as 16
    // bits does not, since the output is coarser anyway.
    if (const int pluginBits = SourceBits(SF_FORMAT_FLOAT);
        SourceBits(inputSubtype) > pluginBits && SourceBits(outputSubtype) > pluginBits)
        console.Note(input + ": its " + SampleFormatName(inputSubtype) +
                     " samples pass through the plug-in as 32-bit float, with 24 bits of precision (steps of about "
                     "-144 dBFS); " + output + " holds them rounded to that, even where the plug-in leaves them as "
                     "they are");
    // The total is 0 when the input announces no length.
    ProgressBar progress(console, input, reader.Frames().value_or(0));
    RenderOptions options = job.options;
    // Both callbacks capture locals by reference; progress and meterLog live until RenderOne
    // returns, after Run has finished calling them.
    options.onProgress = [&](std::int64_t frames) { progress.Update(frames); };
    if (meterLog)
        options.onTick = [&](std::int64_t tick) { meterLog->Record(tick); };
    // As a host does when playback starts.
    for (Instance* instance : instances)
        instance->Reset(true);
    // The real-time render runs when --realtime or a real-time --type set job.realtime, or when
    // the planned type is itself real-time.
    const RenderReport report = job.realtime || type.IsRealTime() ? RealtimeRender(instances, options).Run(reader, writer)
                                                                  : OfflineRender(instances, options).Run(reader, writer);
    progress.Finish();
    // The message names MP3 for MPEG and Opus for anything else, matching the two formats the help
    // text lists as having no form without samples.
    if (report.outputFrames == 0 && !AudioFileWriter::HasEmptyForm(format.format))
        throw Failure(output + ": " +
                      ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ? "MP3" : "Opus") +
                      " has no form without samples, and " + input + " holds none");
    // The writer is closed, then the meter log flushed, and only then are the outputs committed,
    // so each committed file holds all its data.
    writer.Close();
    if (meterLog)
        meterLog->Flush();
    if (metersOutput)
        SafeOutput::CommitAll({&audioOutput, &*metersOutput});
    else
        audioOutput.Commit();

    // The RF64 note is given only when the writer switched during the render; a WAV planned as
    // RF64 from the start gets none here.
    if (!choice.startsAsRf64 && writer.WroteRf64())
        console.Note(output + ": past the 4 GiB a WAV holds; written as RF64");
    // For example, 23 frames rendered with 7 padded frames report "7 frames of silence (30
    // frames)".
    if (writer.PaddedFrames() > 0)
        console.Note(output + ": PAF holds 24-bit samples in blocks of 10 frames; its last block ends in " +
                     Counted(writer.PaddedFrames(), "frame") + " of silence (" +
                     std::to_string(report.outputFrames + writer.PaddedFrames()) + " frames)");
    // An empty input gets this note instead of the peak and full-scale report.
    if (report.inputFrames == 0)
        console.Note(output + ": 0 frames (" + input + " holds no samples)");
    else
        console.Note(output + ": " + Counted(report.outputFrames, "frame") + ", peak " + PeakText(writer.Peak()) +
                     ", " + FullScaleText(writer.Count(), writer.IsFloat()));
    // Only integer outputs clip; a float output kept the samples above full scale, and
    // FullScaleText already said so.
    if (!writer.IsFloat() && writer.Count().overFullScale > 0)
        Console::Warning(output + ": " + Counted(writer.Count().overFullScale, "sample") +
                         " above full scale clipped to it (" + DescribeFormat(format) + "); --float keeps them");
    if (report.droppedBlocks > 0)
        console.Note(output + ": the plug-in dropped " + std::to_string(report.droppedBlocks) +
                     " block(s) (silence; last status " + std::to_string(report.dropStatus) + ")");
    if (report.nonFiniteSamples > 0)
        Console::Warning(output + ": " + std::to_string(report.nonFiniteSamples) +
                         " samples from the plug-in were not finite (NaN or infinity); written as 0");
    // Shortfall compares the frames actually read with what the input's header announced; an empty
    // `what` means nothing was missing.
    if (const auto shortfall = reader.Shortfall(report.inputFrames); !shortfall.what.empty())
        Console::Warning(input + ": " + shortfall.what + "; " + output + " holds the render of " + shortfall.read);
}

// Passed to both CommandLine and ValueDespiteMistakes, so the two parse the same options; --set is
// the only entry with a fourth field.
constexpr OptionSpec kOptions[] = {
    {"output", 'o', true}, {"type", 0, true},   {"set", 0, true, true}, {"preset", 0, true},
    {"clamp"},             {"realtime"},        {"block", 0, true},     {"seed", 0, true},
    {"no-align"},          {"meters", 0, true}, {"bits", 0, true},      {"float"},
    {"dither"},            {"no-dither"},       {"force", 'f'},         {"quiet", 'q'},
    {"format", 0, true}};

// The outputs not yet written are kept in `unwritten` as soon as they are known.
int RenderAll(Arguments arguments, const CommandContext& context, std::vector<std::string>& unwritten)
{
    // Parses and checks everything before rendering, then runs one input directly or several in a
    // loop that collects failures into an exit code.
    const CommandLine line("render", arguments, kOptions);
    const Console console = ConsoleOf(context, line);
    line.ExpectPositional(2, SIZE_MAX, "PLUGIN and at least one input file");
    const auto output = line.Value("output");
    if (!output)
        throw UsageError("render: -o OUT is missing (see orma render --help)");
    unwritten.push_back(*output);

    RenderJob job;
    job.setup = SetupOf(line);
    job.realtime = line.Has("realtime");
    job.force = line.Has("force");
    job.metersPath = line.Value("meters");
    job.options.align = !line.Has("no-align");
    job.options.cancel = context.cancel;
    if (const auto block = line.Value("block")) {
        // Random blocks keep blockFrames at the default; the sizes themselves are drawn from the
        // seed during the render.
        if (*block == "random") {
            job.options.randomBlocks = true;
            job.options.blockFrames = kDefaultBlock;
        } else {
            job.options.blockFrames = static_cast<int>(ParseInteger(*block, 1, kLargestBlock, "render: --block"));
        }
    } else {
        job.options.blockFrames = kDefaultBlock;
    }
    if (const auto seed = line.Value("seed"))
        job.options.seed = static_cast<std::uint32_t>(ParseInteger(*seed, 0, 4294967295, "render: --seed"));
    if (const auto bits = line.Value("bits")) {
        job.bits = static_cast<int>(ParseInteger(*bits, 8, 32, "render: --bits"));
        // ParseInteger allows 8..32; this check refuses values in between, such as 12.
        if (job.bits % 8 != 0)
            throw UsageError("render: --bits must be 8, 16, 24 or 32, not " + *bits);
    }
    job.asFloat = line.Has("float");
    if (job.asFloat && job.bits != 0)
        throw UsageError("render: --bits and --float exclude each other");
    if (line.Has("dither") && line.Has("no-dither"))
        throw UsageError("render: --dither and --no-dither exclude each other");
    // `dither` stays empty unless one of the flags was given, which leaves the choice to
    // RenderOne.
    if (line.Has("dither") || line.Has("no-dither"))
        job.dither = line.Has("dither");
    if (const auto name = line.Value("format")) {
        // Lowercased so that FLAC and flac name the same format.
        job.formatName = ToLower(*name);
        CheckWrittenExtension(job.formatName, "render: --format " + *name);
    }

    const std::vector<std::string> inputs(line.Positional().begin() + 1, line.Positional().end());
    // Its output would be a file named "-" in the folder, which no user would look for.
    if (inputs.size() > 1 && std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
        throw UsageError("render: - (standard input) among several inputs has no file name for its output; "
                         "render it on its own (-o FILE)");
    if (job.metersPath && inputs.size() > 1)
        throw UsageError("render: --meters takes one input only");
    const bool toStandardOutput = SafeOutput::IsStandardOutput(*output);
    if (toStandardOutput && inputs.size() > 1)
        throw UsageError("render: -o " + *output + ": standard output takes one input; with several, -o names a "
                         "folder");
    if (job.metersPath && SafeOutput::IsStandardOutput(*job.metersPath))
        throw UsageError("render: --meters " + *job.metersPath + ": the meters go to a file, not standard output");

    job.module = LoadPlugin(line.Positional()[0]);
    if (const auto code = line.Value("type")) {
        // Without --realtime any form may be chosen, and realtime then follows the type: a
        // real-time code turns it on, and an offline code leaves it off.
        job.type = &ChooseType(*job.module, code, job.realtime ? Form::RealTime : Form::Any);
        job.realtime = job.type->IsRealTime();
    }
    // Checked only after --type is resolved, because a real-time type turns realtime on.
    if ((line.Has("block") || line.Has("seed")) && !job.realtime)
        throw UsageError("render: --block and --seed need --realtime");

    // Outputs: several inputs go into a folder, each under its own file name.
    std::vector<std::string> outputs;
    std::error_code error;
    // The error_code overload makes a path that does not exist count as no folder instead of
    // throwing.
    const bool intoFolder = !toStandardOutput && std::filesystem::is_directory(*output, error);
    if (inputs.size() > 1 && !intoFolder)
        throw UsageError("render: with several inputs, -o must name an existing folder");
    std::set<std::filesystem::path> seen;
    for (const auto& input : inputs) {
        const auto path = intoFolder ? std::filesystem::path(*output) / std::filesystem::path(input).filename()
                                     : std::filesystem::path(*output);
        // Compared after lexical normalisation, which resolves no symbolic links: a/x.wav and
        // b/x.wav into one folder both give OUT/x.wav and are refused.
        if (!seen.insert(path.lexically_normal()).second)
            throw UsageError("render: two inputs would both write " + path.string());
        outputs.push_back(path.string());
    }
    unwritten = outputs;
    // --meters allows one input only, so `seen` holds exactly one path here, the audio output.
    if (job.metersPath && std::filesystem::path(*job.metersPath).lexically_normal() == *seen.begin())
        throw UsageError("render: --meters names the audio output");
    // Every output is checked before anything is rendered, so a batch fails as one input would.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::vector<std::filesystem::path> protectedFiles{inputs[i]};
        if (job.setup.preset)
            protectedFiles.emplace_back(*job.setup.preset);
        SafeOutput::Check(outputs[i], job.force, protectedFiles, SafeOutput::StandardOutput::kAllowed);
        if (job.metersPath) {
            protectedFiles.emplace_back(outputs[i]);
            SafeOutput::Check(*job.metersPath, job.force, protectedFiles);
        }
    }

    // Settings, preset and meters are checked once on a type of the form, before any file is touched.
    {
        // The rate of 44100 is used only for this check. This instance is the only one given the
        // console, so preset warnings and clamp notes appear once; it is destroyed at the end of
        // the block.
        const EffectType& type = job.type ? *job.type
                                          : ChooseType(*job.module, std::nullopt,
                                                       job.realtime ? Form::RealTime : Form::Offline);
        const auto instance = MakeInstance(job.module, type, 44100, job.setup, &console);
        if (job.metersPath && instance->Meters().empty())
            throw UsageError("render: " + job.module->ShortName() + " has no meters for --meters");
    }

    // With one input, failures propagate to RenderCommand instead of being counted.
    if (inputs.size() == 1) {
        RenderOne(job, inputs[0], outputs[0], console);
        return 0;
    }
    // Each input renders whatever befalls the others; the exit code is that of the worst failure.
    int failures = 0;
    int code = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Once cancelled, each remaining input is reported and counted as a failure without being
        // opened.
        if (context.cancel && context.cancel->load()) {
            Console::Error(inputs[i] + ": not rendered (interrupted)");
            ++failures;
            code = std::max(code, 1);
            continue;
        }
        try {
            RenderOne(job, inputs[i], outputs[i], console);
        } catch (const HostError& failure) {
            // The failed output's waiting reader is released at once, not only at the end of the
            // batch.
            SafeOutput::ReleaseReader(outputs[i]);
            // Among several, every message names its input.
            const std::string message = failure.what();
            // An interrupted render is reported as such; otherwise the input's name is added to
            // the message only where the message does not already contain it.
            Console::Error(context.cancel && context.cancel->load()       ? inputs[i] + ": interrupted"
                           : message.find(inputs[i]) != std::string::npos ? message
                                                                          : inputs[i] + ": " + message);
            ++failures;
            // Usage errors give 2 and every other failure gives 1; the highest one across inputs
            // is returned.
            code = std::max(code, failure.Kind() == ErrorKind::BadUsage ? 2 : 1);
        }
    }
    if (failures > 0)
        Console::Error(std::to_string(failures) + " of " + std::to_string(inputs.size()) + " inputs failed");
    return code;
}

}  // namespace

// A failure before an output's first byte releases a reader waiting on it where it is a named
// pipe: it sees the end instead of waiting for ever.
int RenderCommand(Arguments arguments, const CommandContext& context)
{
    // The help is printed before any parsing, so it works even with otherwise invalid arguments.
    if (PrintedHelp(arguments, kHelp))
        return 0;
    std::vector<std::string> unwritten;
    try {
        return RenderAll(arguments, context, unwritten);
    } catch (const HostError&) {
        // `unwritten` is empty only when the failure came before RenderAll recorded -o;
        // ValueDespiteMistakes then recovers it from the raw arguments.
        if (unwritten.empty())
            if (const auto output = CommandLine::ValueDespiteMistakes(arguments, kOptions, "output"))
                unwritten.push_back(*output);
        for (const auto& output : unwritten)
            SafeOutput::ReleaseReader(output);
        // Rethrown after the release, so the caller still sees the original error and its kind.
        throw;
    }
}
