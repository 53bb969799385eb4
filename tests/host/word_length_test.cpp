/*
 * Tests `WordQuantizer`, which turns floats into integer words of a given bit depth, left-aligned
 * in 32-bit ints, and `DithersByDefault`, which chooses dither from a pair of libsndfile format
 * codes. The tests check rounding to the nearest step with saturation and the reported peak
 * without dither. They check the mean, spread and largest error of the dithered output. They check
 * that dithered words do not depend on block size but do depend on the seed.
 */
#include "host/word_length.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The word as its step count (the words come left-aligned in 32 bits).
std::int64_t Steps(int word, int bits) { return static_cast<std::int64_t>(word) >> (32 - bits); }

}  // namespace

// Worked cases at 16 bits: 1000.3/32768 is 1000.3 steps and rounds to 1000, while -1000.7/32768
// goes to -1001. 1.5 saturates at 2^15-1 = 32767 and -3.0 at -32768.
TEST(WordLength, WithoutDitherEveryValueGoesToTheNearestStepAndSaturates)
{
    const struct {
        int bits;
        double value;
        std::int64_t steps;
    } cases[] = {
        {16, 0.0, 0},
        {16, 0.4 / 32768, 0},
        {16, 0.6 / 32768, 1},
        {16, -0.4 / 32768, 0},  // truncation would give -1
        {16, -0.6 / 32768, -1},
        {16, 1000.3 / 32768, 1000},
        {16, -1000.7 / 32768, -1001},
        {16, 1.0, 32767},
        {16, 1.5, 32767},
        {16, -1.0, -32768},
        {16, -3.0, -32768},
        {24, -0.3 / 8388608, 0},
        {24, 0.25, 2097152},
        {24, 2.0, 8388607},
        {8, 0.5, 64},
        {8, -1.0, -128},
        {32, 0.5, 1073741824},
        {32, 1.0, 2147483647},
        {32, -1.0, -2147483648LL},
    };
    for (const auto& c : cases) {
        WordQuantizer quantizer(c.bits, false);
        const float value = static_cast<float>(c.value);
        int word = 0;
        quantizer.Convert(&value, &word, 1);
        // `Steps` shifts the word right by 32-bits; at 8 bits 0.5 is 64 steps, stored as 64 << 24.
        EXPECT_EQ(Steps(word, c.bits), c.steps) << c.bits << " bits, " << c.value;
        // The low 32-bits bits must be zero; at 32 bits the mask is 0, so this check always
        // passes.
        EXPECT_EQ(word & ((1LL << (32 - c.bits)) - 1), 0) << "left-aligned";
    }
    WordQuantizer peak(16, false);
    const float values[] = {0.25f, -1.0f, 0.5f};
    int words[3];
    peak.Convert(values, words, 3);
    // Expected to be the largest input magnitude, here |-1.0|.
    EXPECT_EQ(peak.Peak(), 1.0);
}

// TPDF dither of +-1 step: the error (word minus value, in steps) has no offset and a spread of
// sqrt(1/6 + 1/12) = 0.5 step; it never reaches 1.5 steps.
TEST(WordLength, DitherLeavesNoOffsetAndHalfAStepOfNoise)
{
    // A fixed seed makes the statistics the same on every run.
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> values(200000);
    for (float& value : values)
        value = uniform(generator);
    for (const int bits : {8, 16, 24}) {
        std::vector<int> words(values.size());
        WordQuantizer(bits, true).Convert(values.data(), words.data(), static_cast<int>(values.size()));
        // Steps per unit value, 2^(bits-1), for example 32768 at 16 bits.
        const double scale = std::ldexp(1.0, bits - 1);
        double sum = 0;
        double squares = 0;
        double largest = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double error = static_cast<double>(Steps(words[i], bits)) - static_cast<double>(values[i]) * scale;
            sum += error;
            squares += error * error;
            largest = std::max(largest, std::fabs(error));
        }
        const double mean = sum / static_cast<double>(values.size());
        // Variance as mean square minus squared mean.
        const double spread = std::sqrt(squares / static_cast<double>(values.size()) - mean * mean);
        EXPECT_LT(std::fabs(mean), 0.05) << bits;
        EXPECT_NEAR(spread, 0.5, 0.02) << bits;
        EXPECT_LT(largest, 1.5) << bits;
    }
}

// The same seed gives the same words whatever the blocks they are converted in.
TEST(WordLength, DitherIsReproducibleInAnyBlockSize)
{
    std::vector<float> values(10000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(0.3 * std::sin(0.01 * static_cast<double>(i)));
    std::vector<int> whole(values.size());
    WordQuantizer(16, true).Convert(values.data(), whole.data(), static_cast<int>(values.size()));
    // Block size 7 does not divide 10000, so the last call gets a short block.
    for (const int block : {1, 7, 4096}) {
        WordQuantizer quantizer(16, true);
        std::vector<int> blocks(values.size());
        for (std::size_t at = 0; at < values.size(); at += static_cast<std::size_t>(block)) {
            // With block 7, 10000 = 1428 * 7 + 4, so the final count is 4.
            const int count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), values.size() - at));
            quantizer.Convert(values.data() + at, blocks.data() + at, count);
        }
        EXPECT_EQ(blocks, whole) << block;
    }
    std::vector<int> otherSeed(values.size());
    // The third argument is a seed; a different one must change the dither sequence.
    WordQuantizer(16, true, 2).Convert(values.data(), otherSeed.data(), static_cast<int>(values.size()));
    EXPECT_NE(otherSeed, whole);
}

// From the table: float to 32-bit PCM is not dithered but double to 32-bit PCM is, and a Vorbis
// output is never dithered.
TEST(WordLength, DitherByDefaultWhereTheOutputsWordsAreShorter)
{
    const struct {
        int input;
        int output;
        bool dither;
    } cases[] = {
        {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, true},   {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, true},
        {SF_FORMAT_FLOAT, SF_FORMAT_PCM_32, false},   {SF_FORMAT_DOUBLE, SF_FORMAT_PCM_32, true},
        {SF_FORMAT_PCM_16, SF_FORMAT_PCM_16, false},  {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, false},
        {SF_FORMAT_PCM_16, SF_FORMAT_PCM_U8, true},   {SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, false},
        {SF_FORMAT_ALAW, SF_FORMAT_PCM_16, false},    {SF_FORMAT_IMA_ADPCM, SF_FORMAT_PCM_S8, true},
        {SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_PCM_24, true}, {SF_FORMAT_PCM_24, SF_FORMAT_VORBIS, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DithersByDefault(c.input, c.output), c.dither) << std::hex << c.input << " -> " << c.output;
}
