#pragma once

// Catalogue of 13 glottal pulse types and the design of the short predictor (at most four
// coefficients) that stands for a pulse t^A (1 - t)^B. Both designs deliver into one coefficient
// array: copy the result before designing again. Everything runs on the user-interface thread
// (control and rate changes). A type outside the table reads as type 0 ("bypass").
class glottal {
public:
    glottal() = default;
    virtual ~glottal() = default;

    virtual void SetSampleRate(double sampleRate) { rate = sampleRate; }
    // The rate the filters are designed at.
    double GetSampleRate() const { return rate; }
    virtual short GetTypeCount();
    virtual const char* GetName(short type);
    // Type 0: null, count 0. Type 1: the single predictor 0.95, count 1. Any other: a pulse of
    // trunc(50 x rate / 8000 x width) samples (throws the int 0 above 600), count 4, or 0 when
    // the recursion fails. The pointer stays valid until the next design.
    virtual double* BuildSourceFilter(int type, double width, double A, double B, short* count);
    virtual double* BuildModelFilter(int type, double width, double A, double B, short* count);
    virtual double GetRelativeLength(short type);
    virtual double GetExponentA(short type);
    virtual double GetExponentB(short type);

    // The longest entry of the pulse-length table, in samples at the reference rate.
    short GetMaxPulseLength() const;

    static constexpr int kMaxPulse = 600;

protected:
    double rate = 44100.0;
    double referenceRate = 8000.0;
    double coefficients[10] = {};
    double sourceDerivative[2 * kMaxPulse] = {};
    short sourceLength = 0;
    double modelDerivative[2 * kMaxPulse] = {};
    short modelLength = 0;

private:
    double* Build(int type, double width, double A, double B, short* count, double* derivative, short& length);
};

// The four types the user chooses from, in this order: soft, medium, loud, intense.
class glottal_subset : public glottal {
public:
    short GetTypeCount() override;
    const char* GetName(short type) override;
    double* BuildSourceFilter(int type, double width, double A, double B, short* validCount) override;
    double* BuildModelFilter(int type, double width, double A, double B, short* validCount) override;
    double GetRelativeLength(short type) override;
    double GetExponentA(short type) override;
    double GetExponentB(short type) override;

private:
    // A choice outside 0 to 3 reads as type 0 ("bypass") rather than past the map.
    int TypeOf(int choice) const;

    int count = 4;
    int map[4] = {5, 2, 4, 3};
};

// The source glottal inverse filter and the model glottal filter that a voice engine applies,
// as the user-interface thread hands them to the audio thread: together, as one set
// (handover.h). Taps past a filter's count are 0, so a loop over a fixed number of taps may run
// past the count.
struct GlottalFilterPair {
    static constexpr int kMaximumTaps = 10;

    // The source filter of sourceType at that type's own pulse length and the model filter of
    // modelType at modelWidth (a fraction of the longest pulse), both designed at the models'
    // rate. Throws the int 0 where a design does.
    static GlottalFilterPair Design(glottal& models, int sourceType, int modelType, double modelWidth);
    // This pair with one filter designed anew, as Design designs it.
    GlottalFilterPair WithSourceDesign(glottal& models, int sourceType) const;
    GlottalFilterPair WithModelDesign(glottal& models, int modelType, double modelWidth) const;

    double source[kMaximumTaps] = {};
    double model[kMaximumTaps] = {};
    int sourceCount = 0;
    int modelCount = 0;

    // This pair with one filter replaced by the first `count` of `taps` (count clamped to 0..10).
    GlottalFilterPair WithSource(short count, const double* taps) const;
    GlottalFilterPair WithModel(short count, const double* taps) const;
};
