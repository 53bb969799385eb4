// The KORDE process as the library drives it: controls and value texts, the engine's parameters,
// no latency, and the input and output meters with their editor views.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/library/four_char_code.h"
#include "platform/library/views/editor_window.h"
#include "plugins/korde/cvmaximizer_group.h"
#include "plugins/korde/cvmaximizer_process.h"
#include "plugins/korde/mx_dsp_object.h"
#include "tests/support/plugin_instance.h"
#include "toolkit/dsp/envelope_follower.h"
#include "toolkit/editor/pict_meter_view.h"

namespace {

using namespace korde;
using Instance = lispa_test::PlugInInstance<CVMaximizerGroup, CVMaximizerProcess>;

Instance RealTime()
{
    return Instance(FourCharCode("ZAda"), FourCharCode("tmNR"));
}

// One block of `value` through the real-time form.
void Render(const Instance& korde, float value, int n = 64)
{
    std::vector<float> input(static_cast<std::size_t>(n), value);
    std::vector<float> output(input.size());
    float* in[2] = {input.data(), input.data()};
    float* out[2] = {output.data(), output.data()};
    korde.As<CVMaximizerProcessRTAS>().RenderAudio(in, out, n);
}

TEST(KordeProcess, DefaultsReachTheEngineAndNoLatency)
{
    const Instance korde = RealTime();
    EXPECT_EQ(korde.Text(kGain), "0.0");
    EXPECT_EQ(korde.Text(kImpact), "  0");
    EXPECT_EQ(korde.Text(kCeiling), "-3.0");
    EXPECT_EQ(korde.Text(kMasterBypass), "Off");
    const MX_DSPObject& engine = korde->GetEngine();
    EXPECT_EQ(engine.GetGain(), 1.0);
    EXPECT_DOUBLE_EQ(engine.GetCeiling(), std::pow(10.0, -3.0 / 20.0));
    EXPECT_DOUBLE_EQ(engine.GetFastReleaseCoefficient(), EnvelopeWeight(5000.0, 44100.0));
    for (const int rate : {44100, 48000, 96000, 192000}) {
        korde->SetSampleRate(rate);
        std::int32_t latency = -1;
        korde->GetLatency(&latency);
        EXPECT_EQ(latency, 0) << rate;
    }
}

TEST(KordeProcess, TextEntry)
{
    const Instance korde = RealTime();
    korde.Type(kImpact, "50");
    EXPECT_EQ(korde.Text(kImpact), " 50");
    EXPECT_NEAR(korde.Position(kImpact), 0.5, 1e-9);
    EXPECT_NEAR(korde->GetParameters().impact, 250.0f, 0.01f);
    EXPECT_DOUBLE_EQ(korde->GetEngine().GetFastReleaseCoefficient(),
                     EnvelopeWeight(static_cast<double>(korde->GetParameters().impact), 44100.0));
    korde.Type(kImpact, "100");
    EXPECT_EQ(korde.Text(kImpact), "100");
    EXPECT_NEAR(korde->GetParameters().impact, 1.0f, 1e-4f);
    korde.Type(kImpact, "250");
    EXPECT_EQ(korde.Text(kImpact), "100");
    korde.Type(kImpact, "none");
    EXPECT_EQ(korde.Text(kImpact), "100");

    korde.Type(kGain, "12.5");
    EXPECT_EQ(korde.Text(kGain), "12.5");
    EXPECT_NEAR(korde.Position(kGain), 0.41667, 1e-5);
    korde.Type(kCeiling, "-40");
    EXPECT_EQ(korde.Text(kCeiling), "-30.0");
    EXPECT_EQ(korde.Position(kCeiling), 0.0);
}

// Meter 0 the input, meter 1 the output, on 60 dB: a peak of 0.1 reads 2/3 of full scale, a
// peak of 1.0 or more -1 with the clip flag, silence 0.
TEST(KordeProcess, LevelMeters)
{
    const Instance korde = RealTime();
    korde.Automate(kCeiling, 1.0); // 0 dB
    std::int32_t values[2] = {};
    char clips[2] = {};
    Render(korde, 0.1f);
    korde->GetMeterValues(values, clips);
    // 0.1f lies a hair above 0.1: a few parts in 2^31 above 2/3.
    EXPECT_NEAR(values[0], 1431655765, 8);
    EXPECT_EQ(clips[0], 0);
    EXPECT_GT(values[1], 0);

    Render(korde, 1.0f);
    korde->GetMeterValues(values, clips);
    EXPECT_EQ(values[0], -1);
    EXPECT_EQ(clips[0], 1);
    EXPECT_TRUE(korde->GetClipFlag());

    Render(korde, 0.0f);
    korde->GetMeterValues(values, clips);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(clips[1], 0);
}

TEST(KordeProcess, IdleFeedsBothEditorMeters)
{
    TbResetAll();
    const Instance korde = RealTime();
    std::vector<std::uint8_t> raster(479 * 365 * 4);
    AttachEditorWindow(*korde, raster.data(), 479, 365, 0);
    ASSERT_NE(korde->GetInputMeterView(), nullptr);
    ASSERT_NE(korde->GetOutputMeterView(), nullptr);
    EXPECT_EQ(korde->GetOutputMeterView()->GetLowerPicture(), 10014);
    Render(korde, 0.5f, 4410);
    TbSetTickCount(5);
    korde->Idle();
    // 0.5 is -6 dB: 0.9 of the scale, level 95 of 106; the output is lower.
    EXPECT_EQ(korde->GetInputMeterView()->GetLevel(), 95);
    EXPECT_GT(korde->GetOutputMeterView()->GetLevel(), 50);
    EXPECT_LT(korde->GetOutputMeterView()->GetLevel(), 95);
    DetachEditorWindow(*korde);
    TbResetAll();
}

} // namespace
