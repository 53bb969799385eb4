// What `orma render` writes: integer samples rounded, and dithered where the words get shorter.

#include "tests/e2e/orma_run.h"

#include <cmath>
#include <random>

namespace {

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

}  // namespace

// With --no-dither every sample is the nearest step; by default a float input into 16 bits is
// dithered (TPDF): no offset, half a step of noise, and the same file on every run. Equal widths
// stay exact; --dither forces it.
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
