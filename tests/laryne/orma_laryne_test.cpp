// LARYNE through the host program: what `orma` lists, stores, restores and renders.

#include "tests/e2e/orma_run.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/toolbox/png/png_file.h"
#include "tests/support/test_signals.h"

namespace {

// The quoted text after `key` on every line that has it.
std::vector<std::string> Quoted(const std::string& text, const std::string& key)
{
    std::vector<std::string> found;
    for (const auto& line : Lines(text)) {
        const auto at = line.find(key + " \"");
        if (at == std::string::npos)
            continue;
        const auto start = at + key.size() + 2;
        found.push_back(line.substr(start, line.find('"', start) - start));
    }
    return found;
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(OrmaLaryne, InfoListsTheControlsWithTheirDefaults)
{
    TemporaryFolder folder;
    const auto info = RunOrma(folder.Path(), {"info", "laryne", "--type", "tmNR"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("latency: 1630 samples"), std::string::npos) << info.out;
    const std::vector<std::string> defaults{
        "1.00", "0", "1.00", "4000", "0", "medium", "alto/tenor", "subtle", "medium", "64", "Off",
        "Off",  "Off", "0.25", "0.25", "0.25", "0.25",   "0.25",       "0.06",   "0.12",   "0.18", "0.25"};
    EXPECT_EQ(Quoted(info.out, "default"), defaults);
    // Smallest first, though the controls run from the largest.
    for (const char* line : {"continuous, no unit, in steps of 0.01, \"0.50\" .. \"2.00\", default \"1.00\"",
                             "continuous, unit dB, in steps of 1, \"-24\" .. \"24\", default \"0\"",
                             "continuous, unit %, in steps of 1, \"0\" .. \"100\", default \"0\""})
        EXPECT_NE(info.out.find(line), std::string::npos) << line;
    for (const char* line : {"'sld4'  Laryne Width", "'gmdl'  Model Voice Type", "'but3'  Shaping Reset",
                             "'pnt8'  graph point 5 Horz"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line;
}

TEST(OrmaLaryne, PresetsStoreEveryControlAndRestoreThePulseWidth)
{
    TemporaryFolder folder;
    ASSERT_EQ(RunOrma(folder.Path(), {"preset", "save", "laryne", "defaults.preset"}).exitCode, 0);
    const std::string record = ReadBytes(folder / "defaults.preset");
    ASSERT_EQ(record.size(), 384u);
    EXPECT_EQ(record.substr(56, 4), std::string(4, '\x01'));
    int doubles = 0;
    int longs = 0;
    for (std::size_t at = 60; at + 2 <= record.size(); at += 4) {
        doubles += record.compare(at, 2, "d_") == 0;
        longs += record.compare(at, 2, "l_") == 0;
    }
    EXPECT_EQ(doubles, 15);
    EXPECT_EQ(longs, 7);

    // Set from automation, the voice type leaves the pulse width at 80; restoring runs the
    // coupling to 30 first and then sets the stored 80.
    const std::vector<std::string> settings{"--set", "Type=intense", "--set", "MdlW=80", "--set", "Bypass=on",
                                            "--set", "Gain=-6",      "--set", "pnt2=0.4", "--set", "VcRng=instrument"};
    std::vector<std::string> save{"preset", "save", "laryne", "changed.preset"};
    save.insert(save.end(), settings.begin(), settings.end());
    ASSERT_EQ(RunOrma(folder.Path(), save).exitCode, 0);
    const auto restored = RunOrma(folder.Path(), {"info", "laryne", "--preset", "changed.preset"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const std::vector<std::string> now = Quoted(restored.out, "now");
    ASSERT_EQ(now.size(), 22u);
    EXPECT_EQ(now[5], "intense");
    EXPECT_EQ(now[9], "80");
    EXPECT_EQ(now[10], "On");
    EXPECT_EQ(now[4], "-6");
    EXPECT_EQ(now[15], "0.40");
    EXPECT_EQ(now[6], "instrument");
}

TEST(OrmaLaryne, PageTableIsTheResourceByteForByte)
{
    TemporaryFolder folder;
    const auto printed = RunOrma(folder.Path(), {"pagetable", "laryne"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out, ReadBytes(LARYNE_PAGE_TABLE));
}

// Both forms at three rates: finite output of the input's length. Bypassed, the output lined up by
// the reported latency is the input itself; at 96000 Hz the input passes the rate adapter's filters.
TEST(OrmaLaryne, RendersLineUpByTheReportedLatency)
{
    TemporaryFolder folder;
    for (int rate : {44100, 48000, 96000}) {
        const int frames = rate * 3 / 2;
        const std::vector<float> voice = laryne_test::Vowel(rate / 150.0, frames, rate);
        WriteAudio(folder / "voice.wav", Planar{voice}, rate);
        for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
                 {"--type", "tmAS"}, {"--realtime"}, {"--realtime", "--block", "random", "--seed", "3"}}) {
            const std::string what = std::to_string(rate) + " Hz, " + form.back();
            for (bool bypassed : {false, true}) {
                std::vector<std::string> arguments{"render", "laryne", "voice.wav", "-o", "out.wav", "-f", "--float"};
                arguments.insert(arguments.end(), form.begin(), form.end());
                if (bypassed) {
                    arguments.push_back("--set");
                    arguments.push_back("Bypass=on");
                }
                const auto render = RunOrma(folder.Path(), arguments);
                ASSERT_EQ(render.exitCode, 0) << what << ": " << render.err;
                const Audio out = ReadAudio(folder / "out.wav");
                ASSERT_EQ(out.samples.size(), 1u);
                ASSERT_EQ(out.samples[0].size(), voice.size()) << what;
                EXPECT_TRUE(std::all_of(out.samples[0].begin(), out.samples[0].end(),
                                        [](float x) { return std::isfinite(x) && std::fabs(x) < 1.0f; }))
                    << what;
                if (!bypassed)
                    continue;
                // The lag (output behind the input) that matches best, and its error.
                double energy = 0.0;
                for (std::size_t i = static_cast<std::size_t>(rate / 10); i < voice.size() - 16; ++i)
                    energy += std::pow(static_cast<double>(voice[i]), 2.0);
                int bestLag = 0;
                double bestError = energy;
                for (int lag = -12; lag <= 12; ++lag) {
                    double error = 0.0;
                    for (std::size_t i = static_cast<std::size_t>(rate / 10); i < voice.size() - 16; ++i)
                        error += std::pow(static_cast<double>(out.samples[0][i + lag] - voice[i]), 2.0);
                    if (error < bestError) {
                        bestError = error;
                        bestLag = lag;
                    }
                }
                if (rate <= 48000) {
                    EXPECT_EQ(bestLag, 0) << what;
                    EXPECT_EQ(bestError, 0.0) << what;
                } else {
                    // The rate adapter's filters delay the higher frequencies more; the latency
                    // counts their delay in whole samples, as a recorded voice meets it, and this
                    // darker vowel lines up a sample earlier.
                    EXPECT_LE(std::abs(bestLag), 1) << what;
                    EXPECT_LT(bestError, energy * 1e-3) << what;
                }
            }
        }
    }
}

// At its defaults the voice comes back bit for bit at 44.1 and 48 kHz (where the input is digital
// silence a float output holds the dither), and above 50 kHz as its Bypass gives it, through the
// rate adapter's filters.
TEST(OrmaLaryne, AtItsDefaultsTheVoiceComesBack)
{
    TemporaryFolder folder;
    for (int rate : {44100, 48000, 96000, 192000}) {
        std::vector<float> voice(static_cast<std::size_t>(rate / 10));
        const std::vector<float> vowel = laryne_test::Vowel(rate / 150.0, rate, rate);
        voice.insert(voice.end(), vowel.begin(), vowel.end());
        WriteAudio(folder / "voice.wav", Planar{voice}, rate);
        const auto render = [&](std::vector<std::string> options) {
            std::vector<std::string> arguments{"render", "laryne", "voice.wav", "-o", "out.wav", "-f", "--float"};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const auto run = RunOrma(folder.Path(), arguments);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            return ReadAudio(folder / "out.wav").samples.at(0);
        };
        const std::vector<float> out = render({});
        ASSERT_EQ(out.size(), voice.size());
        if (rate > 48000) {
            EXPECT_EQ(out, render({"--set", "Bypass=on"})) << rate;
            continue;
        }
        for (std::size_t n = 0; n < voice.size(); ++n) {
            if (voice[n] != 0.0f)
                ASSERT_EQ(out[n], voice[n]) << rate << " Hz, sample " << n;
            else
                ASSERT_LT(std::fabs(out[n]), 1e-12f) << rate << " Hz, sample " << n;
        }
    }
}

// Choosing a model voice type in the editor sets the pulse width too; --set, like automation, does not.
TEST(OrmaLaryne, TheEditorPairsTheModelVoiceTypeWithItsPulseWidth)
{
    TemporaryFolder folder;
    const auto clicked = RunOrma(folder.Path(), {"editor", "laryne", "e.png", "--click", "547,314", "--click", "547,314"});
    ASSERT_EQ(clicked.exitCode, 0) << clicked.err;
    EXPECT_EQ(Lines(clicked.out), (std::vector<std::string>{"click 547,314: Model Voice Type: medium -> loud",
                                                            "click 547,314: Glottal Pulse Width:  64 ->  60",
                                                            "click 547,314: Model Voice Type: loud -> intense",
                                                            "click 547,314: Glottal Pulse Width:  60 ->  30"}));
    const auto set = RunOrma(folder.Path(), {"info", "laryne", "--set", "Model Voice Type=intense"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(Quoted(set.out, "now").at(9), "64");
}

// The editor window with the graph: played audio adds the measured and model profiles; drags of
// the graph's points change their controls, keeping 20 pixels from the neighbours and the limits.
TEST(OrmaLaryne, EditorShowsTheGraphAndDragsItsPoints)
{
    TemporaryFolder folder;
    WriteAudio(folder / "voice.wav", Planar{laryne_test::Vowel(44100.0 / 180.0, 44100)}, 44100);
    const auto quiet = RunOrma(folder.Path(), {"editor", "laryne", "quiet.png"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    const auto played = RunOrma(folder.Path(), {"editor", "laryne", "played.png", "--input", "voice.wav"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto redInGraph = [&](const char* name) {
        const auto image = ReadRgbaPng((folder / name).string());
        const bool whole = image && image->width == 693 && image->height == 572;
        EXPECT_TRUE(whole) << name;
        return whole ? CountColour(*image, 186, 25, 668, 180, 0xff, 0, 0) : 0;
    };
    EXPECT_GT(redInGraph("played.png"), redInGraph("quiet.png") + 100);

    // Point 3 (window 305,103) up and left onto point 2; point 5 (424,103) right and down out
    // of the graph; point 1 (186,103) up and right; a click far from every point; Shaping Reset.
    const auto dragged = RunOrma(folder.Path(), {"editor", "laryne", "dragged.png", "--drag", "305,103:196,25",
                                                 "--drag", "424,103:690,180", "--drag", "186,103:300,60",
                                                 "--click", "600,170", "--click", "227,197"});
    ASSERT_EQ(dragged.exitCode, 0) << dragged.err;
    const std::vector<std::string> expected{
        "drag 305,103:196,25: graph point 3 Vert: 0.25 -> 0.50", // the top edge: height 2
        "drag 305,103:196,25: graph point 3 Horz: 0.12 -> 0.08", // 20 pixels right of point 2
        "drag 424,103:690,180: graph point 5 Vert: 0.25 -> 0.03", // the floor: height 0.1
        "drag 424,103:690,180: graph point 5 Horz: 0.25 -> 0.50", // 99 sections
        "drag 186,103:300,60: graph point 1 Vert: 0.25 -> 0.39",  // its height only
        "click 600,170: no change",
        "click 227,197: Shaping Reset: Off -> On",
    };
    const std::vector<std::string> lines = Lines(dragged.out);
    for (const auto& line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << dragged.out;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.rfind("drag 186", 0) == 0; }),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "click 227,197, then idle: Shaping Reset: On -> Off"), lines.end());
}

} // namespace

// A 16-bit voice into 16 bits: equal word lengths take no dither, and the engine's own dither in
// the silence (below 5e-13) rounds to 0, so the file comes back bit for bit.
TEST(OrmaLaryne, AtItsDefaultsA16BitVoiceComesBackBitForBit)
{
    TemporaryFolder folder;
    std::vector<float> voice(4410);
    const std::vector<float> vowel = laryne_test::Vowel(44100 / 150.0, 44100, 44100);
    voice.insert(voice.end(), vowel.begin(), vowel.end());
    WriteAudio(folder / "voice.wav", Planar{voice}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto run = RunOrma(folder.Path(), {"render", "laryne", "voice.wav", "-o", "out.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto shorts = [](const std::filesystem::path& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<short> samples(static_cast<std::size_t>(info.frames));
        if (file) {
            EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            sf_read_short(file, samples.data(), info.frames);
            sf_close(file);
        }
        return samples;
    };
    const std::vector<short> in = shorts(folder / "voice.wav");
    const std::vector<short> out = shorts(folder / "out.wav");
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
        ASSERT_EQ(out[n], in[n]) << "sample " << n;
}
