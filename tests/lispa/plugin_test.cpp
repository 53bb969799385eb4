// The LISPA process as the library drives it: controls and value texts, the engine's parameters,
// latency, the gain-reduction meter and its editor view.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/library/four_char_code.h"
#include "platform/library/views/custom_view.h"
#include "platform/library/views/editor_window.h"
#include "platform/toolbox/resources.h"
#include "plugins/lispa/cvdesser_group.h"
#include "plugins/lispa/cvdesser_process.h"
#include "plugins/lispa/ds_dsp_object.h"
#include "toolkit/dsp/envelope_follower.h"
#include "plugins/lispa/pict_meter_view.h"
#include "tests/lispa/plugin_instance.h"

namespace {

using namespace lispa;
using Instance = lispa_test::PlugInInstance<CVDesserGroup, CVDesserProcess>;

constexpr std::uint32_t kProduct = FourCharCode("VAro");

Instance RealTime()
{
    return Instance(kProduct, FourCharCode("tmNR"));
}

// A loud tone above the side chain's corner: the default setting turns it down by some 20 dB.
std::vector<float> Hiss(int length, double rate = 44100.0)
{
    std::vector<float> s(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        s[static_cast<std::size_t>(n)] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 10000.0 * n / rate));
    return s;
}

void Render(const Instance& lispa, std::vector<float> input)
{
    std::vector<float> output(input.size());
    float* in[2] = {input.data(), input.data()};
    float* out[2] = {output.data(), output.data()};
    lispa.As<CVDesserProcessRTAS>().RenderAudio(in, out, static_cast<std::int32_t>(input.size()));
}

TEST(LispaProcess, DefaultsReachTheEngine)
{
    const Instance lispa = RealTime();
    EXPECT_EQ(lispa.Text(kThreshold), "-48");
    EXPECT_EQ(lispa.Text(kHighPassFrequency), " 8000");
    EXPECT_EQ(lispa.Text(kCompression), "2.4:1");
    EXPECT_EQ(lispa.Text(kAttack), " 10");
    EXPECT_EQ(lispa.Text(kRelease), "  20");
    EXPECT_EQ(lispa.Text(kMasterBypass), "Off");

    DS_DSPObject expected;
    expected.SetThreshold(-48.0);
    expected.SetSlopeAngle(22.5);
    expected.SetHighPassFrequency(8000.0);
    const DS_DSPObject& engine = lispa->GetEngine();
    for (int k = 0; k < DS_DSPObject::kTableEntries; ++k)
        EXPECT_EQ(engine.GetGainTables().gainTable[k], expected.GetGainTables().gainTable[k]) << k;
    EXPECT_EQ(engine.GetSideChainDesign().b0, expected.GetSideChainDesign().b0);
    EXPECT_EQ(engine.GetAttackCoefficient(), EnvelopeWeight(10.0, 44100.0));
    EXPECT_EQ(engine.GetReleaseCoefficient(), EnvelopeWeight(20.0, 44100.0));

    for (const auto& [rate, latency] : {std::pair{44100, 882}, std::pair{48000, 960}, std::pair{192000, 1999}}) {
        lispa->SetSampleRate(rate);
        std::int32_t reported = 0;
        lispa->GetLatency(&reported);
        EXPECT_EQ(reported, latency) << rate;
    }
}

TEST(LispaProcess, TextEntryAndRatioTexts)
{
    const Instance lispa = RealTime();
    struct Case {
        std::int32_t index;
        const char* typed;
        const char* shown;
    };
    for (const Case& c : {Case{kThreshold, "-12.7", "-12"}, Case{kThreshold, "12", "  0"},
                          Case{kThreshold, "x", "  0"}, Case{kCompression, "4", "4.0:1"},
                          Case{kCompression, "0.5", "1.0:1"}, Case{kCompression, "nan", "1.0:1"},
                          Case{kHighPassFrequency, "20000", "15000"}, Case{kAttack, "99.9", " 99"},
                          Case{kRelease, "-5", "   3"}}) {
        lispa.Type(c.index, c.typed);
        EXPECT_EQ(lispa.Text(c.index), c.shown) << c.typed;
    }
    lispa.Type(kCompression, "4");
    EXPECT_NEAR(lispa->GetParameters().compressionAngle, 14.04, 0.005);
    EXPECT_DOUBLE_EQ(lispa.Position(kThreshold), 1.0);
    EXPECT_EQ(lispa->GetParameters().threshold, 0.0f);

    lispa.Automate(kCompression, 1.0 - 5.0 / 45.0);
    EXPECT_EQ(lispa.Text(kCompression), "11:1");
    lispa.Automate(kCompression, 1.0);
    EXPECT_EQ(lispa.Text(kCompression), "99:1");
}

// No signal, or no gain reduction, is the full-scale state: -1 with the clip flag, and the
// editor meter full; a reduction of the loud tone lights part of it.
TEST(LispaProcess, GainReductionMeter)
{
    TbResetAll();
    const Instance lispa = RealTime();
    std::vector<std::uint8_t> raster(535 * 365 * 4);
    AttachEditorWindow(*lispa, raster.data(), 535, 365, 0);
    CPictMeterView* meter = lispa->GetMeterView();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->GetLevel(), 0);

    std::int32_t value = 0;
    char clip = 0;
    lispa->GetMeterValues(&value, &clip);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(clip, 1);
    EXPECT_TRUE(lispa->GetClipFlag());
    lispa->ClearClipFlag(true);
    EXPECT_FALSE(lispa->GetClipFlag());

    TbSetTickCount(10);
    lispa->Idle();
    EXPECT_EQ(meter->GetLevel(), 106);

    // Two idle calls within the refresh interval refresh once.
    Render(lispa, Hiss(8820));
    lispa->Idle();
    EXPECT_EQ(meter->GetLevel(), 106);
    TbSetTickCount(12);
    lispa->Idle();
    EXPECT_GT(meter->GetLevel(), 0);
    EXPECT_LT(meter->GetLevel(), 80);
    DetachEditorWindow(*lispa);
    TbResetAll();
}

// Offline with the master bypass on: the input is copied, unlimited and undelayed, the engine is
// not called and the meter is not refreshed by the buffer.
TEST(LispaProcess, OfflineBypassCopiesTheInput)
{
    TbResetAll();
    const Instance lispa(kProduct, FourCharCode("tmAS"));
    auto& offline = lispa.As<CVDesserProcessAS>();
    lispa.Automate(kMasterBypass, 1);
    std::vector<float> input = Hiss(4000);
    input[7] = 1.5f;
    std::vector<float> output(input.size());
    const float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    TbSetTickCount(100);
    offline.SetConnections(in, 1, out, 1, static_cast<std::int32_t>(input.size()));
    EXPECT_EQ(offline.ProcessAudioSuite(), 4000);
    EXPECT_EQ(output, input);
    EXPECT_EQ(lispa->GetEngine().GetTableIndex(), 89);

    // Without the bypass the engine turns the tone down, delayed by its look-ahead.
    lispa.Automate(kMasterBypass, 0);
    offline.SetConnections(in, 1, out, 1, static_cast<std::int32_t>(input.size()));
    EXPECT_EQ(offline.ProcessAudioSuite(), 4000);
    EXPECT_GT(output[1000] * input[1000 - 882], 0.0f);
    EXPECT_LT(std::fabs(output[1000]), 0.5f * std::fabs(input[1000 - 882]));
    EXPECT_LT(lispa->GetEngine().GetTableIndex(), 89);
    TbResetAll();
}

// The meter view as the LISPA editor holds it: 29 x 212 pixels in 106 steps.
class MeterView : public testing::Test {
protected:
    void SetUp() override
    {
        TbResetAll();
        lispa = std::make_unique<Instance>(RealTime());
        meter = dynamic_cast<CPictMeterView*>((*lispa)->GetRootView()->FindSubviewById(FourCharCode("mtr1")));
        ASSERT_NE(meter, nullptr);
    }
    void TearDown() override
    {
        if (attached)
            DetachEditorWindow(**lispa);
        TbResetAll();
    }
    void Attach()
    {
        AttachEditorWindow(**lispa, raster.data(), 535, 365, 0);
        attached = true;
    }
    // Pixels of the meter's area in the colour of the lower (lit) picture's placeholder.
    int LitPixels() const
    {
        const std::uint8_t grey = static_cast<std::uint8_t>(TbPlaceholderFill(10012).red >> 8);
        int count = 0;
        for (int y = 100; y < 312; ++y)
            for (int x = 62; x < 91; ++x) {
                const std::uint8_t* p = &raster[(static_cast<std::size_t>(y) * 535 + x) * 4];
                count += p[0] == grey && p[1] == grey && p[2] == grey;
            }
        return count;
    }
    // Paints the meter's area black, to see whether the next step draws.
    void Blacken()
    {
        for (int y = 100; y < 312; ++y)
            for (int x = 62; x < 91; ++x)
                raster[(static_cast<std::size_t>(y) * 535 + x) * 4] = 0;
    }
    bool Untouched() const
    {
        for (int y = 100; y < 312; ++y)
            for (int x = 62; x < 91; ++x)
                if (raster[(static_cast<std::size_t>(y) * 535 + x) * 4] != 0)
                    return false;
        return true;
    }

    std::unique_ptr<Instance> lispa;
    CPictMeterView* meter = nullptr;
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(535 * 365 * 4);
    bool attached = false;
};

TEST_F(MeterView, LevelsAndBoundary)
{
    EXPECT_TRUE(meter->IsVertical());
    EXPECT_EQ(meter->GetUpperPicture(), 10013);
    EXPECT_EQ(meter->GetLowerPicture(), 10012);
    EXPECT_EQ(meter->GetSteps(), 106);
    Attach();
    EXPECT_EQ(LitPixels(), 0);

    meter->SetValue(2147483647);
    EXPECT_EQ(meter->GetLevel(), 106);
    EXPECT_EQ(meter->GetUpperRect().bottom, 100);
    EXPECT_EQ(meter->GetLowerRect().top, 100);
    const int full = LitPixels();
    EXPECT_GT(full, 25 * 200);

    meter->SetValue(1073741824);
    EXPECT_EQ(meter->GetLevel(), 53);
    EXPECT_EQ(meter->GetLowerRect().top, 312 - 106);
    EXPECT_NEAR(LitPixels(), full / 2, 60);

    // Another value of the same level, then the same value again: nothing is drawn.
    Blacken();
    meter->SetValue(1073741824 + 5000000);
    meter->SetValue(1073741824 + 5000000);
    EXPECT_EQ(meter->GetLevel(), 53);
    EXPECT_TRUE(Untouched());

    meter->SetValue(0);
    EXPECT_EQ(meter->GetLevel(), 0);
    EXPECT_EQ(meter->GetUpperRect().bottom, 312);
    EXPECT_EQ(LitPixels(), 0);
}

// Detached, the meter follows the values without drawing; attaching draws the latest level. A
// second placement puts the boundary back at the bottom while the level is kept.
TEST_F(MeterView, DetachedAndPlacedAgain)
{
    meter->SetValue(2147483647);
    EXPECT_EQ(meter->GetLevel(), 106);
    EXPECT_EQ(LitPixels(), 0);
    Attach();
    EXPECT_GT(LitPixels(), 25 * 200);

    ViewItemRecord record;
    record.rect = meter->GetBounds();
    meter->SetViewRect(record);
    EXPECT_EQ(meter->GetLowerRect().top, 312);
    EXPECT_EQ(meter->GetLevel(), 106);
}

TEST_F(MeterView, HorizontalOrBadDescriptions)
{
    CPlugInView* root = (*lispa)->GetRootView();
    auto* wide = dynamic_cast<CPictMeterView*>(
        root->AddSubViewFromDescription("!PictMeterView[('mtr9') (1 2 10)]", 600, 10, 50, 20, true));
    ASSERT_NE(wide, nullptr);
    EXPECT_FALSE(wide->IsVertical());
    const TbRectangle upper = wide->GetUpperRect();
    wide->SetValue(2147483647);
    EXPECT_EQ(wide->GetLevel(), 10);
    EXPECT_EQ(wide->GetUpperRect(), upper);

    for (const char* description : {"!PictMeterView[('mtr9')]", "!PictMeterView[('mtr9') (1 2)]"}) {
        CPlugInView* shown = root->AddSubViewFromDescription(description, 600, 40, 20, 20, true);
        EXPECT_EQ(dynamic_cast<CPictMeterView*>(shown), nullptr) << description;
    }
}

} // namespace
