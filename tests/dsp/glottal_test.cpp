/*
 * Checks the glottal pulse tables and filter designs: glottal has 13 types, and glottal_subset has
 * 4 named choices, each with a relative length and exponents A and B. BuildSourceFilter and
 * BuildModelFilter store a pulse length that grows with the sample rate and width, and return a
 * coefficient pointer with the count passed back through the last argument. Both return the same
 * array, so a later design overwrites an earlier one. Types outside the tables read as bypass, and
 * GlottalFilterPair copies counted taps and zeroes the rest.
 */
#include "toolkit/dsp/glottal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exposes the stored pulse lengths.
class InspectableGlottal : public glottal_subset {
public:
    // Exposes the stored lengths so tests can check the rounding and the 600-sample limit.
    short SourceLength() const { return sourceLength; }
    short ModelLength() const { return modelLength; }
};

} // namespace

TEST(GlottalModels, CatalogueAndSubset)
{
    glottal all;
    glottal_subset subset;
    EXPECT_EQ(all.GetTypeCount(), 13);
    EXPECT_EQ(all.GetMaxPulseLength(), 50);
    EXPECT_EQ(subset.GetTypeCount(), 4);

    struct Case {
        short choice;
        const char* name;
        double relativeLength, A, B;
    } choices[] = {
        {0, "soft", 1.0, 2.095, 1.876},
        {1, "medium", 0.64, 1.388, 0.924},
        {2, "loud", 0.6, 2.236, 1.1},
        {3, "intense", 0.3, 2.045, 1.946},
    };
    for (const auto& c : choices) {
        EXPECT_EQ(std::string(subset.GetName(c.choice)), c.name);
        EXPECT_DOUBLE_EQ(subset.GetRelativeLength(c.choice), c.relativeLength);
        // Exponents are compared exactly, while relative lengths use a near-equality check.
        EXPECT_EQ(subset.GetExponentA(c.choice), c.A);
        EXPECT_EQ(subset.GetExponentB(c.choice), c.B);
    }

    EXPECT_EQ(std::string(all.GetName(12)), "clear");
    EXPECT_EQ(all.GetRelativeLength(1), 1.0);
    EXPECT_DOUBLE_EQ(all.GetRelativeLength(3), 0.3);
    EXPECT_DOUBLE_EQ(all.GetRelativeLength(7), 0.74);
}

TEST(GlottalModels, TypesOutsideTheTablesReadAsBypass)
{
    glottal all;
    glottal_subset subset;
    // -1, 13 and 1000 all fall outside the 13 types numbered 0..12.
    for (short type : {short(-1), short(13), short(1000)}) {
        EXPECT_EQ(std::string(all.GetName(type)), "bypass");
        EXPECT_EQ(all.GetRelativeLength(type), 1.0);
        EXPECT_EQ(all.GetExponentA(type), 0.5);
    }
    for (short choice : {short(-1), short(4)}) {
        EXPECT_EQ(std::string(subset.GetName(choice)), "bypass");
        short count = -1;
        // A bypass choice yields no array and sets the count to 0, overwriting the -1.
        EXPECT_EQ(subset.BuildSourceFilter(choice, 1.0, 2.0, 2.0, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
}

TEST(GlottalModels, BypassAndFirstDifferenceTypesNeedNoDesign)
{
    glottal g;
    short count = -1;
    EXPECT_EQ(g.BuildSourceFilter(0, 1.0, 2.0, 2.0, &count), nullptr);
    EXPECT_EQ(count, 0);
    for (double width : {0.1, 1.0, 50.0}) {
        // Type 1 always gives the single tap 0.95, whatever the width.
        const double* c = g.BuildModelFilter(1, width, 7.0, 0.1, &count);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(c[0], 0.95);
    }
}

TEST(GlottalModels, DesignsMatchTheReferencePredictors)
{
    struct Case {
        const char* what;
        double rate;
        short choice;
        double width;
        short length;
        double coefficients[4];
    } cases[] = {
        {"soft at 8000 Hz", 8000, 0, 1.0, 50, {1.3962, -0.1021, -0.1948, -0.1247}},
        {"medium at 44100 Hz", 44100, 1, 0.64, 176, {0.9315, 0.0366, 0.0078, 0.0025}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InspectableGlottal g;
        g.SetSampleRate(c.rate);
        short count = 0;
        // The exponents come from the subset's own table for the same choice.
        const double* a = g.BuildSourceFilter(c.choice, c.width, g.GetExponentA(c.choice), g.GetExponentB(c.choice), &count);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(g.SourceLength(), c.length);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(a[i], c.coefficients[i], 5e-5);
    }
}

TEST(GlottalModels, PulseLengthFollowsRateAndWidthUpTo600)
{
    struct Case {
        double rate, width;
        short length;
    } cases[] = {{8000, 1.0, 50}, {44100, 1.0, 275}, {96000, 1.0, 600}};
    for (const auto& c : cases) {
        InspectableGlottal g;
        g.SetSampleRate(c.rate);
        short count = 0;
        g.BuildModelFilter(0, c.width, 2.095, 1.876, &count);
        EXPECT_EQ(g.ModelLength(), c.length);
        EXPECT_EQ(count, 4);
    }

    InspectableGlottal g;
    g.SetSampleRate(96000);
    short count = 0;
    const double* before = g.BuildSourceFilter(0, 1.0, 2.095, 1.876, &count);
    const double kept = before[0];
    // Width 1.01 at 96000 Hz asks for 606 samples, over the limit, and the design throws the int
    // 0.
    try {
        g.BuildSourceFilter(0, 1.01, 2.095, 1.876, &count);
        ADD_FAILURE() << "a pulse of 606 samples was accepted";
    } catch (int code) {
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(g.SourceLength(), 606); // stored before the check
    // The failed design leaves the earlier coefficients and count unchanged.
    EXPECT_EQ(before[0], kept);
    EXPECT_EQ(count, 4);
}

TEST(GlottalModels, BothDesignsShareOneCoefficientArray)
{
    glottal_subset g;
    short count = 0;
    const double* source = g.BuildSourceFilter(0, 1.0, 2.095, 1.876, &count);
    const double softFirst = source[0];
    const double* model = g.BuildModelFilter(1, 0.64, 1.388, 0.924, &count);
    // Both designs return one pointer, so the model design overwrote the source coefficients.
    EXPECT_EQ(source, model);
    EXPECT_NE(source[0], softFirst);
}

TEST(GlottalModels, DegeneratePulsesGiveNoFilter)
{
    struct Case {
        const char* what;
        double width, A, B;
    } cases[] = {
        {"no samples", 0.01, 2.0, 2.0}, // L = 0
        {"one symmetric sample", 0.03, 1.5, 1.5}, // L = 1, and A = B puts it at the peak
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        glottal g;
        g.SetSampleRate(8000);
        short count = -1;
        // Type 5 of the full table returns an array but a count of 0 for these pulses, e.g. width
        // 0.01 at 8000 Hz gives no samples.
        EXPECT_NE(g.BuildSourceFilter(5, c.width, c.A, c.B, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
}

// Replacing one filter of the pair keeps the other; a count is held to 0..10 and the taps past it
// are 0 (an engine may run a fixed number of taps over them).
TEST(GlottalFilterPair, ReplacesOneFilterAndZeroesThePastCount)
{
    // Taps 1..12 make every copied position identifiable.
    double taps[12];
    for (int j = 0; j < 12; ++j)
        taps[j] = j + 1.0;
    // A count of 12 is held to 10, and the model taps past 3 read 0.
    const GlottalFilterPair first = GlottalFilterPair{}.WithSource(12, taps).WithModel(3, taps);
    EXPECT_EQ(first.sourceCount, 10);
    EXPECT_EQ(first.source[9], 10.0);
    EXPECT_EQ(first.modelCount, 3);
    EXPECT_EQ(first.model[2], 3.0);
    EXPECT_EQ(first.model[3], 0.0);

    const double shorter[1] = {0.5};
    // The shorter source clears the old taps past its count, and a count of -2 is held to 0.
    const GlottalFilterPair second = first.WithSource(1, shorter).WithModel(-2, taps);
    EXPECT_EQ(second.sourceCount, 1);
    EXPECT_EQ(second.source[0], 0.5);
    EXPECT_EQ(second.source[1], 0.0) << "nothing of the longer filter before stays";
    EXPECT_EQ(second.modelCount, 0);
    EXPECT_EQ(second.model[0], 0.0);
    // Replacing only the model keeps the source taps of the first pair.
    EXPECT_EQ(first.WithModel(0, nullptr).source[9], 10.0);
}
