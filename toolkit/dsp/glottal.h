#pragma once

// Catalogue of 13 glottal pulse types and the design of the short predictor (at most four
// coefficients) that stands for a pulse t^A (1 - t)^B. Both designs deliver into one coefficient
// array: copy the result before designing again. Designs run on the control thread.
class glottal {
public:
    glottal() = default;
    virtual ~glottal() = default;

    virtual void SetSampleRate(double sampleRate) { rate = sampleRate; }
    virtual short GetTypeCount();
    virtual const char* GetName(short type);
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
    double* BuildSourceFilter(int type, double width, double A, double B, short* count) override;
    double* BuildModelFilter(int type, double width, double A, double B, short* count) override;
    double GetRelativeLength(short type) override;
    double GetExponentA(short type) override;
    double GetExponentB(short type) override;

private:
    int count = 4;
    int map[4] = {5, 2, 4, 3};
};
