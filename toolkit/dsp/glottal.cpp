/*
 * Keeps a table of glottal pulse types, each with a length and two exponents, and designs from it
 * a four-coefficient predictor for a pulse. The pulse's derivative is sampled, autocorrelated up
 * to lag 4 and passed through the Levinson-Durbin recursion. glottal_subset maps four choices onto
 * table rows and forwards every call to the base. GlottalFilterPair copies each design out of the
 * models' one shared coefficient array into its own ten-tap arrays. It copies one filter before
 * designing the next, since the next design overwrites the array.
 */
#include "toolkit/dsp/glottal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "toolkit/dsp/check.h"
#include "toolkit/dsp/lpc.h"

namespace {

struct GlottalType {
    const char* name;
    short pulseLength; // samples at the reference rate of 8000 Hz
    double exponentA;
    double exponentB;
};

constexpr GlottalType kTypes[] = {
    {"bypass", 0, 0.5, 0.5},
    {"1-Z", 0, 0.5, 0.5},
    {"medium", 32, 1.388, 0.924},
    {"intense", 15, 2.045, 1.946},
    {"loud", 30, 2.236, 1.1},
    {"soft", 50, 2.095, 1.876},
    {"fast", 34, 1.336, 1.07},
    {"slow", 37, 1.734, 1.049},
    {"50% task", 34, 1.609, 1.028},
    {"70% task", 35, 1.749, 1.098},
    {"Lombard", 30, 1.716, 1.131},
    {"question", 34, 1.665, 0.968},
    {"clear", 35, 1.813, 1.127},
};
constexpr int kTypeCount = static_cast<int>(std::size(kTypes));

// Worked out at compile time; with this table it is 50, the "soft" entry.
constexpr short kMaxPulseLength = std::max_element(std::begin(kTypes), std::end(kTypes),
    [](const GlottalType& a, const GlottalType& b) { return a.pulseLength < b.pulseLength; })->pulseLength;

// A type outside the table reads as type 0 ("bypass").
int InTable(int type)
{
    // Negative values and values of 13 or more both fall back to 0.
    return type >= 0 && type < kTypeCount ? type : 0;
}

const GlottalType& Entry(int type)
{
    return kTypes[InTable(type)];
}

// The stored pulse length is a short; lengths that do not fit (they throw anyway) saturate.
short StoredLength(double length)
{
    if (length >= SHRT_MAX)
        return SHRT_MAX;
    // Values between the limits truncate toward zero; values at or below SHRT_MIN give 0, and so
    // does a NaN, which fails both comparisons.
    return length > SHRT_MIN ? static_cast<short>(length) : 0;
}

// Derivative with respect to t of the pulse t^A (1 - t)^B, sampled at t = (i + 1) / (L + 1).
void PulseDerivative(int L, double A, double B, double* derivative)
{
    for (int i = 0; i < L; ++i) {
        // The samples leave out t = 0 and t = 1, where an exponent below 1 (B = 0.924 for
        // "medium") would make pow of zero infinite.
        const double t = (i + 1.0) / (L + 1.0);
        const double u = 1.0 - t;
        // d/dt of t^A u^B is t^(A-1) u^(B-1) (A u - B t); the common factors are pulled out.
        derivative[i] = std::pow(u, B - 1.0) * std::pow(t, A - 1.0) * (A * u - B * t);
    }
}

void Autocorrelation(int L, const double* x, double (&R)[5])
{
    for (int d = 0; d < 5; ++d) {
        R[d] = 0.0;
        // Lag d sums L - d products; when L is at most d the sum is empty and R[d] stays 0, so L =
        // 0 leaves R[0] at 0 and the recursion reports no energy.
        for (int j = 0; j <= L - 1 - d; ++j)
            R[d] += x[j + d] * x[j];
    }
}

} // namespace

short glottal::GetTypeCount()
{
    return static_cast<short>(kTypeCount);
}

const char* glottal::GetName(short type)
{
    return Entry(type).name;
}

double glottal::GetRelativeLength(short type)
{
    // Types 0 and 1, and any type outside the table, have no pulse of their own. For other types
    // the length is relative to the longest entry: "medium" gives 32 / 50 = 0.64.
    if (InTable(type) < 2)
        return 1.0;
    return static_cast<double>(Entry(type).pulseLength) / GetMaxPulseLength();
}

double glottal::GetExponentA(short type)
{
    return Entry(type).exponentA;
}

double glottal::GetExponentB(short type)
{
    return Entry(type).exponentB;
}

short glottal::GetMaxPulseLength() const
{
    return kMaxPulseLength;
}

double* glottal::BuildSourceFilter(int type, double width, double A, double B, short* count)
{
    return Build(type, width, A, B, count, sourceDerivative, sourceLength);
}

double* glottal::BuildModelFilter(int type, double width, double A, double B, short* count)
{
    return Build(type, width, A, B, count, modelDerivative, modelLength);
}

double* glottal::Build(int type, double width, double A, double B, short* count, double* derivative, short& length)
{
    // The raw type is compared here, not InTable's reading of it, so only 0 itself returns null.
    if (type == 0) {
        *count = 0;
        return nullptr;
    }
    if (type == 1) {
        coefficients[0] = 0.95; // the inverse filter 1 - 0.95 z^-1
        *count = 1;
        return coefficients;
    }

    // Only the longest table entry enters: the type's own length arrives through the width.
    const double pulse = std::trunc(GetMaxPulseLength() * (rate / referenceRate) * width);
    // The length is stored before the check, so it also holds for a design that throws.
    length = StoredLength(pulse);
    CheckOrThrow(pulse <= kMaxPulse);
    // A negative width gives a negative length, which samples nothing.
    const int L = std::max<int>(length, 0);

    PulseDerivative(L, A, B, derivative);
    double R[5];
    Autocorrelation(L, derivative, R);
    R[0] *= 1.001; // a little white noise keeps the recursion stable

    double reflection[4];
    double scratch[4];
    *count = LevinsonDurbin(4, R, coefficients, reflection, scratch) == kLevinsonOk ? 4 : 0;
    return coefficients;
}

int glottal_subset::TypeOf(int choice) const
{
    return choice >= 0 && choice < count ? map[choice] : 0;
}

short glottal_subset::GetTypeCount()
{
    return static_cast<short>(count);
}

const char* glottal_subset::GetName(short type)
{
    return glottal::GetName(static_cast<short>(TypeOf(type)));
}

double* glottal_subset::BuildSourceFilter(int type, double width, double A, double B, short* validCount)
{
    return glottal::BuildSourceFilter(TypeOf(type), width, A, B, validCount);
}

double* glottal_subset::BuildModelFilter(int type, double width, double A, double B, short* validCount)
{
    return glottal::BuildModelFilter(TypeOf(type), width, A, B, validCount);
}

double glottal_subset::GetRelativeLength(short type)
{
    return glottal::GetRelativeLength(static_cast<short>(TypeOf(type)));
}

double glottal_subset::GetExponentA(short type)
{
    return glottal::GetExponentA(static_cast<short>(TypeOf(type)));
}

double glottal_subset::GetExponentB(short type)
{
    return glottal::GetExponentB(static_cast<short>(TypeOf(type)));
}

namespace {

int CopyTaps(double* destination, short count, const double* taps)
{
    // Counts above ten are cut and negative counts become 0. A null taps pointer (type 0) is never
    // read, because its count is 0.
    const int kept = std::clamp<int>(count, 0, GlottalFilterPair::kMaximumTaps);
    for (int j = 0; j < GlottalFilterPair::kMaximumTaps; ++j)
        destination[j] = j < kept ? taps[j] : 0.0;
    return kept;
}

} // namespace

GlottalFilterPair GlottalFilterPair::Design(glottal& models, int sourceType, int modelType, double modelWidth)
{
    // The source filter is designed and copied first, then the model filter; each With step copies
    // before the next design overwrites the shared array.
    return GlottalFilterPair{}.WithSourceDesign(models, sourceType).WithModelDesign(models, modelType, modelWidth);
}

// Both designs deliver into one array of the models: each is copied before the next design.
GlottalFilterPair GlottalFilterPair::WithSourceDesign(glottal& models, int sourceType) const
{
    const auto s = static_cast<short>(sourceType);
    short count = 0;
    // The source pulse's width is the type's own relative length, so types 0 and 1 pass 1.0.
    const double* taps = models.BuildSourceFilter(sourceType, models.GetRelativeLength(s), models.GetExponentA(s),
                                                  models.GetExponentB(s), &count);
    return WithSource(count, taps);
}

GlottalFilterPair GlottalFilterPair::WithModelDesign(glottal& models, int modelType, double modelWidth) const
{
    const auto m = static_cast<short>(modelType);
    short count = 0;
    const double* taps = models.BuildModelFilter(modelType, modelWidth, models.GetExponentA(m), models.GetExponentB(m),
                                                 &count);
    return WithModel(count, taps);
}

GlottalFilterPair GlottalFilterPair::WithSource(short count, const double* taps) const
{
    // The pair is modified as a copy, so the pair the call was made on keeps its old filter.
    GlottalFilterPair pair = *this;
    pair.sourceCount = CopyTaps(pair.source, count, taps);
    return pair;
}

GlottalFilterPair GlottalFilterPair::WithModel(short count, const double* taps) const
{
    GlottalFilterPair pair = *this;
    pair.modelCount = CopyTaps(pair.model, count, taps);
    return pair;
}
