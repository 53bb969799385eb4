// The LISPA process as the library drives it: controls and value texts, the engine's parameters,
// latency, the gain-reduction meter and its editor view (the view itself: tests/views).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/library/four_char_code.h"
#include "platform/library/views/editor_window.h"
#include "plugins/lispa/cvdesser_group.h"
#include "plugins/lispa/cvdesser_process.h"
#include "plugins/lispa/ds_dsp_object.h"
#include "tests/support/plugin_instance.h"
#include "toolkit/dsp/envelope_follower.h"
#include "toolkit/editor/pict_meter_view.h"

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

// Views belong to the user-interface thread. The offline render polls the meters after its
// buffers, but the editor's meter shows what that poll found only at the next idle call. Then
// both threads run at once, the offline one polling at every tick, this one idling and drawing:
// the ThreadSanitizer build watches that no view is touched from the offline thread.
TEST(LispaProcess, OfflineMeterReachesTheViewAtIdle)
{
    TbResetAll();
    const Instance lispa(kProduct, FourCharCode("tmAS"));
    auto& offline = lispa.As<CVDesserProcessAS>();
    std::vector<std::uint8_t> raster(535 * 365 * 4);
    AttachEditorWindow(*lispa, raster.data(), 535, 365, 0);
    CPictMeterView* meter = lispa->GetMeterView();
    ASSERT_NE(meter, nullptr);
    const std::vector<float> input = Hiss(8820);
    std::vector<float> output(input.size());
    const float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    auto renderBuffer = [&] {
        offline.SetConnections(in, 1, out, 1, static_cast<std::int32_t>(input.size()));
        offline.ProcessAudioSuite();
    };

    TbSetTickCount(100);
    std::thread(renderBuffer).join();
    EXPECT_EQ(meter->GetLevel(), 0) << "the offline thread set the view";
    lispa->Idle(); // within the refresh interval of the offline poll: shows what it found
    EXPECT_GT(meter->GetLevel(), 0);
    EXPECT_LT(meter->GetLevel(), 80);

    std::atomic<bool> done{false};
    std::thread render([&] {
        for (int b = 0; b < 200; ++b) {
            TbAdvanceTicks(1);
            renderBuffer();
        }
        done.store(true);
    });
    while (!done.load()) {
        lispa->Idle();
        DrawEditorWindow(*lispa);
    }
    render.join();
    DetachEditorWindow(*lispa);
    TbResetAll();
}

} // namespace
