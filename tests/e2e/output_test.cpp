// What `orma render` writes: the format its name says, samples rounded (and dithered where the
// words get shorter), lengths a header can hold, no frame that a format's padding adds, a valid
// file without samples, what the input says about itself (its speakers, its broadcast extension),
// one output for one input however it arrives, and the cause of a failed write.

#include "tests/e2e/orma_run.h"
#include "tests/e2e/pipe_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

void SetLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The dwChannelMask of a WAVE_FORMAT_EXTENSIBLE header, 0 without one.
std::uint32_t ChannelMaskOf(const std::string& bytes)
{
    const auto fmt = bytes.find("fmt ");
    if (fmt == std::string::npos || LittleEndian32(bytes, fmt + 8) % 65536 != 0xFFFE)
        return 0;
    return LittleEndian32(bytes, fmt + 8 + 20);
}

// A 16-bit file's samples as the integers stored.
std::vector<short> ReadShorts(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// White noise, so that no file format packs it small and every fraction of a step occurs.
Planar Noise(int frames, int channels, float amplitude, unsigned seed = 3)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    Planar noise(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : noise)
        for (float& sample : channel)
            sample = uniform(generator);
    return noise;
}

void ExpectRendered(const RunResult& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Writes a WAVE_FORMAT_EXTENSIBLE file and puts `mask` in its header as it stands (libsndfile
// writes masks of its own only).
void WriteExtensible(const TemporaryFolder& folder, const std::string& name, int channels, std::uint32_t mask)
{
    WriteAudio(folder / name, Tones(1000, channels), 48000, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16);
    std::string bytes = folder.ReadText(name);
    SetLittleEndian(bytes, bytes.find("fmt ") + 8 + 20, mask, 4);
    folder.WriteText(name, bytes);
}

// How an input reaches orma.
enum class Arrival { kFile, kStandardInput, kNamedPipe };

// Renders `input` in `folder` through the tests' module with `arguments`, the input named, piped
// into orma's standard input, or written into a named pipe that orma reads.
RunResult RenderArriving(const TemporaryFolder& folder, Arrival arrival, const std::string& input,
                         const std::vector<std::string>& arguments)
{
    std::string render = std::string("'") + ORMA_PROGRAM + "' render test_module ";
    std::string rest;
    for (const auto& argument : arguments)
        rest += " '" + argument + "'";
    std::string script;
    switch (arrival) {
    case Arrival::kFile: script = render + "'" + input + "'" + rest; break;
    case Arrival::kStandardInput: script = "cat '" + input + "' | " + render + "-" + rest; break;
    // A writer that orma never met is ended.
    case Arrival::kNamedPipe:
        script = "mkfifo fifo && { cat '" + input + "' >fifo & " + render + "fifo" + rest +
                 "; status=$?; kill $! 2>/dev/null; wait; rm fifo; exit $status; }";
        break;
    }
    static TemporaryFolder logs;
    const std::string command = "cd '" + folder.Path().string() + "' && ORMA_MODULE_PATH='" + ORMA_TEST_MODULE_DIR +
                                "' && export ORMA_MODULE_PATH && " + script + " 2>'" + (logs / "stderr").string() + "'";
    RunResult run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = logs.ReadText("stderr");
    return run;
}

using Broadcast = SF_BROADCAST_INFO_VAR(4096);

Broadcast BroadcastOf(const std::filesystem::path& path)
{
    Broadcast info{};
    SF_INFO format{};
    if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format)) {
        if (sf_command(file, SFC_GET_BROADCAST_INFO, &info, sizeof info) != SF_TRUE)
            ADD_FAILURE() << path << " has no broadcast extension";
        sf_close(file);
    }
    return info;
}

std::uint64_t TimeReference(const Broadcast& info)
{
    return std::uint64_t{info.time_reference_high} << 32 | info.time_reference_low;
}

// Every field but the time reference and the coding history, which a render extends by a line.
void ExpectSameFields(const Broadcast& out, const Broadcast& in, const std::string& what)
{
    EXPECT_EQ(std::string(out.description, sizeof out.description), std::string(in.description, sizeof in.description))
        << what;
    EXPECT_EQ(std::string(out.originator, sizeof out.originator), std::string(in.originator, sizeof in.originator))
        << what;
    EXPECT_EQ(std::string(out.originator_reference, sizeof out.originator_reference),
              std::string(in.originator_reference, sizeof in.originator_reference))
        << what;
    EXPECT_EQ(std::string(out.origination_date, 10), std::string(in.origination_date, 10)) << what;
    EXPECT_EQ(std::string(out.origination_time, 8), std::string(in.origination_time, 8)) << what;
    EXPECT_EQ(std::string(out.umid, 64), std::string(in.umid, 64)) << what;
    EXPECT_EQ(out.loudness_value, in.loudness_value) << what;
    EXPECT_EQ(out.loudness_range, in.loudness_range) << what;
    EXPECT_EQ(out.max_true_peak_level, in.max_true_peak_level) << what;
    EXPECT_EQ(out.max_momentary_loudness, in.max_momentary_loudness) << what;
    EXPECT_EQ(out.max_shortterm_loudness, in.max_shortterm_loudness) << what;
    const std::string inHistory(in.coding_history, in.coding_history_size);
    const std::string outHistory(out.coding_history, out.coding_history_size);
    EXPECT_EQ(outHistory.substr(0, inHistory.size()), inHistory) << what;
    EXPECT_GT(outHistory.size(), inHistory.size()) << what;
}

}  // namespace

// With --no-dither every sample is the nearest step, a half step going to the even one; by default
// a float input into 16 bits is dithered (TPDF): no offset, half a step of noise, and the same file
// on every run. Equal widths stay exact; --dither forces it.
TEST(Output, IntegerSamplesAreRoundedAndDitheredWhereTheWordsGetShorter)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar input = Noise(60000, 1, 0.5f);
    WriteAudio(folder / "float.wav", input, 44100);

    const auto run = RunOrma(folder.Path(), {"render", "test_module", "float.wav", "-o", "round.wav", "--bits", "16",
                                             "--no-dither"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<short> rounded = ReadShorts(folder / "round.wav");
    ASSERT_EQ(rounded.size(), input[0].size());
    for (std::size_t i = 0; i < rounded.size(); ++i)
        ASSERT_EQ(rounded[i], std::lrint(static_cast<double>(input[0][i]) * 32768)) << "sample " << i;

    // A value halfway between two steps goes to the even one, on both sides of zero.
    const std::vector<float> halves{0.5f, 1.5f, 2.5f, 3.5f, -0.5f, -1.5f, -2.5f, -3.5f};
    Planar halfway(1);
    for (const float steps : halves)
        halfway[0].push_back(steps / 32768);
    WriteAudio(folder / "halves.wav", halfway, 44100);
    ASSERT_EQ(RunOrma(folder.Path(), {"render", "test_module", "halves.wav", "-o", "even.wav", "--bits", "16",
                                      "--no-dither"})
                  .exitCode,
              0);
    EXPECT_EQ(ReadShorts(folder / "even.wav"), (std::vector<short>{0, 2, 2, 4, 0, -2, -2, -4}));

    for (const char* name : {"dither.wav", "again.wav"})
        ASSERT_EQ(RunOrma(folder.Path(), {"render", "test_module", "float.wav", "-o", name, "--bits", "16"}).exitCode, 0);
    const std::vector<short> dithered = ReadShorts(folder / "dither.wav");
    EXPECT_EQ(ReadShorts(folder / "again.wav"), dithered);
    double sum = 0;
    double squares = 0;
    for (std::size_t i = 0; i < dithered.size(); ++i) {
        const double error = dithered[i] - static_cast<double>(input[0][i]) * 32768;
        sum += error;
        squares += error * error;
    }
    const double mean = sum / static_cast<double>(dithered.size());
    EXPECT_LT(std::fabs(mean), 0.05);
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(dithered.size()) - mean * mean), 0.5, 0.03);

    // 16 bits into 16 bits: the same samples, unless --dither.
    WriteAudio(folder / "short.wav", input, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(RunOrma(folder.Path(), {"render", "test_module", "short.wav", "-o", "same.wav"}).exitCode, 0);
    EXPECT_EQ(ReadShorts(folder / "same.wav"), ReadShorts(folder / "short.wav"));
    ASSERT_EQ(RunOrma(folder.Path(), {"render", "test_module", "short.wav", "-o", "forced.wav", "--dither"}).exitCode, 0);
    EXPECT_NE(ReadShorts(folder / "forced.wav"), ReadShorts(folder / "short.wav"));

    ExpectErrors(folder, {{{"render", "test_module", "short.wav", "-o", "x.wav", "--dither", "--float"}, 2,
                           "render: --dither needs integer samples; x.wav is WAV 32-bit float"},
                          {{"render", "test_module", "short.wav", "-o", "x.wav", "--dither", "--no-dither"}, 2,
                           "render: --dither and --no-dither exclude each other"}});
}

// The extension says the file format: one that names none is refused, and codec inputs come out as
// the PCM they decode to, as long as they were read.
TEST(Output, TheFileIsOfTheFormatItsNameSays)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(2000, 1), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ExpectErrors(folder, {{{"render", "test_module", "in.wav", "-o", "out.m4a"}, 2,
                           "out.m4a: orma writes no .m4a files; it writes .aif, .aifc, .aiff, "},
                          {{"render", "test_module", "in.wav", "-o", "out.wave"}, 2, ", .w64 or .wav"}});
    // .ogg names Vorbis: no note that OGG holds no 16-bit samples.
    const auto ogg = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.ogg"});
    EXPECT_EQ(ogg.exitCode, 0) << ogg.err;
    EXPECT_EQ(ogg.err.find("holds no"), std::string::npos) << ogg.err;

    // Codecs: PCM out, in WAV and in AIFF (not AIFC), as many frames as were read.
    const struct {
        const char* name;
        int format;
    } codecs[] = {
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW},       {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},   {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610},
        {"ima.aiff", SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM}, {"mp3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const auto& codec : codecs) {
        WriteAudio(folder / codec.name, Tones(2000, 1), 8000, codec.format);
        const auto frames = ReadAudio(folder / codec.name).info.frames;
        for (const char* output : {"codec.wav", "codec.aiff"}) {
            const auto run = RunOrma(folder.Path(), {"render", "test_module", codec.name, "-o", output, "-f"});
            EXPECT_EQ(run.err.find("error"), std::string::npos) << codec.name << ": " << run.err;
            const Audio out = ReadAudio(folder / output);
            EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK,
                      codec.format == (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16)
                << codec.name << " -> " << output;
            EXPECT_EQ(out.info.frames, frames) << codec.name << " -> " << output;
        }
    }
}

// An RF64 input comes out as a plain WAV while it fits.
TEST(Output, AnRf64InputComesOutAsAPlainWav)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "rf64.wav", Tones(1000, 2), 44100, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
    ASSERT_EQ(folder.ReadText("rf64.wav").substr(0, 4), "RF64");
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "rf64.wav", "-o", "out.wav"}));
    EXPECT_EQ(folder.ReadText("out.wav").substr(0, 4), "RIFF");
    const Audio out = ReadAudio(folder / "out.wav");
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(out.samples, ReadAudio(folder / "rf64.wav").samples);
}

// A WAVE_FORMAT_EXTENSIBLE input's channel mask comes out as it stands, also 0 (discrete channels:
// stems, Ambisonics) and bits that do not match the channel count, into WAV and RF64 (libsndfile
// writes its own mask for the count: 0x3F for 6 channels, 0x33 for 4). An input that states no
// layout gives an output that states none: a plain WAV, or a mask of 0 where the header must be
// WAVE_FORMAT_EXTENSIBLE (RF64).
TEST(Output, TheChannelMaskIsKeptAsGiven)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const struct {
        int channels;
        std::uint32_t mask;
    } cases[] = {{6, 0x60F}, {6, 0}, {6, 0x7}, {4, 0}, {2, 0}};
    for (const auto& c : cases) {
        WriteExtensible(folder, "in.wav", c.channels, c.mask);
        for (const char* output : {"out.wav", "out.rf64"}) {
            const std::string what = std::to_string(c.channels) + " channels, mask " + std::to_string(c.mask) +
                                     " -> " + output;
            ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", output, "-f", "--float"}));
            const std::string bytes = folder.ReadText(output);
            ASSERT_NE(bytes.find("fmt "), std::string::npos) << what;
            EXPECT_EQ(LittleEndian32(bytes, bytes.find("fmt ") + 8) % 65536, 0xFFFEu) << what;
            EXPECT_EQ(ChannelMaskOf(bytes), c.mask) << what;
            EXPECT_EQ(ReadAudio(folder / output).info.channels, c.channels) << what;
        }
    }

    WriteAudio(folder / "plain.wav", Tones(1000, 6), 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "plain.wav", "-o", "plain-out.wav"}));
    const std::string plain = folder.ReadText("plain-out.wav");
    EXPECT_EQ(LittleEndian32(plain, plain.find("fmt ") + 8) % 65536, 1u);
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "plain.wav", "-o", "plain-out.rf64"}));
    const std::string rf64 = folder.ReadText("plain-out.rf64");
    EXPECT_EQ(LittleEndian32(rf64, rf64.find("fmt ") + 8) % 65536, 0xFFFEu);
    EXPECT_EQ(ChannelMaskOf(rf64), 0u);
}

// A Broadcast WAV's extension comes out whole into WAV and RF64, also from a pipe: description,
// originator, origination, time reference (here past 32 bits), UMID, loudness, and the coding
// history (longer than 256 bytes) with a line for this render. Unaligned, the output starts the
// latency before the input, and its time reference says so. Another format holds none: a note.
TEST(Output, ABroadcastWavKeepsItsExtension)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    Broadcast written{};
    std::snprintf(written.description, sizeof written.description, "Scene 12, take 3");
    std::snprintf(written.originator, sizeof written.originator, "Boom recorder");
    std::snprintf(written.originator_reference, sizeof written.originator_reference, "ORMA-0001");
    std::memcpy(written.origination_date, "2024-05-06", 10);
    std::memcpy(written.origination_time, "12:34:56", 8);
    constexpr std::uint64_t kTimeReference = (std::uint64_t{1} << 32) + 172800000;
    written.time_reference_low = static_cast<std::uint32_t>(kTimeReference);
    written.time_reference_high = static_cast<std::uint32_t>(kTimeReference >> 32);
    written.version = 2;
    for (std::size_t i = 0; i < sizeof written.umid; ++i)
        written.umid[i] = static_cast<char>(i + 1);
    written.loudness_value = -2300;
    written.loudness_range = 800;
    written.max_true_peak_level = -150;
    written.max_momentary_loudness = -1800;
    written.max_shortterm_loudness = -2000;
    std::string history;
    for (int line = 0; line < 6; ++line)
        history += "A=PCM,F=48000,W=24,M=stereo,T=Field recorder, take " + std::to_string(line) + "\r\n";
    std::memcpy(written.coding_history, history.data(), history.size());
    written.coding_history_size = static_cast<std::uint32_t>(history.size());
    SF_INFO format{};
    format.samplerate = 48000;
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((folder / "in.wav").c_str(), SFM_WRITE, &format);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &written, sizeof written), SF_TRUE);
    const Planar tones = Tones(2000, 2);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < 2000; ++i)
        interleaved.insert(interleaved.end(), {tones[0][i], tones[1][i]});
    sf_writef_float(file, interleaved.data(), 2000);
    sf_close(file);
    const Broadcast in = BroadcastOf(folder / "in.wav");
    ASSERT_GT(in.coding_history_size, 256u);

    ExpectRendered(RenderArriving(folder, Arrival::kFile, "in.wav", {"-o", "out.wav"}));
    ExpectRendered(RenderArriving(folder, Arrival::kStandardInput, "in.wav", {"-o", "piped.wav"}));
    EXPECT_TRUE(folder.ReadText("piped.wav") == folder.ReadText("out.wav"));
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.rf64"}));
    for (const char* output : {"out.wav", "piped.wav", "out.rf64"}) {
        const Broadcast out = BroadcastOf(folder / output);
        ExpectSameFields(out, in, output);
        EXPECT_EQ(TimeReference(out), kTimeReference) << output;
    }
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReadAudio(folder / "in.wav").samples);

    const auto raw = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "raw.wav", "--no-align", "--set",
                                             "ltcy=100"});
    ExpectRendered(raw);
    EXPECT_NE(raw.err.find("note: raw.wav: time reference " + std::to_string(kTimeReference - 100) +
                           ", 100 samples before the input's, where the unaligned output starts\n"),
              std::string::npos)
        << raw.err;
    EXPECT_EQ(TimeReference(BroadcastOf(folder / "raw.wav")), kTimeReference - 100);

    const auto flac = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.flac"});
    ExpectRendered(flac);
    EXPECT_NE(flac.err.find("note: out.flac: FLAC holds no broadcast extension (description, origination, time "
                            "reference); it is left out\n"),
              std::string::npos)
        << flac.err;
}

// The output's bytes do not depend on how the input arrived: named, through standard input or
// through a named pipe, a 16-bit stereo WAV comes out as the plain WAV it is (no
// WAVE_FORMAT_EXTENSIBLE, JUNK or fact), and so do float and 6 channels.
TEST(Output, OneInputGivesOneOutputWhicheverWayItArrives)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const struct {
        const char* name;
        int format;
        int channels;
    } inputs[] = {
        {"short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
        {"six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6},
    };
    for (const auto& input : inputs) {
        WriteAudio(folder / input.name, Tones(3000, input.channels), 48000, input.format);
        std::vector<std::string> outputs;
        for (const Arrival arrival : {Arrival::kFile, Arrival::kStandardInput, Arrival::kNamedPipe}) {
            outputs.push_back("out-" + std::to_string(static_cast<int>(arrival)) + ".wav");
            ExpectRendered(RenderArriving(folder, arrival, input.name, {"-o", outputs.back(), "-f"}));
        }
        const std::string bytes = folder.ReadText(outputs[0]);
        EXPECT_TRUE(folder.ReadText(outputs[1]) == bytes) << input.name << " from standard input";
        EXPECT_TRUE(folder.ReadText(outputs[2]) == bytes) << input.name << " from a named pipe";
        EXPECT_EQ(LittleEndian32(bytes, 20) % 65536, input.format == (SF_FORMAT_WAV | SF_FORMAT_FLOAT) ? 3u : 1u)
            << input.name;
        EXPECT_EQ(bytes.find("JUNK"), std::string::npos) << input.name;
        EXPECT_EQ(ReadAudio(folder / outputs[0]).samples, ReadAudio(folder / input.name).samples) << input.name;
    }
    EXPECT_EQ(folder.ReadText("out-0.wav").find("fact"), std::string::npos);
}

// ".aifc" is AIFC: 16-bit samples as 'sowt', the others as float (24-bit samples held whole, with
// a note); a sample format it cannot hold is refused.
TEST(Output, AnAifcOutputIsAifc)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "short.wav", Tones(2000, 2), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(folder / "wide.wav", Tones(2000, 2), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const struct {
        const char* input;
        const char* output;
        const char* compression;
        const char* note;
    } cases[] = {
        {"short.wav", "short.aifc", "sowt", ""},
        {"wide.wav", "wide.aifc", "FL32", "note: wide.aifc: AIFC holds no 24-bit samples; written as 32-bit float\n"},
        // The input's own extension: AIFC again.
        {"short.aifc", "again.aifc", "sowt", ""},
    };
    for (const auto& c : cases) {
        const auto run = RunOrma(folder.Path(), {"render", "test_module", c.input, "-o", c.output});
        ExpectRendered(run);
        EXPECT_EQ(run.err.rfind(c.note, 0), 0u) << run.err;
        const std::string bytes = folder.ReadText(c.output);
        EXPECT_EQ(bytes.substr(0, 4) + bytes.substr(8, 4), "FORMAIFC") << c.output;
        const std::size_t comm = bytes.find("COMM");
        ASSERT_NE(comm, std::string::npos) << c.output;
        EXPECT_EQ(bytes.substr(comm + 8 + 18, 4), c.compression) << c.output;
        EXPECT_EQ(ReadAudio(folder / c.output).samples, ReadAudio(folder / c.input).samples) << c.output;
    }
    ExpectErrors(folder, {{{"render", "test_module", "short.wav", "-o", "x.aifc", "--bits", "24"}, 2,
                           "x.aifc: AIFC cannot hold 24-bit samples; it holds 16-bit, 32-bit float or 64-bit float"}});
}

// A W64 whose header announces 134400000 frames of 8 channels of float (4.3 GB) is refused as
// AIFF before anything is rendered; the file is sparse, so it takes no room on the disk.
TEST(Output, ARenderPast4GiBIsRefusedByAFormatThatEndsThere)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "big.w64", Planar(8, std::vector<float>(1)), 48000, SF_FORMAT_W64 | SF_FORMAT_FLOAT);
    std::string header = folder.ReadText("big.w64");
    // W64 chunks: a 16-byte GUID that starts with the chunk's name, then a 64-bit size that counts
    // the 24 bytes of the chunk's own header.
    const std::size_t data = header.rfind("data");
    ASSERT_NE(data, std::string::npos);
    constexpr std::uint64_t kFrames = 134400000;
    const std::uint64_t length = data + 24 + kFrames * 8 * 4;
    SetLittleEndian(header, data + 16, 24 + kFrames * 8 * 4, 8);
    SetLittleEndian(header, 16, length, 8);
    header.resize(data + 24);
    folder.WriteText("big.w64", header);
    ASSERT_EQ(truncate((folder / "big.w64").c_str(), static_cast<off_t>(length)), 0);
    SF_INFO info{};
    SNDFILE* big = sf_open((folder / "big.w64").c_str(), SFM_READ, &info);
    ASSERT_NE(big, nullptr);
    sf_close(big);
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(kFrames));
    // Into a folder that does not exist: should the render not be refused, it fails at once
    // instead of writing 4.3 GB. Checked by name only: reading the files would read them.
    const auto run = RunOrma(folder.Path(), {"render", "test_module", "big.w64", "-o", "none/big.aiff"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "error: none/big.aiff: the render takes 4300800054 bytes (134400000 frames of 8 channels, "
                       "AIFF 32-bit float); AIFF holds at most 4 GiB; .w64, .wav (as RF64), .caf and .flac hold "
                       "more\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"big.w64"});
}

// A write that fails names its cause in every format: here a full disk.
TEST(Output, AFullDiskIsNamedInEveryFormat)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar noise = Noise(400000, 1, 0.5f);
    const char* inputs[] = {"in.wav", "in.flac", "in.ogg", "in.aiff", "in.caf", "in.au", "in.w64"};
    const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16,  SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                           SF_FORMAT_OGG | SF_FORMAT_VORBIS,  SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                           SF_FORMAT_CAF | SF_FORMAT_PCM_16,  SF_FORMAT_AU | SF_FORMAT_PCM_16,
                           SF_FORMAT_W64 | SF_FORMAT_PCM_16};
    for (std::size_t i = 0; i < std::size(inputs); ++i)
        WriteAudio(folder / inputs[i], noise, 48000, formats[i]);

    // The full device: every write fails. Without an extension the output takes the input's format.
    if (std::filesystem::is_character_file("/dev/full"))
        for (const char* input : inputs) {
            const auto run = RunOrma(folder.Path(), {"render", "test_module", input, "-o", "/dev/full"});
            EXPECT_EQ(run.exitCode, 1) << input;
            EXPECT_NE(run.err.find("/dev/full: No space left on device\n"), std::string::npos) << input << ": " << run.err;
        }

    // A small file system that fills up during the render, in a mount namespace of its own (so
    // nothing outlives the test); skipped where mounting is not allowed. What is left in it is listed.
    const auto small = folder / "small";
    std::filesystem::create_directory(small);
    std::string script = "mount -t tmpfs -o size=48k orma-test '" + small.string() + "' || exit 99; ";
    for (const char* input : inputs)
        script += std::string("'") + ORMA_PROGRAM + "' render test_module '" + (folder / input).string() + "' -o '" +
                  (small / ("out" + std::filesystem::path(input).extension().string())).string() + "' 2>>'" +
                  (folder / "errors").string() + "'; echo \\$? >>'" + (folder / "codes").string() + "'; ";
    script += "ls -A '" + small.string() + "' >'" + (folder / "left").string() + "'";
    const std::string command = "ORMA_MODULE_PATH='" + std::string(ORMA_TEST_MODULE_DIR) +
                                "' unshare --mount sh -c \"" + script + "\" 2>/dev/null";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 99 || !std::filesystem::exists(folder / "codes"))
        GTEST_SKIP() << "cannot mount a small file system here";
    const auto codes = Lines(folder.ReadText("codes"));
    const auto errors = Lines(folder.ReadText("errors"));
    ASSERT_EQ(codes.size(), std::size(inputs));
    ASSERT_EQ(errors.size(), std::size(inputs)) << folder.ReadText("errors");
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        EXPECT_EQ(codes[i], "1") << inputs[i];
        EXPECT_NE(errors[i].find(": No space left on device"), std::string::npos) << errors[i];
    }
    EXPECT_EQ(folder.ReadText("left"), "");
}

// The output has the input's frames where a format pads its samples: an 8-bit mono AIFF of an odd
// frame count states that count (libsndfile counted the pad byte after the samples as one more);
// PAF's 24-bit samples come in blocks of 10 frames, so the last block is filled with silence, with
// a note (it held samples of the block before).
TEST(Output, NoSampleIsInventedWhereAFormatPads)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(1003, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const Audio input = ReadAudio(folder / "in.wav");
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.aiff", "--bits", "8"}));
    const Audio aiff = ReadAudio(folder / "out.aiff");
    EXPECT_EQ(aiff.info.frames, 1003);
    const std::string bytes = folder.ReadText("out.aiff");
    const std::size_t ssnd = bytes.find("SSND");
    ASSERT_NE(ssnd, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(bytes[ssnd + 7]) | static_cast<unsigned char>(bytes[ssnd + 6]) << 8, 8 + 1003);
    EXPECT_EQ(bytes.size(), ssnd + 16 + 1003 + 1) << "the pad byte after the samples";

    const auto paf = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.paf"});
    ExpectRendered(paf);
    EXPECT_NE(paf.err.find("note: out.paf: PAF holds 24-bit samples in blocks of 10 frames; its last block ends "
                           "in 7 frames of silence (1010 frames)\n"),
              std::string::npos)
        << paf.err;
    const Audio padded = ReadAudio(folder / "out.paf");
    ASSERT_EQ(padded.info.frames, 1010);
    EXPECT_EQ(std::vector<float>(padded.samples[0].begin(), padded.samples[0].begin() + 1003), input.samples[0]);
    EXPECT_EQ(std::vector<float>(padded.samples[0].begin() + 1003, padded.samples[0].end()), std::vector<float>(7));
}

// An input without samples gives a valid file without samples, FLAC's header saying 0 samples, into
// a file or a pipe; a format that has no form without samples (MP3, Opus) fails, leaving nothing.
TEST(Output, AnInputWithoutSamplesGivesAValidFileOrAnError)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "empty.wav", Planar(1), 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "empty.wav", "-o", "empty.flac"}));
    std::string piped;
    {
        PipeReader reader(folder / "fifo.flac");
        ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "empty.wav", "-o", "fifo.flac"}));
        piped = reader.Received();
        std::filesystem::remove(folder / "fifo.flac");
    }
    folder.WriteText("piped.flac", piped);
    for (const char* flac : {"empty.flac", "piped.flac"}) {
        const std::string bytes = folder.ReadText(flac);
        // fLaC, then STREAMINFO, whose 36-bit sample count ends 18 bytes into it.
        if (bytes.size() < 4 + 4 + 34) {
            ADD_FAILURE() << flac << ": " << bytes.size() << " bytes";
            continue;
        }
        EXPECT_EQ(bytes.substr(0, 4), "fLaC") << flac;
        EXPECT_EQ(bytes[8 + 13] & 0x0F, 0) << flac;
        EXPECT_EQ(bytes.substr(8 + 14, 4), std::string(4, '\0')) << flac;
        SF_INFO info{};
        SNDFILE* file = sf_open((folder / flac).c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << flac << ": " << sf_strerror(nullptr);
        if (file)
            sf_close(file);
    }

    for (const char* output : {"empty.mp3", "empty.opus"}) {
        const auto run = RunOrma(folder.Path(), {"render", "test_module", "empty.wav", "-o", output});
        EXPECT_EQ(run.exitCode, 1) << output;
        EXPECT_NE(run.err.find("error: " + std::string(output) + ": " + (output == std::string("empty.mp3") ? "MP3" : "Opus") +
                               " has no form without samples, and empty.wav holds none\n"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / output)) << output;
    }
}
