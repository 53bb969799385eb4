/*
 * Maps libsndfile sample formats to word widths and carried precision, decides from them whether
 * an output is dithered by default, and turns float samples into left-aligned integer words.
 * WordQuantizer keeps two pieces of state across Convert calls: the dither generator's counter and
 * the largest magnitude written. Because of that, converting a render in blocks of any size gives
 * the same words and the same Peak() as converting it in one call.
 */
#include "host/word_length.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

int IntegerBits(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

int SourceBits(int subtype)
{
    if (const int bits = IntegerBits(subtype); bits != 0)
        return bits;
    switch (subtype) {
    case SF_FORMAT_DOUBLE: return 53;
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_DWVW_N:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: return 24;
    case SF_FORMAT_ALAC_32: return 32;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return 25;
    default: return 16;
    }
}

bool DithersByDefault(int inputSubtype, int outputSubtype)
{
    const int bits = IntegerBits(outputSubtype);
    // A format that is not integer (0 bits) is never dithered. Float input (25) to PCM_24 gives 24
    // < 25, so it is dithered. PCM_24 to PCM_24 is equal, so it is not.
    return bits != 0 && bits < SourceBits(inputSubtype);
}

WordQuantizer::WordQuantizer(int wordBits, bool withDither, std::uint64_t seed)
    : bits(wordBits), dither(withDither), scale(std::ldexp(1.0, wordBits - 1)),
      lowest(-(std::int64_t{1} << (wordBits - 1))), highest((std::int64_t{1} << (wordBits - 1)) - 1), state(seed)
{
    // For 16 bits the initialisers give scale 32768, lowest -32768 and highest 32767.
    if (wordBits < 8 || wordBits > 32)
        throw std::invalid_argument("WordQuantizer: bits must be 8..32");
}

// Two uniform draws in [0, 1) from splitmix64; their difference is triangular over (-1, 1) step.
double WordQuantizer::Triangular()
{
    const auto uniform = [this] {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits times 2^-53 fill a double's mantissa exactly, giving a value in [0, 1).
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    };
    const double first = uniform();
    return first - uniform();
}

void WordQuantizer::Convert(const float* values, int* words, int count)
{
    const int shift = 32 - bits;
    for (int i = 0; i < count; ++i) {
        double x = static_cast<double>(values[i]);
        // NaN becomes silence. With dither on it still receives the noise.
        if (std::isnan(x))
            x = 0;
        double step = x * scale;
        if (dither)
            step += Triangular();
        // Ties go to even, as the rounding of the floating-point unit does.
        step = std::nearbyint(std::fmax(std::fmin(step, static_cast<double>(highest)), static_cast<double>(lowest)));
        const auto word = static_cast<std::int64_t>(step);
        // The magnitude is taken after clamping. A word of -32768 records 32768, which Peak()
        // reports as 1.0.
        largest = std::max(largest, word < 0 ? -word : word);
        // The shift goes through uint32 so negative words shift without sign issues. A 16-bit word
        // of 1 becomes 65536.
        words[i] = static_cast<int>(static_cast<std::uint32_t>(word) << shift);
    }
}

double WordQuantizer::Peak() const { return static_cast<double>(largest) / scale; }
