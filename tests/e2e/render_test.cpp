// Renders of the tests' own module (identity at 0 dB, a delay equal to its reported latency).

#include "tests/e2e/orma_run.h"
#include "tests/e2e/pipe_reader.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace {

// Uses a non-fatal check, so a failed render still lets the calling test go on to its own checks.
// The run's standard error is printed beside the exit code, so the reason for a non-zero code
// shows in the failure message.
void ExpectRendered(const RunResult& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace

// For each channel count the test renders once offline and then four times in real time: the
// default block, blocks of 1 and of 4099 frames, and random blocks with seed 7. Every real-time
// render must equal the offline one exactly, not within a tolerance. The offline result is then
// checked for gain, polarity and alignment.
TEST(Render, OfflineAndRealTimeAgreeSampleForSample)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    for (int channels : {1, 2}) {
        const std::string input = "in" + std::to_string(channels) + ".wav";
        WriteAudio(folder / input, Tones(20000, channels), 48000);
        // These settings are shared by every render in this test, so the offline and real-time
        // runs differ only in the extra arguments each form adds.
        const std::vector<std::string> settings{"--set", "gain=-6", "--set", "Lat=37", "--set", "polarity=inverted"};
        // Builds the command as module, input, output, the shared settings and then the form's
        // extra arguments. It checks the exit code and returns the output's samples. extra is
        // taken by value because the callers pass temporary lists.
        const auto render = [&](const std::string& output, std::vector<std::string> extra) {
            std::vector<std::string> arguments{"render", "test_module", input, "-o", output};
            arguments.insert(arguments.end(), settings.begin(), settings.end());
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            ExpectRendered(RunOrma(folder.Path(), arguments));
            return ReadAudio(folder / output).samples;
        };
        // --force is needed because the second pass of the channel loop writes offline.wav again,
        // over the first pass's file.
        const Planar offline = render("offline.wav", {"--force"});
        ASSERT_EQ(offline.size(), static_cast<std::size_t>(channels));
        // The render must keep all 20000 input frames: alignment removes the 37-sample delay
        // without shortening the output.
        ASSERT_EQ(offline[0].size(), 20000u);
        const std::vector<std::vector<std::string>> realTimeForms{
            {"--realtime"}, {"--realtime", "--block", "1"}, {"--realtime", "--block", "4099"},
            {"--realtime", "--block", "random", "--seed", "7"}};
        // Every form writes realtime.wav, so --force lets each form replace the previous one. A
        // failure message names the form's last argument and the channel count.
        for (const auto& form : realTimeForms) {
            std::vector<std::string> extra = form;
            extra.push_back("--force");
            EXPECT_EQ(render("realtime.wav", extra), offline) << form.back() << ", " << channels << " channel(s)";
        }
        // -6 dB, inverted, and aligned: the delay of 37 samples is gone.
        const Planar in = Tones(20000, channels);
        // Only every 997th sample is checked (0, 997, …, 19940), which is 21 per channel. The
        // expected value is the input at the same index, negated for the inverted polarity and
        // scaled by 10^(-6/20) ≈ 0.501187 for -6 dB. A match at the same index shows that the
        // 37-sample delay has been removed.
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < 20000; i += 997)
                EXPECT_NEAR(offline[static_cast<std::size_t>(c)][i], -in[static_cast<std::size_t>(c)][i] * 0.501187f,
                            1e-6f);
    }
}

// Both the offline type and the real-time form are tried at latencies of 0, 1, 100 and 1000
// samples. At each latency the test checks the latency the module reports, then an aligned render
// of a long input and of a short one, then an unaligned render.
TEST(Render, AlignmentRemovesExactlyTheReportedLatency)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar input = Tones(3000, 1);
    WriteAudio(folder / "in.wav", input, 44100);
    // At 300 frames this input is shorter than the largest latency tried (1000), so alignment must
    // also work when the whole input lies within the delay.
    WriteAudio(folder / "short.wav", Tones(300, 1), 44100);
    for (const char* form : {"--type=tsAS", "--realtime"}) {
        for (int latency : {0, 1, 100, 1000}) {
            const std::string what = std::string(form) + ", latency " + std::to_string(latency);
            const std::string setting = "ltcy=" + std::to_string(latency);
            // The info command must report the latency just set, since alignment is meant to
            // remove exactly that many samples.
            const auto info = RunOrma(folder.Path(), {"info", "test_module", "--set", setting});
            EXPECT_NE(info.out.find("latency: " + std::to_string(latency) + " samples"), std::string::npos) << info.out;

            ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "aligned.wav", "-f",
                                                   form, "--set", setting}));
            // No gain is set, so an aligned render must equal the input exactly, whatever the
            // latency.
            EXPECT_EQ(ReadAudio(folder / "aligned.wav").samples, input) << what;

            ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "short.wav", "-o", "short-out.wav", "-f",
                                                   form, "--set", setting}));
            // With latency 1000, the 300-frame output must still hold every input frame unchanged,
            // although the delay is longer than the whole file.
            EXPECT_EQ(ReadAudio(folder / "short-out.wav").samples, Tones(300, 1)) << what;

            // --no-align keeps the delay, so the output is the input shifted later by the latency.
            ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "raw.wav", "-f", form,
                                                   "--set", setting, "--no-align"}));
            const Planar raw = ReadAudio(folder / "raw.wav").samples;
            ASSERT_EQ(raw[0].size(), 3000u) << what;
            // The raw output keeps the input's length. Its first latency samples are 0, sample i
            // is input sample i - latency after that, and the last latency input samples are not
            // in it. With latency 100: raw[99] is 0, raw[100] is input[0] and raw[2999] is
            // input[2899]. input[i - latency] is read only when i is at least the latency.
            for (std::size_t i = 0; i < 3000; ++i)
                ASSERT_EQ(raw[0][i], i < static_cast<std::size_t>(latency) ? 0.0f : input[0][i - latency])
                    << what << ", sample " << i;
        }
    }
}

// The mono-to-stereo type must give two channels from one. The first must equal the mono input;
// the second must have the same length, and its content is not checked.
TEST(Render, MonoInputIntoAMonoToStereoTypeGivesStereo)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "mono.wav", Tones(5000, 1), 44100);
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "mono.wav", "-o", "wide.wav", "--type", "tsMS"}));
    const Audio wide = ReadAudio(folder / "wide.wav");
    ASSERT_EQ(wide.info.channels, 2);
    EXPECT_EQ(wide.samples[0], Tones(5000, 1)[0]);
    EXPECT_EQ(wide.samples[1].size(), 5000u);
}

// Each case writes a mono input of 2000 frames at a given rate and format, renders it with the
// case's options, and checks the output's format, rate and length. With no options the format must
// be the input's; --bits or --float change only the sample encoding, never the container or rate.
TEST(Render, OutputKeepsTheInputsFormatAndRateUnlessAsked)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // rate and format describe the input, options are added to the render, and expected is the
    // output format those options must lead to.
    const struct {
        int rate;
        int format;
        std::vector<std::string> options;
        int expected;
    } cases[] = {
        {8000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {192000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {"--bits", "24"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"--float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"--bits", "16", "--realtime"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    // Every case reuses the names in and out, so --force replaces the previous case's output. The
    // names carry no extension, and the expected container is always the input's.
    for (const auto& c : cases) {
        WriteAudio(folder / "in", Tones(2000, 1), c.rate, c.format);
        std::vector<std::string> arguments{"render", "test_module", "in", "-o", "out", "--force"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ExpectRendered(RunOrma(folder.Path(), arguments));
        const Audio out = ReadAudio(folder / "out");
        EXPECT_EQ(out.info.format, c.expected) << c.rate;
        EXPECT_EQ(out.info.samplerate, c.rate);
        // The frame count must stay at 2000 in every case, including the one rendered in real time
        // with --bits 16.
        EXPECT_EQ(out.info.frames, 2000) << c.rate;
    }
}

// The plug-ins take 32-bit float: an input whose words hold more (32-bit integers, 64-bit float)
// comes back rounded to it, which a note says wherever the output's words would have held more.
TEST(Render, WordsDeeperThanThePluginsTakeDrawANote)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const struct {
        int format;
        std::vector<std::string> options;
        const char* note;  // empty: none
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, {}, "in: its 32-bit samples pass through the plug-in as 32-bit float"},
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, {}, "in: its 64-bit float samples pass through the plug-in as 32-bit float"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, {"--bits", "24"}, ""},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, ""},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"--bits", "32"}, ""},
    };
    // Each case writes a 500-frame mono input in the case's encoding and renders it to out with
    // the case's options. noted records whether the rounding note appeared. It must appear exactly
    // when the case names a note: for 32-bit integer and 64-bit float inputs kept at their depth.
    // It must not appear when --bits 24 narrows the output, nor for inputs that 32-bit float
    // already holds, even with --bits 32.
    for (const auto& c : cases) {
        WriteAudio(folder / "in", Tones(500, 1), 44100, c.format);
        std::vector<std::string> arguments{"render", "test_module", "in", "-o", "out", "--force"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult run = RunOrma(folder.Path(), arguments);
        ExpectRendered(run);
        const bool noted = run.err.find("pass through the plug-in as 32-bit float") != std::string::npos;
        EXPECT_EQ(noted, *c.note != 0) << run.err;
        // An empty note is found at position 0 of any text, so the rows without a note are checked
        // only through noted above.
        EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    }
}

// The inputs are WAV and FLAC at 16 bits, WAV with 32-bit float samples and WAV with unsigned
// 8-bit samples. Each case renders one of them to an output whose extension chooses the container.
// The sample encoding follows the input wherever that container holds it.
TEST(Render, TheOutputsExtensionNamesItsFileFormat)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(2000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(folder / "in.flac", Tones(2000, 1), 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    WriteAudio(folder / "float.wav", Tones(2000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    WriteAudio(folder / "u8.wav", Tones(2000, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    const struct {
        const char* input;
        const char* output;
        int expected;
        const char* note;
    } cases[] = {
        {"in.wav", "x.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
        {"in.flac", "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
        {"in.flac", "x.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ""},
        {"float.wav", "y.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "note: y.flac: FLAC holds no 32-bit float samples; written as 24-bit\n"},
        // Wave64 holds 8-bit samples unsigned, as WAV does.
        {"u8.wav", "x.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_U8, ""},
    };
    // Checks the container chosen by the extension and, for the float input into FLAC, the note
    // that the file was written as 24-bit. The note check passes trivially for the rows whose note
    // is empty.
    for (const auto& c : cases) {
        const auto run = RunOrma(folder.Path(), {"render", "test_module", c.input, "-o", c.output, "-f"});
        ExpectRendered(run);
        EXPECT_EQ(ReadAudio(folder / c.output).info.format, c.expected) << c.output;
        EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    }
    // .ogg is Vorbis and .opus Opus, at the rates Opus takes.
    WriteAudio(folder / "in48.wav", Tones(2000, 1), 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Both Ogg outputs come from a 48000 Hz input, one of the rates the error below lists for
    // Opus, and must keep all 2000 frames.
    for (const auto& [output, subtype] : {std::pair{"x.ogg", SF_FORMAT_VORBIS}, std::pair{"x.opus", SF_FORMAT_OPUS}}) {
        ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in48.wav", "-o", output}));
        const Audio out = ReadAudio(folder / output);
        EXPECT_EQ(out.info.format, SF_FORMAT_OGG | subtype) << output;
        EXPECT_EQ(out.info.frames, 2000) << output;
    }
    // Asking for 8 bits in Wave64 must give the unsigned 8-bit encoding, the same one the u8.wav
    // case above carried over.
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "x8.w64", "--bits", "8"}));
    EXPECT_EQ(ReadAudio(folder / "x8.w64").info.format, SF_FORMAT_W64 | SF_FORMAT_PCM_U8);
    // Each of these is bad usage, exit code 2, with the given message: 32-bit integers into FLAC,
    // float into FLAC, and Opus from a 44100 Hz input.
    ExpectErrors(folder, {{{"render", "test_module", "in.flac", "-o", "z.flac", "--bits", "32"}, 2,
                           "z.flac: FLAC cannot hold 32-bit samples; it holds 8-bit, 16-bit or 24-bit"},
                          {{"render", "test_module", "in.wav", "-o", "z.flac", "--float"}, 2,
                           "z.flac: FLAC cannot hold 32-bit float samples"},
                          {{"render", "test_module", "in.wav", "-o", "z.opus"}, 2,
                           "z.opus: Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not the input's 44100 Hz"}});
}

// Covers the summary note printed after a render. The note gives a peak and a count above full
// scale when the output is float and nothing is limited. Clipping into a 16-bit output draws a
// warning. The peak is measured after rounding to the output's words, samples just under full
// scale count as at it, and -q drops the note.
TEST(Render, PeakAndFullScaleAreReportedWithoutChangingTheAudio)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(4000, 1, 0.5), 44100);
    // The input holds tones of 0.5 amplitude, raised by 12 dB. The check matches only the prefix
    // "peak 5.9", fixing the whole decibels and the first decimal. A peak near 0.5 (-6.02 dBFS, as
    // the plain render at the end shows near -6.0) raised 12 dB lands near 5.98.
    const auto loud = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "loud.wav", "--set", "gain=12"});
    ExpectRendered(loud);
    EXPECT_NE(loud.err.find("note: loud.wav: 4000 frames, peak 5.9"), std::string::npos) << loud.err;
    // "(kept)" says the samples above full scale were written as they are, which the loop below
    // confirms sample by sample.
    EXPECT_NE(loud.err.find("samples above full scale (kept)\n"), std::string::npos) << loud.err;
    // Nothing was limited: every sample is the input at +12 dB, those above full scale included.
    const Audio written = ReadAudio(folder / "loud.wav");
    const Planar input = Tones(4000, 1, 0.5);
    // 3.98107 is 10^(12/20), the linear factor of +12 dB. Every sample must match within 1e-5,
    // including those above 1.0.
    for (std::size_t i = 0; i < 4000; ++i)
        ASSERT_NEAR(written.samples[0][i], input[0][i] * 3.98107f, 1e-5f) << i;

    // An integer format clips what lies above full scale, with a warning that -q keeps.
    for (const char* quiet : {"-f", "-qf"}) {
        // The render runs once with -f and once with -qf. The 16-bit integer output cannot hold
        // samples above full scale, and in both runs the warning makes the exit code 1.
        const auto clipped = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "clip.wav", "--set",
                                                     "gain=12", "--bits", "16", quiet});
        EXPECT_EQ(clipped.exitCode, 1);
        // The count in the warning must equal the number of samples in the float render whose
        // magnitude exceeds 1.0.
        const auto above = std::count_if(written.samples[0].begin(), written.samples[0].end(),
                                         [](float x) { return std::fabs(x) > 1; });
        EXPECT_NE(clipped.err.find("warning: clip.wav: " + std::to_string(above) +
                                   " samples above full scale clipped to it (WAV 16-bit); --float keeps them\n"),
                  std::string::npos)
            << clipped.err;
        // The note must appear with -f and not with -qf; the warning is checked in both runs.
        EXPECT_EQ(clipped.err.find("note:") == std::string::npos, quiet == std::string("-qf")) << clipped.err;
    }

    // The peak is that of the samples written: silence where the plug-in's output rounds to 0.
    Planar faint(1, std::vector<float>(1000, 0.0f));
    // One sample of 1e-6 in 1000 of silence. At 16 bits a step is 1/32768 ≈ 3.05e-5, so the sample
    // rounds to 0 and the peak is -inf dBFS. At 24 bits a step is about 1.19e-7, so the sample
    // rounds to 8 steps ≈ 9.54e-7, about -120.4 dBFS. --no-dither leaves rounding alone to decide
    // the written value.
    faint[0][500] = 1e-6f;
    WriteAudio(folder / "faint.wav", faint, 44100);
    for (const auto& [bits, peak] : {std::pair{"16", "peak -inf dBFS, "}, std::pair{"24", "peak -120.4"}}) {
        const auto run = RunOrma(folder.Path(), {"render", "test_module", "faint.wav", "-o", "faint-out.wav", "-f",
                                                 "--bits", bits, "--no-dither"});
        ExpectRendered(run);
        EXPECT_NE(run.err.find(peak), std::string::npos) << run.err;
    }

    // Samples that a plug-in limited to just below full scale are at full scale too.
    Planar limited = Tones(4000, 1, 0.5);
    // Samples 100 to 149, 50 in all, alternate between +0.99999 and -0.99999. 20·log10(0.99999) ≈
    // -0.0000869 dB, which the note prints as 0.00, and all 50 must be counted as at full scale.
    for (std::size_t i = 100; i < 150; ++i)
        limited[0][i] = i % 2 ? 0.99999f : -0.99999f;
    WriteAudio(folder / "limited.wav", limited, 44100);
    const auto atLimit = RunOrma(folder.Path(), {"render", "test_module", "limited.wav", "-o", "limited-out.wav"});
    ExpectRendered(atLimit);
    EXPECT_NE(atLimit.err.find("peak 0.00 dBFS, 50 samples at full scale\n"), std::string::npos) << atLimit.err;

    // -q alone leaves standard error empty when the render draws no warning.
    const auto quiet = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "quiet.wav", "-q"});
    ExpectRendered(quiet);
    EXPECT_EQ(quiet.err, "");
    // The plain render of the 0.5-amplitude tones must report a peak near -6.0 dBFS and no samples
    // at full scale.
    const auto clean = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "clean.wav"});
    EXPECT_NE(clean.err.find("peak -6.0"), std::string::npos) << clean.err;
    EXPECT_NE(clean.err.find(", no samples at full scale\n"), std::string::npos) << clean.err;
}

// Renders one second of tones at 48000 Hz, raised 12 dB, both offline and in real time, with
// meters written to m.csv. The CSV is then read back: a header naming the output meter and its
// clip flag, followed by one row per tick.
TEST(Render, MetersAreWrittenAtEveryTickAsCsv)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(48000, 1, 0.5), 48000);
    for (const char* form : {"--type=tsAS", "--realtime"}) {
        ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.wav", "--meters",
                                               "m.csv", "-f", form, "--set", "gain=12"}));
        std::istringstream csv(folder.ReadText("m.csv"));
        std::string line;
        // The first line is the header; each later line is parsed as seconds, level and clip flag.
        std::getline(csv, line);
        EXPECT_EQ(line, "seconds,\"Output\",\"Output clip\"");
        int rows = 0;
        int clips = 0;
        while (std::getline(csv, line)) {
            ++rows;
            double seconds = 0, level = 0;
            int clip = 0;
            // sscanf must fill all three fields, so a row with a missing or malformed field stops
            // the test at once.
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%d", &seconds, &level, &clip), 3) << line;
            // Row n is stamped n/60 seconds: about 0.016667 s for the first row and 1.0 s for the
            // 60th, so no row is stamped 0.
            EXPECT_NEAR(seconds, rows / 60.0, 1e-5);
            EXPECT_LE(level, 1.0);
            clips += clip;
        }
        // One second at 60 rows per second gives 60 rows in both forms. At least one row must flag
        // a clip, while the level column itself stays at or below 1.0.
        EXPECT_EQ(rows, 60) << form;
        EXPECT_GT(clips, 0) << form;  // the tones' peaks pass full scale at +12 dB
    }
}

// A file with more channels than any type of the form takes runs through a mono type once per
// channel, with the same settings: each channel comes out as it would alone, lined up, with a set
// of meter columns per instance.
TEST(Render, AMonoTypeRunsOncePerChannelOfAWiderFile)
{
    // The three channels of tones are written as one file and also as three mono files, so each
    // channel of the combined render can be compared with a render of that channel alone.
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar three = Tones(5000, 3);
    WriteAudio(folder / "three.wav", three, 44100);
    for (std::size_t c = 0; c < three.size(); ++c)
        WriteAudio(folder / ("ch" + std::to_string(c) + ".wav"), Planar{three[c]}, 44100);
    // A gain and a 100-sample latency apply to every render. -f lets each pass replace the
    // previous pass's out.wav and alone.wav.
    const std::vector<std::string> settings{"--set", "gain=-6", "--set", "ltcy=100", "-f"};
    for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
             {}, {"--realtime"}, {"--realtime", "--block", "random", "--seed", "5"}}) {
        // The label is "offline" for the empty form; otherwise it is the form's last argument,
        // "--realtime" or "5".
        const std::string what = form.empty() ? "offline" : form.back();
        std::vector<std::string> arguments{"render", "test_module", "three.wav", "-o", "out.wav", "--meters", "m.csv"};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        arguments.insert(arguments.end(), form.begin(), form.end());
        const auto run = RunOrma(folder.Path(), arguments);
        ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
        // The note must name the type used, tsAS offline and tsRT in real time, and say that each
        // of the 3 channels got its own instance.
        EXPECT_NE(run.err.find(std::string("note: three.wav: test_module '") + (form.empty() ? "tsAS" : "tsRT") +
                               "' takes 1 channel; each of the 3 channels runs through its own instance, with the "
                               "same settings\n"),
                  std::string::npos)
            << run.err;
        const Audio out = ReadAudio(folder / "out.wav");
        ASSERT_EQ(out.samples.size(), 3u) << what;
        // Each channel of the combined output must equal, sample for sample, a render of that
        // channel alone with the same settings and form. In the random case that means seed 5 for
        // both renders.
        for (std::size_t c = 0; c < three.size(); ++c) {
            std::vector<std::string> alone{"render", "test_module", "ch" + std::to_string(c) + ".wav", "-o", "alone.wav"};
            alone.insert(alone.end(), settings.begin(), settings.end());
            alone.insert(alone.end(), form.begin(), form.end());
            ASSERT_EQ(RunOrma(folder.Path(), alone).exitCode, 0);
            EXPECT_EQ(out.samples[c], ReadAudio(folder / "alone.wav").samples.at(0)) << what << ", channel " << c;
        }
        // The meter header must hold an Output column and a clip column for each instance,
        // numbered from channel 1.
        const std::string header = Lines(folder.ReadText("m.csv")).at(0);
        EXPECT_EQ(header, "seconds,\"Output (channel 1)\",\"Output (channel 1) clip\",\"Output (channel 2)\","
                          "\"Output (channel 2) clip\",\"Output (channel 3)\",\"Output (channel 3) clip\"");
    }
}

// The plug-ins with mono types only take a stereo file the same way, in both forms: each channel
// as its own mono render (LISPA's latency removed, a column set per instance for its meter and
// KORDE's two).
TEST(Render, MonoPlugInsRunOncePerChannelOfAStereoFile)
{
    // There is no REQUIRE_TEST_MODULE here. Each plug-in is tried only if its .dpm file exists in
    // the build's module folder, and is skipped otherwise.
    TemporaryFolder folder;
    const Planar stereo = Tones(44100, 2, 0.4);
    WriteAudio(folder / "stereo.wav", stereo, 44100);
    WriteAudio(folder / "left.wav", Planar{stereo[0]}, 44100);
    WriteAudio(folder / "right.wav", Planar{stereo[1]}, 44100);
    // plugin is the module given to render, setting is one --set value, and meters is the expected
    // first CSV line. An empty meters leaves out both --meters and the header check.
    const struct {
        const char* plugin;
        const char* setting;
        const char* meters;  // the CSV header, "" without meters
    } plugins[] = {
        {"laryne", "Laryne Length=1.35", ""},
        {"lispa", "Threshold=-50", "seconds,\"Gain Reduction (channel 1)\",\"Gain Reduction (channel 1) clip\","
                                   "\"Gain Reduction (channel 2)\",\"Gain Reduction (channel 2) clip\""},
        {"korde", "Gain=12", "seconds,\"Input (channel 1)\",\"Input (channel 1) clip\",\"Output (channel 1)\","
                             "\"Output (channel 1) clip\",\"Input (channel 2)\",\"Input (channel 2) clip\","
                             "\"Output (channel 2)\",\"Output (channel 2) clip\""},
    };
    for (const auto& p : plugins) {
        if (!std::filesystem::exists(std::filesystem::path(ORMA_BUILD_MODULE_DIR) / (std::string(p.plugin) + ".dpm")))
            continue;
        // Each plug-in runs offline and in real time. The stereo render is compared, channel by
        // channel, with mono renders of left.wav and right.wav that use the same setting and form.
        for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{{}, {"--realtime"}}) {
            const std::string what = std::string(p.plugin) + (form.empty() ? " offline" : " real time");
            std::vector<std::string> arguments{"render", p.plugin, "stereo.wav", "-o", "out.wav", "-f", "--set", p.setting};
            if (*p.meters)
                arguments.insert(arguments.end(), {"--meters", "m.csv"});
            arguments.insert(arguments.end(), form.begin(), form.end());
            const auto run = RunOrma(folder.Path(), arguments);
            ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
            // The note about one instance per channel must name both channels.
            EXPECT_NE(run.err.find("each of the 2 channels runs through its own instance"), std::string::npos) << run.err;
            const Audio out = ReadAudio(folder / "out.wav");
            ASSERT_EQ(out.samples.size(), 2u) << what;
            for (const char* side : {"left", "right"}) {
                std::vector<std::string> alone{"render", p.plugin, std::string(side) + ".wav", "-o", "alone.wav", "-f",
                                               "--set", p.setting};
                alone.insert(alone.end(), form.begin(), form.end());
                ASSERT_EQ(RunOrma(folder.Path(), alone).exitCode, 0) << what;
                // The first letter of side picks the channel: 'l' gives 0 and 'r' gives 1.
                EXPECT_EQ(out.samples[side[0] == 'l' ? 0 : 1], ReadAudio(folder / "alone.wav").samples.at(0))
                    << what << ", " << side;
            }
            // The header lists the columns instance by instance in channel order. For korde,
            // channel 1's Input and Output pairs come before channel 2's.
            if (*p.meters) {
                EXPECT_EQ(Lines(folder.ReadText("m.csv")).at(0), p.meters) << what;
            }
        }
    }
}

// Three inputs go into the out folder, and the middle one holds text, not audio. It fails with an
// error, the other two still render, and the exit code is 1 with a count of the failed inputs.
TEST(Render, SeveralInputsGoOnAfterAFailureAndReportIt)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "a.wav", Tones(1000, 1), 44100);
    folder.WriteText("bad.wav", "no audio here");
    WriteAudio(folder / "c.wav", Tones(1000, 2), 44100);
    std::filesystem::create_directory(folder / "out");
    const auto run = RunOrma(folder.Path(), {"render", "test_module", "a.wav", "bad.wav", "c.wav", "-o", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("error: cannot read audio file bad.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("error: 1 of 3 inputs failed"), std::string::npos) << run.err;
    // Exactly two files must end up in out, so the failed input leaves no output behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"), {}), 2);
    // Each output keeps its input's name inside out, and its samples are unchanged.
    EXPECT_EQ(ReadAudio(folder / "out" / "a.wav").samples, Tones(1000, 1));
    EXPECT_EQ(ReadAudio(folder / "out" / "c.wav").samples, Tones(1000, 2));
}

// Writes the render to the null device, to a link to that device, and to a named pipe. Each of
// them must stay what it was, not be replaced by a regular file.
TEST(Render, DevicesAndPipesAreWrittenInPlaceAndNeverReplaced)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar input = Tones(3000, 1);
    // AU is among the formats that the pipe refusal message further down lists as ones a pipe
    // takes.
    WriteAudio(folder / "in.au", input, 44100, SF_FORMAT_AU | SF_FORMAT_FLOAT);

    // The null device needs no --force; through a link with --force it is still the device.
    EXPECT_EQ(RunOrma(folder.Path(), {"render", "test_module", "in.au", "-o", "/dev/null"}).exitCode, 0);
    // mynull points at /dev/null. With -f the render must go through the link to the device,
    // leaving the link a link and the device a character device.
    std::filesystem::create_symlink("/dev/null", folder / "mynull");
    const auto linked = RunOrma(folder.Path(), {"render", "test_module", "in.au", "-o", "mynull", "-f"});
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "mynull"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // The folder still holds only the input and the link, so no file was made beside them.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.au", "mynull"}));

    // A named pipe: what a reader gets is the whole render; the pipe stays a pipe.
    ASSERT_EQ(mkfifo((folder / "pipe.au").c_str(), 0600), 0);
    std::string received;
    // The reader thread's fopen blocks until a writer opens the pipe, since on POSIX systems
    // opening a FIFO for reading waits for a writer. The thread then reads 4096-byte chunks until
    // end of file, which comes when the writer closes. It runs on its own thread because the main
    // thread is inside RunOrma meanwhile.
    std::thread reader([&] {
        if (FILE* pipe = std::fopen((folder / "pipe.au").c_str(), "rb")) {
            char chunk[4096];
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
                received.append(chunk, got);
            std::fclose(pipe);
        }
    });
    const auto piped = RunOrma(folder.Path(), {"render", "test_module", "in.au", "-o", "pipe.au"});
    // Should orma have failed before opening the pipe, this releases the reader.
    if (const int unblock = open((folder / "pipe.au").c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0)
        close(unblock);
    // The join comes after the unblocking open, so a reader still stuck in fopen cannot hang the
    // test.
    reader.join();
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe.au"));
    // The received bytes are saved as a file so that ReadAudio can decode them. They must hold the
    // whole input, unchanged.
    folder.WriteText("received.au", received);
    EXPECT_EQ(ReadAudio(folder / "received.au").samples, input);
}

// Covers outputs reached through links. First it checks the errors for each link case, with or
// without --force. Then it makes a forced render through a two-link chain and another through a
// dangling link.
TEST(Render, AnOutputThatIsALinkIsWrittenThroughItAndTheLinkStays)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar input = Tones(2000, 1);
    WriteAudio(folder / "in.wav", input, 44100);
    std::filesystem::create_directory(folder / "takes");
    folder.WriteText("takes/real.wav", "an earlier render");
    // The 0640 mode set here is checked after the render, to show that the replaced file keeps it.
    chmod((folder / "takes" / "real.wav").c_str(), 0640);
    // chain.wav -> link.wav -> takes/real.wav; dangling.wav -> takes/new.wav (missing).
    std::filesystem::create_symlink("takes/real.wav", folder / "link.wav");
    std::filesystem::create_symlink("link.wav", folder / "chain.wav");
    std::filesystem::create_symlink("takes/new.wav", folder / "dangling.wav");
    // nowhere.wav points into a folder that does not exist, to_input_again.wav reaches in.wav
    // through two links, and loop/a and loop/b point at each other.
    std::filesystem::create_symlink("nowhere/new.wav", folder / "nowhere.wav");
    std::filesystem::create_symlink("in.wav", folder / "to_input.wav");
    std::filesystem::create_symlink("to_input.wav", folder / "to_input_again.wav");
    std::filesystem::create_directory(folder / "loop");
    std::filesystem::create_symlink("b", folder / "loop" / "a");
    std::filesystem::create_symlink("a", folder / "loop" / "b");

    // Returns only the argument list, used both by RunOrma and by the error table below; force
    // adds -f.
    const auto render = [](const std::string& output, bool force) {
        std::vector<std::string> arguments{"render", "test_module", "in.wav", "-o", output};
        if (force)
            arguments.push_back("-f");
        return arguments;
    };
    // Every case is bad usage with exit code 2. Without --force, an existing chain or dangling
    // link is refused, and the message names the file that would be written. Even with --force, a
    // missing folder, an output that resolves to the input, and a link loop are refused.
    ExpectErrors(folder,
                 {{render("chain.wav", false), 2, "chain.wav exists (a link to takes/real.wav); use --force to replace "
                                                  "takes/real.wav"},
                  {render("dangling.wav", false), 2,
                   "dangling.wav exists (a link to takes/new.wav, which does not exist); use --force to write "
                   "takes/new.wav"},
                  {render("nowhere.wav", true), 2, "nowhere.wav is a link to nowhere/new.wav, whose folder does not exist"},
                  {render("to_input_again.wav", true), 2, "the output is the input file"},
                  {render("loop/a", true), 2, "loop/a: too many levels of symbolic links"}});

    // The file at the end of the chain is replaced (keeping its mode); the links stay links.
    ExpectRendered(RunOrma(folder.Path(), render("chain.wav", true)));
    // Both links keep their targets after the forced render; only takes/real.wav changes, and it
    // now holds the input's samples.
    EXPECT_EQ(std::filesystem::read_symlink(folder / "chain.wav"), "link.wav");
    EXPECT_EQ(std::filesystem::read_symlink(folder / "link.wav"), "takes/real.wav");
    EXPECT_EQ(ReadAudio(folder / "takes" / "real.wav").samples, input);
    struct stat status{};
    ASSERT_EQ(stat((folder / "takes" / "real.wav").c_str(), &status), 0);
    // Only the permission bits are compared, masked with 0777.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // A dangling link makes the file it names.
    ExpectRendered(RunOrma(folder.Path(), render("dangling.wav", true)));
    // dangling.wav stays a link, and takes/new.wav, which it names, now holds the render.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling.wav"));
    EXPECT_EQ(ReadAudio(folder / "takes" / "new.wav").samples, input);

    // The names are listed in sorted order. The top folder must hold exactly these, so nothing new
    // appeared there, and takes must hold just real.wav and new.wav.
    const std::vector<std::string> links{"chain.wav",   "dangling.wav", "in.wav",       "link.wav",          "loop",
                                         "nowhere.wav", "takes",        "to_input.wav", "to_input_again.wav"};
    EXPECT_EQ(folder.Names(), links);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "takes"), {}), 2);
}

// Three parts: a WAV written to a pipe with its sizes filled in before the samples, a FLAC stream
// the same size as a file render, and an AIFF output refused before any byte is written.
TEST(Render, APipeTakesWavAndFlacAsStreamsAndRefusesWhatItCannotTake)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar input = Tones(3000, 2);
    WriteAudio(folder / "in.wav", input, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The expected samples are read back from the 16-bit file, so the comparisons use the input
    // after its 16-bit rounding.
    const Planar written = ReadAudio(folder / "in.wav").samples;

    // WAV with the sizes of the input's length, known before the render, which orma reads back
    // without a warning.
    for (const char* sampleFormat : {"--bits=16", "--float"}) {
        // Each pass sets up its own PipeReader on the same path and removes the pipe at the end of
        // the pass.
        PipeReader pipe(folder / "pipe.wav");
        const auto piped = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "pipe.wav", sampleFormat});
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        const std::string received = pipe.Received();
        std::filesystem::remove(folder / "pipe.wav");
        const std::size_t data = received.find("data");
        ASSERT_NE(data, std::string::npos);
        // The data size is 3000 frames × 2 channels × 2 bytes = 12000 for 16-bit samples, and × 4
        // bytes = 24000 for float. The size field 4 bytes after "data" must hold this. The RIFF
        // size at byte 4 must be data + dataBytes, because the file is data + 8 + dataBytes long
        // and the RIFF size leaves out the file's first 8 bytes.
        const std::uint32_t dataBytes = 3000 * 2 * (sampleFormat == std::string("--float") ? 4 : 2);
        EXPECT_EQ(LittleEndian32(received, data + 4), dataBytes) << sampleFormat;
        EXPECT_EQ(LittleEndian32(received, 4), data + dataBytes) << sampleFormat;
        // Nothing may follow the samples.
        EXPECT_EQ(received.size(), data + 8 + dataBytes);
        folder.WriteText("received.wav", received);
        EXPECT_EQ(ReadToTheEnd(folder / "received.wav"), written) << sampleFormat;
        // Rendering the received file again must draw no warning, since its header's sizes agree
        // with the bytes that follow them.
        const auto again = RunOrma(folder.Path(), {"render", "test_module", "received.wav", "-o", "again.wav", "-f"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.err.find("warning"), std::string::npos) << again.err;
    }

    // FLAC without its length (it is known only at the end), and nothing after the stream: as long
    // as the same render into a file.
    {
        PipeReader pipe(folder / "pipe.flac");
        EXPECT_EQ(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "pipe.flac"}).exitCode, 0);
        folder.WriteText("received.flac", pipe.Received());
        ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "file.flac"}));
        // The piped stream must be as long as a render of the same input into file.flac, so
        // nothing extra reaches the pipe.
        EXPECT_EQ(folder.ReadText("received.flac").size(), folder.ReadText("file.flac").size());
        EXPECT_EQ(ReadToTheEnd(folder / "received.flac"), written);
    }

    // A format whose header is completed last is refused; the pipe is opened and closed without a
    // byte, so that a reader waiting on it sees the end.
    PipeReader pipe(folder / "pipe.aiff");
    // The reader is waiting on the pipe before orma runs, so the refusal has to leave a waiting
    // reader able to finish.
    pipe.AwaitWaiting();
    const auto refused = RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "pipe.aiff"});
    // The refusal is bad usage, exit code 2, and standard error holds only the message listing the
    // formats a pipe takes.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "error: pipe.aiff: a pipe takes no AIFF (its header is completed last); it takes WAV, FLAC, "
                           "AU, OGG or RAW\n");
    // The reader must have ended without help from the test and received no bytes, and the pipe
    // must still be a FIFO.
    EXPECT_TRUE(pipe.EndedUnaided()) << "the reader still waits for a writer";
    EXPECT_EQ(pipe.Received(), "");
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe.aiff"));
}

// Renders a 24-bit input with --float and checks the WAV header byte by byte.
TEST(Render, AFloatWavHasTheFmtChunkOfAFormatOtherThanPcm)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const Planar input = Tones(2000, 1);
    WriteAudio(folder / "in.wav", input, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.wav", "--float"}));
    const std::string bytes = folder.ReadText("out.wav");
    // fmt: 18 bytes, IEEE float (3), cbSize 0; the frames in fact; the sizes of the whole.
    ASSERT_EQ(bytes.compare(12, 8, std::string("fmt \x12\0\0\0", 8)), 0);
    // Layout checked: "fmt " at 12 with size 18 at 16, the format tag at 20, and cbSize at 36 (20
    // + 18 - 2). Then come the fact chunk's ID at 38, its size at 42 and its frame count at 46.
    EXPECT_EQ(bytes.compare(20, 2, std::string("\x03\0", 2)), 0);
    EXPECT_EQ(bytes.compare(36, 2, std::string("\0\0", 2)), 0);
    EXPECT_EQ(bytes.compare(38, 4, "fact"), 0);
    EXPECT_EQ(LittleEndian32(bytes, 46), 2000u);
    // The RIFF size must be the file's size less its first 8 bytes.
    EXPECT_EQ(LittleEndian32(bytes, 4), bytes.size() - 8);
    const std::size_t data = bytes.find("data");
    // 2000 mono frames of 4-byte float make 8000 data bytes, and they must be the last thing in
    // the file.
    EXPECT_EQ(LittleEndian32(bytes, data + 4), 2000u * 4);
    EXPECT_EQ(bytes.size(), data + 8 + 2000 * 4);
    // Float holds the 24-bit input's values exactly, so the output must decode to the same
    // samples.
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReadAudio(folder / "in.wav").samples);
}

// The input is written with libsndfile directly so that it carries title, artist, comment and
// software strings. Each output format tried must carry the three texts through unchanged.
TEST(Render, TheInputsTextMetadataGoesToTheOutputWhereItsFormatHoldsIt)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const std::vector<std::pair<int, std::string>> texts{
        {SF_STR_TITLE, "A title"}, {SF_STR_ARTIST, "An artist"}, {SF_STR_COMMENT, "A comment"}};
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((folder / "in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    for (const auto& [type, text] : texts)
        sf_set_string(file, type, text.c_str());
    // The software string is kept apart from the texts because its check below is looser.
    sf_set_string(file, SF_STR_SOFTWARE, "A recorder");
    const Planar tones = Tones(1000, 1);
    // With one channel, the 1000 frames written are the 1000 samples of tones[0].
    sf_writef_float(file, tones[0].data(), 1000);
    sf_close(file);

    for (const char* output : {"out.wav", "out.flac", "out.aiff", "out.opus"}) {
        ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", output}));
        SF_INFO outInfo{};
        SNDFILE* out = sf_open((folder / output).c_str(), SFM_READ, &outInfo);
        ASSERT_NE(out, nullptr) << output;
        for (const auto& [type, text] : texts) {
            const char* carried = sf_get_string(out, type);
            // A string sf_get_string cannot find comes back null and is compared as empty, so a
            // dropped text fails with a readable message.
            EXPECT_EQ(carried ? carried : "", text) << output << " " << type;
        }
        const char* software = sf_get_string(out, SF_STR_SOFTWARE);
        // rfind at position 0 is a prefix test: the output's software string must begin with "A
        // recorder" and may carry more after it.
        EXPECT_EQ(std::string(software ? software : "").rfind("A recorder", 0), 0u) << output;
        sf_close(out);
    }
    // AU holds no texts: the audio is written without them.
    ExpectRendered(RunOrma(folder.Path(), {"render", "test_module", "in.wav", "-o", "out.au"}));
    // The AU render must still succeed and keep all 1000 frames.
    EXPECT_EQ(ReadAudio(folder / "out.au").info.frames, 1000);
}

// Covers cut-short inputs, whole files with odd endings that must draw no warning, stream headers
// with unknown sizes, headers that announce fewer frames than follow, and a batch that mixes whole
// and cut inputs.
TEST(Render, AFileCutShortIsRenderedAsFarAsItGoesWithAWarning)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    const struct {
        const char* name;
        int format;
        int announced;
    } cases[] = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6000},
        {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 6000},
        {"cut.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 6000},
    };
    for (const auto& c : cases) {
        // Each case writes 6000 stereo frames in its format and keeps the first half of the bytes,
        // so the header still announces 6000 frames.
        WriteAudio(folder / "whole", Tones(c.announced, 2), 44100, c.format);
        const std::string bytes = folder.ReadText("whole");
        folder.WriteText(c.name, bytes.substr(0, bytes.size() / 2));
        // present is the frame count libsndfile reads from the cut file; the warning must name it,
        // and it must be below 6000.
        const int present = static_cast<int>(ReadAudio(folder / c.name).info.frames);
        ASSERT_LT(present, c.announced);

        const auto run = RunOrma(folder.Path(), {"render", "test_module", c.name, "-o", "out", "-f"});
        // A cut-short input gives exit code 1, and the output must equal the render of whatever
        // can be read of the input.
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.err.find("warning: " + std::string(c.name) + ": the file is cut short: its header announces " +
                               std::to_string(c.announced) + " frames, " + std::to_string(present) +
                               " are there; out holds the render of what is there\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadAudio(folder / "out").samples, ReadAudio(folder / c.name).samples) << c.name;
    }

    // A whole file with a chunk after its samples draws no warning; among several inputs, the one
    // cut short makes the exit code 1 while the others render.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((folder / "tagged.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const Planar tones = Tones(3000, 1);
    sf_writef_float(file, tones[0].data(), 3000);
    // The title is set after sf_writef_float, which is how this file gets a chunk after its
    // samples.
    sf_set_string(file, SF_STR_TITLE, "a title after the samples");
    sf_close(file);
    // Nor does odd-sized data without the pad byte after it, which many writers leave out.
    WriteAudio(folder / "padded.wav", Tones(1001, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // 1001 frames of 24-bit mono make 3003 data bytes, an odd count, so a pad byte follows.
    // Cutting the file's last byte removes it.
    const std::string padded = folder.ReadText("padded.wav");
    folder.WriteText("unpadded.wav", padded.substr(0, padded.size() - 1));
    // Neither file may draw a warning or a non-zero exit code.
    for (const char* whole : {"tagged.wav", "unpadded.wav"}) {
        const auto run = RunOrma(folder.Path(), {"render", "test_module", whole, "-o", "whole-out.wav", "-f"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }

    // A stream's header, written before its length was known, announces nothing: read to the end.
    WriteAudio(folder / "whole.wav", tones, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string whole = folder.ReadText("whole.wav");
    // dataSize is the offset of the data chunk's size field, 4 bytes past "data", so dataSize - 4
    // is where "data" starts.
    const auto dataSize = whole.find("data") + 4;
    // Each value is written as the data size. With 0x7FFFF000 the RIFF size is that value plus the
    // offset of "data", as in a consistent header; with 0xFFFFFFFF both fields hold 0xFFFFFFFF.
    for (const std::uint32_t unknown : {0x7FFFF000u, 0xFFFFFFFFu}) {
        std::string stream = whole;
        const std::uint32_t riffSize =
            unknown == 0xFFFFFFFFu ? unknown : unknown + static_cast<std::uint32_t>(dataSize - 4);
        // Both 32-bit fields are written little-endian, least significant byte first.
        for (int i = 0; i < 4; ++i) {
            stream[4 + static_cast<std::size_t>(i)] = static_cast<char>(riffSize >> (8 * i));
            stream[dataSize + static_cast<std::size_t>(i)] = static_cast<char>(unknown >> (8 * i));
        }
        folder.WriteText("stream.wav", stream);
        const auto run = RunOrma(folder.Path(), {"render", "test_module", "stream.wav", "-o", "stream-out.wav", "-f"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        // The render must hold all 3000 frames of the whole file, whatever the size fields claim.
        EXPECT_EQ(ReadAudio(folder / "stream-out.wav").samples, ReadAudio(folder / "whole.wav").samples);
    }

    // A header that announces fewer frames than follow: those are rendered, with a warning.
    const struct {
        const char* name;
        int format;
        const char* sizeField;  // the sound data's chunk, whose size is halved
        bool bigEndian;
    } shorter[] = {
        {"short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "data", false},
        {"short.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "SSND", true},
        {"short.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, nullptr, true},
    };
    // Each case writes 3000 mono 16-bit frames, then rewrites one size field so that the header
    // announces 1000 frames.
    for (const auto& c : shorter) {
        WriteAudio(folder / "whole", tones, 44100, c.format);
        std::string bytes = folder.ReadText("whole");
        // AU: the data size at byte 8; the others: the size after the chunk's ID. AIFF's SSND
        // chunk holds 8 bytes before its samples.
        const std::size_t field = c.sizeField ? bytes.find(c.sizeField) + 4 : 8;
        const std::uint32_t extra = c.sizeField && std::string(c.sizeField) == "SSND" ? 8 : 0;
        // 1000 frames × 2 bytes = 2000 bytes. AIFF's SSND size also counts the 8 bytes before the
        // samples, giving 2008.
        const std::uint32_t size = 1000 * 2 + extra;
        // Big-endian formats put the most significant byte first, so byte i of the value goes to
        // position 3 - i.
        for (int i = 0; i < 4; ++i)
            bytes[field + static_cast<std::size_t>(c.bigEndian ? 3 - i : i)] = static_cast<char>(size >> (8 * i));
        folder.WriteText(c.name, bytes);
        const auto run = RunOrma(folder.Path(), {"render", "test_module", c.name, "-o", "short-out.wav", "-f"});
        // The exit code must be 1, and the warning must count 2000 more frames: the 3000 written
        // less the 1000 announced.
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.err.find("warning: " + std::string(c.name) + ": its header announces 1000 frames, but 2000 more "
                               "frames follow them in the file; short-out.wav holds the render of the 1000 announced only\n"),
                  std::string::npos)
            << run.err;
        const Planar rendered = ReadAudio(folder / "short-out.wav").samples;
        Planar first = ReadAudio(folder / "whole").samples;
        // The expected output is the whole file's first 1000 frames.
        first[0].resize(1000);
        EXPECT_EQ(rendered, first) << c.name;
    }

    std::filesystem::create_directory(folder / "batch");
    // tagged.wav is whole, and cut.wav is the cut-short WAV left by the first loop. Both outputs
    // must exist in batch, and the cut input makes the exit code 1.
    const auto batch = RunOrma(folder.Path(), {"render", "test_module", "tagged.wav", "cut.wav", "-o", "batch"});
    EXPECT_EQ(batch.exitCode, 1) << batch.err;
    EXPECT_NE(batch.err.find("warning: cut.wav: the file is cut short"), std::string::npos) << batch.err;
    EXPECT_EQ(ReadAudio(folder / "batch" / "tagged.wav").samples.front().size(), 3000u);
    EXPECT_TRUE(std::filesystem::exists(folder / "batch" / "cut.wav"));
}

// Infinities are placed at four indices of the input. Three renders are made: the default, real
// time with 7-frame blocks, and a silent polarity. Each must warn of 4 non-finite samples, give
// exit code 1, and write 0 in their place.
TEST(Render, NonFiniteSamplesFromThePluginAreWrittenAsZeroWithAWarning)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // The tests' module passes infinities through (times its gain) and makes NaN of them when silent.
    Planar input = Tones(5000, 1);
    const std::vector<std::size_t> bad{10, 11, 2000, 4999};
    // Odd indices get -inf and even ones +inf, so 10 and 2000 are +inf and 11 and 4999 are -inf.
    for (std::size_t i : bad)
        input[0][i] = i % 2 ? -INFINITY : INFINITY;
    WriteAudio(folder / "in.wav", input, 44100);
    for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
             {}, {"--realtime", "--block", "7"}, {"--set", "pola=silent"}}) {
        std::vector<std::string> arguments{"render", "test_module", "in.wav", "-o", "out.wav", "-f"};
        arguments.insert(arguments.end(), form.begin(), form.end());
        const auto run = RunOrma(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("warning: out.wav: 4 samples from the plug-in were not finite (NaN or infinity); "
                               "written as 0\n"),
                  std::string::npos)
            << run.err;
        const Planar out = ReadAudio(folder / "out.wav").samples;
        ASSERT_EQ(out[0].size(), 5000u);
        for (std::size_t i = 0; i < 5000; ++i) {
            // With pola=silent every sample must be 0. Otherwise only the four bad indices are 0,
            // and the rest must equal the input, as no gain is set.
            const bool silent = !form.empty() && form.back() == "pola=silent";
            const bool replaced = std::find(bad.begin(), bad.end(), i) != bad.end();
            ASSERT_EQ(out[0][i], replaced || silent ? 0.0f : input[0][i]) << i;
        }
    }
}

// -q and -f are tried before the command and after it, in long and short forms, and joined with
// another flag. Each form must replace out.wav and print nothing.
TEST(Render, QuietAndForceWorkBeforeTheCommandAndCombined)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "in.wav", Tones(1000, 1), 44100);
    folder.WriteText("out.wav", "an earlier render");
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"-q", "render", "test_module", "in.wav", "-o", "out.wav", "-f"},
             {"--quiet", "render", "test_module", "in.wav", "-fo", "out.wav"},
             {"render", "test_module", "in.wav", "-o", "out.wav", "-fq"}}) {
        const auto run = RunOrma(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadAudio(folder / "out.wav").samples, Tones(1000, 1));
        // The output is put back as a text file, so that each form has an existing file to
        // replace.
        std::filesystem::remove(folder / "out.wav");
        folder.WriteText("out.wav", "an earlier render");
    }
    // -qh joins -q and -h. Help goes to standard output and must begin with the usage line.
    const auto help = RunOrma(folder.Path(), {"-qh"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: orma [-q] COMMAND", 0), 0u);
}

TEST(Render, ABatchFailsWithTheExitCodeOfOneInput)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    WriteAudio(folder / "a.wav", Tones(1000, 1), 44100);
    WriteAudio(folder / "b.wav", Tones(1000, 1), 44100);
    WriteAudio(folder / "low.wav", Tones(1000, 1), 8000);
    std::filesystem::create_directory(folder / "out");
    folder.WriteText("out/b.wav", "an earlier render");

    // An existing output is bad usage, found before anything renders, with one input or several.
    ExpectErrors(folder, {{{"render", "test_module", "b.wav", "-o", "out/b.wav"}, 2, "out/b.wav exists"},
                          {{"render", "test_module", "a.wav", "b.wav", "-o", "out"}, 2, "out/b.wav exists"}});

    // A failure of one input lets the others render; the code is the worst failure's. The module
    // refuses a latency of 900 at 8000 Hz: bad usage, as with that input alone.
    const auto batch = RunOrma(folder.Path(), {"render", "test_module", "low.wav", "a.wav", "-o", "out", "--set",
                                               "ltcy=900", "-q"});
    // The exit code is 2, the worst among the inputs, even though a.wav rendered; with -q, only
    // the two errors remain.
    EXPECT_EQ(batch.exitCode, 2) << batch.err;
    EXPECT_EQ(batch.err, "error: low.wav: test_module refuses Latency (ltcy) = 900 at 8000 Hz\n"
                         "error: 1 of 2 inputs failed\n");
    EXPECT_EQ(ReadAudio(folder / "out" / "a.wav").samples[0].size(), 1000u);
    // low.wav alone with the same setting also gives 2, the code it had in the batch.
    EXPECT_EQ(RunOrma(folder.Path(), {"render", "test_module", "low.wav", "-o", "x.wav", "--set", "ltcy=900"}).exitCode,
              2);
}

TEST(Render, AnInputWithoutSamplesRendersToAnOutputWithoutSamples)
{
    REQUIRE_TEST_MODULE();
    TemporaryFolder folder;
    // Planar(1) is one channel holding no samples.
    WriteAudio(folder / "empty.wav", Planar(1), 44100);
    WriteAudio(folder / "a.wav", Tones(1000, 1), 44100);
    for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
             {}, {"--realtime"}, {"--set", "ltcy=100"}}) {
        std::vector<std::string> arguments{"render", "test_module", "empty.wav", "-o", "out.wav", "-f"};
        arguments.insert(arguments.end(), form.begin(), form.end());
        const auto run = RunOrma(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // This note must be the whole of standard error in every form, including a 100-sample
        // latency. The output keeps the input's rate and holds 0 frames.
        EXPECT_EQ(run.err, "note: out.wav: 0 frames (empty.wav holds no samples)\n");
        const Audio out = ReadAudio(folder / "out.wav");
        EXPECT_EQ(out.info.frames, 0);
        EXPECT_EQ(out.info.samplerate, 44100);
    }
    std::filesystem::create_directory(folder / "out");
    // An empty input in a batch is not a failure: the exit code is 0 and a.wav still renders.
    EXPECT_EQ(RunOrma(folder.Path(), {"render", "test_module", "empty.wav", "a.wav", "-o", "out"}).exitCode, 0);
    EXPECT_EQ(ReadAudio(folder / "out" / "a.wav").samples[0].size(), 1000u);

    // A single sample of 0.5 is 20·log10(0.5) ≈ -6.02 dBFS. For a count of 1 the note says
    // "frame", not "frames".
    WriteAudio(folder / "one.wav", Planar{{0.5f}}, 44100);
    const auto one = RunOrma(folder.Path(), {"render", "test_module", "one.wav", "-o", "one-out.wav"});
    EXPECT_EQ(one.err, "note: one-out.wav: 1 frame, peak -6.02 dBFS, no samples at full scale\n");
}
