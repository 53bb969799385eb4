// The process scaffolding every plug-in shares, on a process of the tests' own: a control table
// (creation, defaults from the record, value texts, entry, updates) and the offline render's
// connection handling and chunking.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/toolbox/toolbox.h"
#include "toolkit/dsp/exp_curve.h"
#include "toolkit/host/control_table.h"
#include "toolkit/host/process_renders.h"

namespace {

// A stereo offline process with a curve slider (100 through 1000 to 10000, the curve's
// asymptote below 100), a linear slider in dB, an unmapped slider, a list and a switch.
class TableProcess : public CEffectProcessAS {
public:
    // Control indexes run from 1 in the order of the table's rows.
    enum : std::int32_t { kFrequency = 1, kGain, kRaw, kMode, kSwitch };

    // The rows' initial functions read these defaults, and their update functions write entered
    // values back.
    struct Record {
        float frequency = 1000.0f;
        float gain = -6.0f;
        std::int32_t mode = 2;
        bool on = true;
    };

    // record is declared above type, so it is already constructed when the body calls Initialize.
    TableProcess() : type(FourCharCode("StAS"), FourCharCode("OTst"), 0, 1)
    {
        type.SetStemFormats(1, 1, 0);
        Initialize(&type);
    }

    void CreateControls() override { Table().CreateControls(*this); }
    void UpdateControlValue(std::int32_t index) override { Table().Update(*this, index); }
    // No audio path; the render tests call the offline helpers directly.
    std::int32_t ProcessAudio(bool) override { return 0; }

    // Function-local statics: the rows and the table are built on the first call and shared by
    // every TableProcess.
    static const ControlTable<TableProcess>& Table()
    {
        static constexpr const char* kModes[] = {"one", "two", "three"};
        // Frequency maps position 0.5 to 1000 on the curve and reads entries as whole numbers.
        // Gain shows position * 24 - 24, so 0 to 1 spans -24 to 0 dB and the default -6 sits at
        // 0.75. The raw row has no mapping, so it shows its position, 0.25. The list's initial
        // value 2 selects "three".
        static const ControlRow<TableProcess> rows[] = {
            {.id = FourCharCode("frq1"), .names = "Frequency\nFrq", .kind = ControlKind::kSlider,
             .toDisplay = [](float v) { return static_cast<double>(ExpCurve(100.0f, 1000.0f, 10000.0f, v)); },
             .toNormalized = [](float x) { return static_cast<double>(ExpCurveInverse(100.0f, 1000.0f, 10000.0f, x)); },
             .format = "%5.0f", .entry = Entry::kWhole,
             .initial = [](const TableProcess& p) { return static_cast<double>(p.record.frequency); },
             .update = [](TableProcess& p, std::int32_t, double d) { p.record.frequency = static_cast<float>(d); }},
            {.id = FourCharCode("gan1"), .names = "Gain\nGan", .kind = ControlKind::kSlider,
             .toDisplay = [](float v) { return static_cast<double>(v) * 24.0 - 24.0; },
             .toNormalized = [](float x) { return (static_cast<double>(x) + 24.0) / 24.0; }, .format = "%4.1f",
             .entry = Entry::kReal,
             .initial = [](const TableProcess& p) { return static_cast<double>(p.record.gain); },
             .update = [](TableProcess& p, std::int32_t, double d) { p.record.gain = static_cast<float>(d); }},
            {.id = FourCharCode("raw1"), .names = "Raw", .kind = ControlKind::kSlider, .format = "%4.2f",
             .initial = [](const TableProcess&) { return 0.25; }},
            {.id = FourCharCode("mod1"), .names = "Mode\nMod", .kind = ControlKind::kList, .items = kModes,
             .initial = [](const TableProcess& p) { return static_cast<double>(p.record.mode); },
             .update = [](TableProcess& p, std::int32_t, double item) { p.record.mode = static_cast<std::int32_t>(item); }},
            {.id = FourCharCode("swi1"), .names = "Switch", .kind = ControlKind::kSwitch,
             .initial = [](const TableProcess& p) { return p.record.on ? 1.0 : 0.0; },
             .update = [](TableProcess& p, std::int32_t, double on) { p.record.on = on != 0.0; }},
        };
        static const ControlTable<TableProcess> table(rows);
        return table;
    }

    // ValueString fills a length-prefixed text, length byte first, of at most length - 1
    // characters; the string is built from that byte and the characters after it.
    std::string Text(std::int32_t index, std::int32_t length = 32)
    {
        unsigned char text[256] = {};
        Table().ValueString(*this, index, GetControl(index)->GetValue(), text, length);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    // Enters `text`; returns the control's position (or index) afterwards.
    double Enter(std::int32_t index, const char* text)
    {
        // ValueFromString is expected to answer 0 for every text in the tables, nonsense included;
        // whatever it leaves in value is then stored.
        std::int32_t value = 0;
        EXPECT_EQ(Table().ValueFromString(*this, index, &value, text), 0);
        StoreControlValue(index, value);
        return ControlTable<TableProcess>::SliderValue(*this, index);
    }

    Record record;

private:
    CEffectTypeAS type;
};

// GetNameList keeps the newline-separated names as given, and the %5.0f format pads 1000 to five
// characters.
TEST(ControlTable, CreatesEveryRowWithTheRecordsDefaults)
{
    TableProcess process;
    ASSERT_EQ(process.GetNumControls(), 5);
    EXPECT_EQ(process.GetControlID(TableProcess::kMode), FourCharCode("mod1"));
    EXPECT_EQ(process.GetControl(TableProcess::kGain)->GetNameList(), "Gain\nGan");
    EXPECT_TRUE(process.IsControlContinuous(TableProcess::kRaw));
    EXPECT_FALSE(process.IsControlContinuous(TableProcess::kSwitch));
    EXPECT_EQ(process.Text(TableProcess::kFrequency), " 1000");
    EXPECT_EQ(process.Text(TableProcess::kGain), "-6.0");
    EXPECT_EQ(process.Text(TableProcess::kRaw), "0.25") << "an unmapped slider shows its position";
    EXPECT_EQ(process.Text(TableProcess::kMode), "three") << "lists keep the library's text";
    EXPECT_EQ(process.Text(TableProcess::kSwitch), "On");
    EXPECT_EQ(process.Text(TableProcess::kGain, 3), "-6") << "cut to length - 1";
}

TEST(ControlTable, EntryReadsTheRowsKindAndKeepsTheValueOnNonsense)
{
    TableProcess process;
    struct Case {
        std::int32_t index;
        const char* text;
        double position;
    } cases[] = {
        {TableProcess::kGain, "-12.5", 11.5 / 24.0},
        {TableProcess::kGain, "abc", 11.5 / 24.0}, // unchanged
        {TableProcess::kGain, "nan", 11.5 / 24.0},
        {TableProcess::kGain, "99", 1.0}, // clamped
        {TableProcess::kFrequency, "1000.9", 0.5}, // "%d" reads 1000
        {TableProcess::kFrequency, "50", 0.0}, // below the curve's asymptote: the nearer end
        {TableProcess::kFrequency, "1e9", 0.0}, // "%d" reads 1
        {TableProcess::kFrequency, "20000", 1.0},
    };
    // The cases share one process in order. Nonsense keeps the -12.5 entered before, at (-12.5 +
    // 24) / 24 = 11.5 / 24, and 99 dB clamps to position 1, which is 0 dB. The last frequency,
    // 20000, clamps to 1, which is 10000.
    for (const Case& c : cases)
        EXPECT_NEAR(process.Enter(c.index, c.text), c.position, 1e-6) << c.text;
    EXPECT_NEAR(process.record.frequency, 10000.0f, 0.5f) << "the update wrote the record";
    EXPECT_EQ(process.record.gain, 0.0f);
}

TEST(ControlTable, UpdatesPassItemIndexesUnmapped)
{
    TableProcess process;
    const auto& list = dynamic_cast<const CPluginControl_Discrete&>(*process.GetControl(TableProcess::kMode));
    // The update receives the item index itself, 0, rather than a position, so mode becomes 0, and
    // index 0 of the switch turns it off.
    process.StoreControlValue(TableProcess::kMode, list.IndexToControlValue(0));
    EXPECT_EQ(process.record.mode, 0);
    const auto& on = dynamic_cast<const CPluginControl_Discrete&>(*process.GetControl(TableProcess::kSwitch));
    process.StoreControlValue(TableProcess::kSwitch, on.IndexToControlValue(0));
    EXPECT_FALSE(process.record.on);
}

// An engine that doubles what it gets and counts its calls.
struct Doubler {
    // Records each chunk's length; the second channel is processed only when stereo is set.
    void Process(float** in, float** out, int n)
    {
        counts.push_back(n);
        for (int i = 0; i < n; ++i) {
            out[0][i] = 2.0f * in[0][i];
            if (stereo)
                out[1][i] = 2.0f * in[1][i];
        }
    }
    bool stereo = false;
    std::vector<int> counts;
};

TEST(OfflineChannels, AnOutputWithoutInputStillGetsTheBuffersLength)
{
    TableProcess process;
    const std::vector<float> left(2500, 0.5f);
    std::vector<float> out0(2500, -1.0f);
    std::vector<float> out1(2500, -1.0f);
    const float* inputs[2] = {left.data(), nullptr};
    float* outputs[2] = {out0.data(), out1.data()};
    // Input 1 is absent while both outputs are connected, each with 2500 samples.
    process.SetConnections(inputs, 2, outputs, 2, 2500);

    OfflineChannels channels = CollectOfflineChannels(process, false);
    // Only input 0 with output 0 forms a pair.
    EXPECT_EQ(channels.pairs, 1);
    EXPECT_EQ(channels.count, 2500) << "input 0's count, taken before it was consumed";
    EXPECT_EQ(process.GetOutputConnection(1)->sampleCount, 2500);
    EXPECT_EQ(out1[2499], 0.0f) << "the output without input receives zeros";
    EXPECT_EQ(process.GetInputConnection(0)->sampleCount, 0) << "consumed";

    Doubler engine;
    // 2500 samples in chunks of at most 1024 give 1024, 1024 and 452; the engine is mono, so only
    // output 0 is doubled, 0.5 to 1.
    ProcessInChunks(engine, channels.inputs, channels.outputs, channels.count, 1024, false, false);
    EXPECT_EQ(engine.counts, (std::vector<int>{1024, 1024, 452}));
    EXPECT_EQ(out0.front(), 1.0f);
    EXPECT_EQ(out0.back(), 1.0f);
}

TEST(OfflineChannels, BypassCopiesAndZeroCountsProcessNothing)
{
    TableProcess process;
    const std::vector<float> left(8, 0.5f);
    const std::vector<float> right(8, -0.5f);
    // Outputs start at 9 so that a copy shows.
    std::vector<float> out0(8, 9.0f);
    std::vector<float> out1(8, 9.0f);
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {out0.data(), out1.data()};

    process.SetConnections(inputs, 2, outputs, 2, 8);
    OfflineChannels bypassed = CollectOfflineChannels(process, true);
    // Bypassing forms no pairs and copies each input to its output.
    EXPECT_EQ(bypassed.pairs, 0);
    EXPECT_EQ(bypassed.count, 8);
    EXPECT_EQ(out0, left);
    EXPECT_EQ(out1, right);

    std::vector<float> spoilt = left;
    spoilt[3] = NAN;
    spoilt[5] = -INFINITY;
    const float* spoiltInputs[2] = {spoilt.data(), right.data()};
    process.SetConnections(spoiltInputs, 2, outputs, 2, 8);
    CollectOfflineChannels(process, true);
    std::vector<float> expected = left;
    // NaN and negative infinity are copied as 0; the other samples stay unchanged.
    expected[3] = 0.0f;
    expected[5] = 0.0f;
    EXPECT_EQ(out0, expected) << "a bypassed copy passes no bad sample either";

    process.SetConnections(inputs, 2, outputs, 2, 0);
    // With 0 samples both pairs still form and the count is 0.
    OfflineChannels empty = CollectOfflineChannels(process, false);
    EXPECT_EQ(empty.pairs, 2);
    EXPECT_EQ(empty.count, 0);
}

} // namespace
