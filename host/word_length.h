#pragma once

// Float samples to a file's integer words: each value goes to the nearest step (no DC offset), and
// where the words are shorter than the source's, TPDF dither of +-1 step is added first, so the
// error is noise of a known level instead of distortion that follows the signal.
//
// Units: a word's full scale is 2^(bits - 1) steps, as libsndfile scales its integer samples;
// words are handed over left-aligned in 32 bits, as libsndfile's int samples are.
//
// Threads: one object belongs to one thread at a time (the render's).

#include <cstdint>

// The width of a libsndfile sample format's integer words (8, 16, 24 or 32), 0 for the others.
int IntegerBits(int subtype);

// The precision a libsndfile sample format carries, in bits: an integer word's width; float counts
// as more than 24 (25), double as 53; a codec as the words it decodes to (A-law, mu-law, ADPCM,
// GSM: 16), the lossy ones, decoded to float, as float.
int SourceBits(int subtype);

// Whether an output of `outputSubtype` is dithered unless the user says otherwise: when its words
// are shorter than the input's. Equal widths stay undithered, so a copy stays exact.
bool DithersByDefault(int inputSubtype, int outputSubtype);

class WordQuantizer {
public:
    // `bits` 8..32. The dither comes from a generator seeded with `seed`: a render is reproducible,
    // and the same whatever the sizes of the blocks it is converted in.
    WordQuantizer(int bits, bool dither, std::uint64_t seed = 1);

    // `count` values (interleaved frames) to words, saturating at both ends of the range.
    void Convert(const float* values, int* words, int count);

    // The largest magnitude written so far, in full scale (the lowest word is 1).
    double Peak() const;

private:
    double Triangular();

    int bits;
    bool dither;
    double scale;
    std::int64_t lowest;
    std::int64_t highest;
    std::uint64_t state;
    std::int64_t largest = 0;
};
