// The BIV group and process driven directly: effect types, controls, value texts and entry, the
// pushes to the engine and the shape, latency, resets and the three channel layouts of both
// renders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/library/plugin_abi.h"
#include "plugins/biv/biv_controls.h"
#include "plugins/biv/laryne_shape.h"
#include "plugins/biv/rw_dsp_object.h"
#include "tests/biv/biv_instance.h"
#include "tests/support/test_signals.h"

namespace {

using namespace biv;
using namespace biv_test;

// Types are reached by index, so the order in which the group adds them is part of what is tested.
// Offline types carry properties {8}, real-time types {8, 48}, and the process factory is chosen
// by kind alone.
TEST(Group, FiveTypesInTheirAddingOrder)
{
    struct Expected {
        std::uint32_t code;
        std::int32_t kind;
        const char* names;
        std::int32_t inputs;
        std::int32_t outputs;
        const char* pageTable;
        std::vector<std::int32_t> properties;
    };
    const Expected expected[] = {
        {FourCharCode("StAS"), ORMA_EFFECT_KIND_AUDIOSUITE, "ORMA BIV stereo\nOMBS", 2, 2, "", {8}},
        {FourCharCode("tmAS"), ORMA_EFFECT_KIND_AUDIOSUITE, "ORMA BIV\nOMBi", 1, 1, "", {8}},
        {FourCharCode("StRT"), ORMA_EFFECT_KIND_REALTIME, "ORMA BIV\nOMBi", 2, 2, "StereoPageTables", {8, 48}},
        {FourCharCode("tmNR"), ORMA_EFFECT_KIND_REALTIME, "ORMA BIV\nOMBi", 1, 1, "MonoPageTables", {8, 48}},
        {FourCharCode("MSRT"), ORMA_EFFECT_KIND_REALTIME, "ORMA BIV\nOMBi", 1, 2, "StereoPageTables", {8, 48}},
    };
    const CVDoublerGroup& group = Group();
    ASSERT_EQ(group.GetNumEffectTypes(), 5);
    for (std::int32_t i = 0; i < 5; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(FourCharText(e.code));
        const CEffectType& type = *group.GetEffectType(i);
        EXPECT_EQ(type.GetTypeID(), e.code);
        EXPECT_EQ(type.GetProductID(), FourCharCode("ROva"));
        EXPECT_EQ(type.GetKind(), e.kind);
        EXPECT_EQ(type.GetNameList(), e.names);
        EXPECT_EQ(type.GetNumInputChannels(), e.inputs);
        EXPECT_EQ(type.GetNumOutputChannels(), e.outputs);
        EXPECT_EQ(type.GetPageTableName(), e.pageTable);
        EXPECT_EQ(type.GetProperty32Value(), 6);
        EXPECT_EQ(type.GetProperties(), e.properties);
        EXPECT_EQ(type.GetProcessFactory(), e.kind == ORMA_EFFECT_KIND_REALTIME ? &CVDoublerProcessRTAS::Create
                                                                                : &CVDoublerProcessAS::Create);
    }
}

TEST(Controls, DefaultsShowTheirValues)
{
    // Default texts of a stereo-output type, indexed by control index - 1. The leading spaces are
    // part of the text: " 10" and "  0" must match exactly.
    const char* stereo[kControlCount] = {"0.00", "0.00", "10", " 10", "  0", "  0", "-100", "100", "alto/tenor", "Off"};
    for (const std::uint32_t code : {FourCharCode("MSRT"), FourCharCode("tmNR")}) {
        SCOPED_TRACE(FourCharText(code));
        BivInstance biv(code);
        // Mono means one output, so MSRT with two outputs shows its pans while tmNR shows "n/a"
        // for both.
        const bool mono = biv->GetNumOutputChannels() == 1;
        ASSERT_EQ(biv->GetNumControls(), kControlCount);
        for (std::int32_t index = 1; index <= kControlCount; ++index) {
            const auto& row = *CVDoublerProcess::Controls().Find(index);
            EXPECT_EQ(biv->GetControlID(index), row.id) << index;
            EXPECT_EQ(biv->GetControl(index)->GetNameList(), row.names) << index;
            // Only slider rows report as continuous.
            EXPECT_EQ(biv->IsControlContinuous(index), row.kind == ControlKind::kSlider) << index;
            const bool pan = index == kInputPan || index == kOutputPan;
            EXPECT_EQ(biv.Text(index), mono && pan ? "n/a" : stereo[index - 1]) << index;
        }
        EXPECT_EQ(biv->GetMasterBypassControl(), kMasterBypass);
        EXPECT_FALSE(biv->IsControlStored(kMasterBypass));
        EXPECT_TRUE(biv->IsControlStored(kVocalRange));
        EXPECT_EQ(biv->GetControlNumSteps(kTimbre), 63);
        // Pans show as 100 - 200·v. Input pan at 1.0 shows "-100", and output pan at 0.0 shows
        // "100".
        EXPECT_NEAR(biv.Real(kInputPan), 1.0, 1e-9);
        EXPECT_NEAR(biv.Real(kOutputPan), 0.0, 1e-9);
        EXPECT_NEAR(biv.Real(kOriginalLevel), 1.0, 1e-9);
    }
}

TEST(Controls, ValueTextsAndEntry)
{
    struct Shown {
        std::int32_t index;
        double v;
        const char* text;
    };
    // Each text follows a linear map of v. Timbre is -0.40 + 0.80·v, vibrato -1 + 2·v, timing 10 +
    // 90·v (so 0.5 shows " 55"), level -50 + 50·v, and pan 100 - 200·v.
    const Shown shown[] = {
        {kTimbre, 0.0, "-0.40"}, {kTimbre, 1.0, "0.40"},    {kVibratoVariation, 0.0, "-1.00"},
        {kPitchVariation, 1.0, "100"}, {kTimingVariation, 0.5, " 55"}, {kOriginalLevel, 0.0, "-50"},
        {kInputPan, 0.0, "100"}, {kInputPan, 1.0, "-100"},  {kOutputPan, 0.5, "  0"},
    };
    for (const Shown& s : shown) {
        BivInstance biv;
        biv.Automate(s.index, s.v);
        EXPECT_EQ(biv.Text(s.index), s.text) << s.index << " at " << s.v;
    }
    {
        BivInstance biv;
        biv.Automate(kTimbre, 0.0);
        EXPECT_EQ(biv.Text(kTimbre, 3), "-0") << "cut to length - 1";
        EXPECT_EQ(biv.Text(kTimbre, 8), "-0.40");
        EXPECT_EQ(biv.Text(kTimbre, 103), "-0") << "a length of 100 or more means length - 100";
        biv.Automate(kVocalRange, 3);
        EXPECT_EQ(biv.Text(kVocalRange), "instrument");
    }

    struct Entered {
        std::int32_t index;
        const char* text;
        double v;
    };
    // Entry inverts the same maps. "12.7" gives (12 - 10) / 90, so the fraction is dropped before
    // mapping. "150" lands on 1.0, above the slider's top. Pan "50" gives (100 - 50) / 200 = 0.25,
    // and timbre "0.2" gives (0.2 + 0.4) / 0.8 = 0.75.
    const Entered entered[] = {
        {kTimingVariation, "55", 0.5},   {kTimingVariation, "150", 1.0}, {kTimingVariation, "12.7", (12.0 - 10.0) / 90.0},
        {kTimbre, "0.2", 0.75},          {kVibratoVariation, "-0.5", 0.25}, {kOriginalLevel, "-25", 0.5},
        {kInputPan, "50", 0.25},         {kOutputPan, "-100", 1.0},
    };
    for (const Entered& e : entered) {
        BivInstance biv;
        biv.Enter(e.index, e.text);
        EXPECT_NEAR(biv.Real(e.index), e.v, 1e-6) << e.index << " \"" << e.text << "\"";
    }
    BivInstance biv;
    biv.Automate(kTimingVariation, 0.3);
    biv.Enter(kTimingVariation, "fast");
    EXPECT_NEAR(biv.Real(kTimingVariation), 0.3, 1e-9) << "a text without a number changes nothing";
    // The pans on mono output show "n/a", but still take entries.
    BivInstance mono(FourCharCode("tmNR"));
    mono.Enter(kOutputPan, "0");
    EXPECT_NEAR(mono.Real(kOutputPan), 0.5, 1e-9);
    EXPECT_EQ(mono.Text(kOutputPan), "n/a");
}

// A buffer without room for the length byte is left alone; an index that names no control gets
// the library's answer for it and nothing written.
TEST(Controls, ValueTextsWriteNothingWithoutRoomOrControl)
{
    BivInstance mono(FourCharCode("tmNR"));
    for (const std::int32_t index : {kTimbre, kInputPan, kVocalRange, kMasterBypass}) {
        // The buffer is filled with 0xee so any write shows. Lengths of 0 and -5 must both return
        // 0 and leave the first byte untouched.
        unsigned char text[4] = {0xee, 0xee, 0xee, 0xee};
        EXPECT_EQ(mono->GetValueString(index, mono->GetControl(index)->GetValue(), text, 0), 0) << index;
        EXPECT_EQ(text[0], 0xee) << index;
        EXPECT_EQ(mono->GetValueString(index, mono->GetControl(index)->GetValue(), text, -5), 0) << index;
        EXPECT_EQ(text[0], 0xee) << index;
    }
    unsigned char text[16] = {0xee};
    // Indexes 0 and kControlCount + 1 lie outside 1..kControlCount.
    EXPECT_EQ(mono->GetValueString(kControlCount + 1, 0, text, 16), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(text[0], 0xee);
    EXPECT_EQ(mono->GetValueString(0, 0, text, 16), ORMA_STATUS_BAD_ARGUMENT);
    // One character of room: the length byte alone.
    EXPECT_EQ(mono->GetValueString(kInputPan, 0, text, 1), 0);
    // With one byte of room, only the length byte is written, and it holds 0.
    EXPECT_EQ(text[0], 0);
}

TEST(Controls, ChangesReachTheShapeAndTheEngine)
{
    BivInstance biv;
    // The shape's scale runs 0.6 + 0.8·v, and the engine gets scale - 1: -0.4 at v = 0, 0.4 at v =
    // 1.
    for (const auto& [v, scale] : {std::pair{0.0, 0.6}, {0.5, 1.0}, {1.0, 1.4}}) {
        biv.Automate(kTimbre, v);
        EXPECT_NEAR(biv->GetShape().GetScale(), scale, 1e-6) << v;
        EXPECT_NEAR(biv->GetParameters().timbre, scale - 1.0, 1e-6);
    }
    RW_DSPObject& engine = biv->GetEngine();
    biv.Automate(kVocalRange, 3);
    EXPECT_EQ(engine.GetVocalRange(), 3);
    biv.Automate(kPitchVariation, 0.0);
    // This is an exact floating-point compare, so the walk step must come out bit for bit as this
    // product.
    EXPECT_EQ(engine.GetWalkStep(), 10.0 * 2.4999999999997247e-05);
    biv.Automate(kMasterBypass, 1);
    EXPECT_TRUE(biv->GetMasterBypass());
}

// The timing depth follows the process's stored rate, and only when the control pushes it.
TEST(Controls, TimingDepthInSamplesOfTheStoredRate)
{
    BivInstance biv;
    biv->SetSampleRate(48000);
    // 10 ms at 48000 is 480 samples, and 960 at 96000.
    biv.Automate(kTimingVariation, 0.0); // 10 ms
    EXPECT_EQ(biv->GetEngine().GetTimingDepth(), 480);
    biv->SetSampleRate(96000);
    EXPECT_EQ(biv->GetEngine().GetTimingDepth(), 480) << "a rate change alone pushes nothing";
    biv.Automate(kTimingVariation, 0.0);
    EXPECT_EQ(biv->GetEngine().GetTimingDepth(), 960);
    // A stored rate of 0 gives a depth of 0 samples. The engine's internal rate stays at 48000.
    biv->SetSampleRate(0);
    EXPECT_EQ(biv->GetSampleRate(), 0);
    biv.Automate(kTimingVariation, 0.0);
    EXPECT_EQ(biv->GetEngine().GetTimingDepth(), 0);
    EXPECT_EQ(biv->GetEngine().GetInternalSampleRate(), 48000.0) << "a rate of 0 leaves the engine as it was";
}

TEST(Process, LatencyFollowsTheRate)
{
    BivInstance biv;
    std::int32_t latency = 0;
    EXPECT_EQ(biv->GetLatency(&latency), 0);
    // The expected values exceed a plain scaling of 3200 (6400 and 12800), so the exact numbers
    // are pinned.
    EXPECT_EQ(latency, 3200) << "the engine's own rate, factor 1";
    for (const auto& [rate, expected] : {std::pair{48000, 3200}, {96000, 6408}, {192000, 12819}}) {
        biv->SetSampleRate(rate);
        biv->GetLatency(&latency);
        EXPECT_EQ(latency, expected) << rate;
    }
}

TEST(Process, OnlyAResetWithItsFlagSetResetsTheEngine)
{
    BivInstance biv(FourCharCode("tmNR"));
    biv->SetSampleRate(44100);
    std::vector<float> voice = laryne_test::PulseTrain(200.0, 4096);
    std::vector<float> out(voice.size());
    float* in[1] = {voice.data()};
    float* outputs[1] = {out.data()};
    // 4096 samples of a 200 Hz pulse train must lock the engine before the resets are tried.
    biv.As<CVDoublerProcessRTAS>().RenderAudio(in, outputs, 4096);
    ASSERT_TRUE(biv->GetEngine().IsLocked());
    // A reset without its flag leaves the engine locked.
    biv->OnReset(false);
    EXPECT_TRUE(biv->GetEngine().IsLocked());
    biv->OnReset(true);
    EXPECT_FALSE(biv->GetEngine().IsLocked());
}

// Mono in, stereo out: the dry voice on the first channel and the double on the second with the
// default pans; the second input pointer is never touched.
TEST(Process, MonoInStereoOutRendersBothChannels)
{
    BivInstance biv(FourCharCode("MSRT"));
    biv->SetSampleRate(44100);
    std::vector<float> voice = laryne_test::Vowel(200.0, 10000);
    std::vector<float> left(voice.size()), right(voice.size());
    // This non-null address must never be read. The check after rendering only compares the
    // pointer.
    float* unused = reinterpret_cast<float*>(0x10);
    float* in[2] = {voice.data(), unused};
    float* out[2] = {left.data(), right.data()};
    biv.As<CVDoublerProcessRTAS>().RenderAudio(in, out, 2500);
    biv.As<CVDoublerProcessRTAS>().RenderAudio(in, out, 7500);
    EXPECT_EQ(in[1], unused);
    // Until the tracker's first period reaches the dry path, the dry offset stays 0.
    for (std::size_t i = 3200; i < 3650; ++i)
        ASSERT_NEAR(left[i], voice[i - 3200], 1e-6) << i;
    // The double is looked for from sample 3800 on, past the latency, and must reach above 0.1.
    float loudest = 0.0f;
    for (std::size_t i = 3800; i < voice.size(); ++i)
        loudest = std::max(loudest, std::abs(right[i]));
    EXPECT_GT(loudest, 0.1f) << "the double";
}

// The offline form: an output without an input gets zeros for the whole buffer, also when it
// comes after the input that the first pair consumed, and the first pair is processed.
TEST(Process, OfflineChannelWithoutInputKeepsTheBuffersLength)
{
    // A mono-in, two-out offline type is built here, beside the group's StAS, so that both ways of
    // lacking a second input are covered: a null second pointer, and no second input at all.
    CEffectTypeAS monoToStereo(FourCharCode("MSAS"), FourCharCode("ROva"), 0, 1);
    monoToStereo.SetStemFormats(0, 1, 0);
    monoToStereo.SetProcessFactory(CVDoublerProcessAS::Create);
    for (CEffectType* type : {Group().FindEffectType(FourCharCode("ROva"), FourCharCode("StAS")),
                              static_cast<CEffectType*>(&monoToStereo)}) {
        SCOPED_TRACE(FourCharText(type->GetTypeID()));
        BivInstance biv(type);
        biv->SetSampleRate(44100);
        std::vector<float> voice = laryne_test::Vowel(200.0, 6000);
        // Outputs start at 7.0 so a channel left unwritten is told apart from one written with
        // zeros.
        std::vector<float> left(voice.size(), 7.0f), right(voice.size(), 7.0f);
        const float* inputs[2] = {voice.data(), nullptr};
        float* outputs[2] = {left.data(), right.data()};
        auto& offline = biv.As<CVDoublerProcessAS>();
        offline.SetConnections(inputs, 2, outputs, 2, 6000);
        EXPECT_EQ(offline.ProcessAudioSuite(), 6000);
        EXPECT_EQ(offline.GetProcessedSampleCount(), 6000);
        EXPECT_EQ(offline.GetOutputConnection(1)->sampleCount, 6000);
        // Every one of the 6000 samples of the second output must be zero.
        EXPECT_EQ(std::count(right.begin(), right.end(), 0.0f), 6000);
        // One pair: the engine runs mono, dry voice and double mixed on the first channel, as
        // the mono real-time type renders them.
        BivInstance mono(FourCharCode("tmNR"));
        mono->SetSampleRate(44100);
        std::vector<float> expected(voice.size());
        float* in[1] = {voice.data()};
        float* out[1] = {expected.data()};
        // The reference is tmNR's real-time render at the same rate and input. The comparison is
        // exact, so both paths must process identically.
        mono.As<CVDoublerProcessRTAS>().RenderAudio(in, out, 6000);
        EXPECT_EQ(left, expected);
    }
}

// "Master Bypass" on: the offline render copies its input without calling the engine.
TEST(Process, OfflineMasterBypassCopiesTheInput)
{
    BivInstance biv(FourCharCode("StAS"));
    // With bypass on, each output must equal its input exactly, the noise channel included.
    biv.Automate(kMasterBypass, 1);
    std::vector<float> a = laryne_test::Vowel(200.0, 3000), b = laryne_test::WhiteNoise(3000, 0.5);
    std::vector<float> left(3000), right(3000);
    const float* inputs[2] = {a.data(), b.data()};
    float* outputs[2] = {left.data(), right.data()};
    auto& offline = biv.As<CVDoublerProcessAS>();
    offline.SetConnections(inputs, 2, outputs, 2, 3000);
    offline.ProcessAudioSuite();
    EXPECT_EQ(left, a);
    EXPECT_EQ(right, b);
}

} // namespace
