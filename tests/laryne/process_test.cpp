// The LARYNE process driven directly: controls, value texts and entry, the voice-type coupling,
// Shaping Reset, settings, rates and both renders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/toolbox/toolbox.h"
#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/laryne_controls.h"
#include "plugins/laryne/rw_dsp_object.h"
#include "tests/laryne/laryne_instance.h"
#include "tests/support/test_signals.h"

namespace {

using namespace laryne;
using namespace laryne_test;

TEST(Controls, DefaultsShowTheirValues)
{
    LaryneInstance laryne;
    // Indexed by control index minus one. Leading spaces are part of the text, for example "  0"
    // and " 64".
    const char* expected[kControlCount] = {
        "1.00", "  0", "1.00", "4000", "  0", "medium", "alto/tenor", "subtle", "medium", " 64", "Off", "Off", "Off",
        "0.25", "0.25", "0.25", "0.25", "0.25", "0.06", "0.12", "0.18", "0.25"};
    ASSERT_EQ(laryne->GetNumControls(), kControlCount);
    for (std::int32_t index = 1; index <= kControlCount; ++index) {
        const auto& row = *CVMorphProcess::Controls().Find(index);
        EXPECT_EQ(laryne->GetControlID(index), row.id) << index;
        EXPECT_EQ(laryne->GetControl(index)->GetNameList(), row.names) << index;
        // A control is continuous exactly when it is a slider.
        EXPECT_EQ(laryne->IsControlContinuous(index), row.kind == ControlKind::kSlider) << index;
        EXPECT_EQ(laryne.Text(index), expected[index - 1]) << index;
    }
    const ParameterRecord& record = laryne->GetParameters();
    EXPECT_EQ(record.pulseWidth, 64);
    EXPECT_EQ(record.breathFrequency, 4000);
    EXPECT_EQ(record.breathMix, 0);
    // Gain moves in 63 steps.
    EXPECT_EQ(laryne->GetControlNumSteps(kGain), 63);
}

TEST(Controls, ValueTextsAndEntry)
{
    struct Case {
        std::int32_t index;
        double v;
        const char* text;
    };
    // Several mappings run downward: gain 0 shows +24 and 1 shows -24, breath mix 0 shows 100,
    // breath frequency 0 shows 8000 Hz, and pulse width 0 shows 100.
    const Case shown[] = {
        {kGain, 0.0, " 24"},       {kGain, 1.0, "-24"},         {kBreathMix, 0.5, " 50"},    {kBreathMix, 0.0, "100"},
        {kBreathFrequency, 0.0, "8000"}, {kBreathFrequency, 1.0, " 500"}, {kWidth, 0.0, "2.00"}, {kLength, 1.0, "0.50"},
        {kPulseWidth, 0.0, "100"}, {kPulseWidth, 1.0, "  1"},     {16, 0.5, "0.50"},
    };
    for (const Case& c : shown) {
        // Each case gets a fresh instance so no earlier value carries over.
        LaryneInstance laryne;
        laryne.Automate(c.index, c.v);
        EXPECT_EQ(laryne.Text(c.index), c.text) << c.index << " at " << c.v;
    }

    struct Entry {
        std::int32_t index;
        const char* text;
        double v;
    };
    // Gain maps 0..1 onto +24..-24, so -6 gives (24 + 6) / 48 = 0.625. "12.7" lands on 0.25, the
    // value for 12. Breath mix "150" is past the top and reads as 100, which is 0.0.
    const Entry entered[] = {
        {kGain, "-6", 0.625},   {kBreathMix, "150", 0.0}, {kBreathMix, "50", 0.5},  {kPulseWidth, "1", 1.0},
        {kWidth, "2", 0.0},     {kLength, "0.5", 1.0},    {kGain, "12.7", 0.25},    {kBreathFrequency, "8000", 0.0},
        // Numbers beyond the int and float ranges read as their ends, then the slider's.
        {kGain, "99999999999", 0.0}, {kGain, "-99999999999", 1.0}, {kWidth, "1e39", 0.0}, {kLength, "-1e39", 1.0},
        // Below the curve's reach: its low end, not the control's minimum (the largest value).
        {kWidth, "0", 1.0},     {kLength, "-3", 1.0},     {kBreathFrequency, "-500", 1.0},
    };
    for (const Entry& e : entered) {
        LaryneInstance laryne;
        laryne.Enter(e.index, e.text);
        EXPECT_NEAR(laryne.Real(e.index), e.v, 1e-5) << e.index << " \"" << e.text << "\"";
    }

    LaryneInstance laryne;
    // The record holds the whole number, and an out-of-range entry stores the clamped 100.
    laryne.Enter(kBreathMix, "50");
    EXPECT_EQ(laryne->GetParameters().breathMix, 50);
    laryne.Enter(kBreathMix, "150");
    EXPECT_EQ(laryne->GetParameters().breathMix, 100);
    // Text without a leading number changes nothing.
    for (std::int32_t index : {kBreathFrequency, kWidth}) {
        // Setting a known value first lets the loop see that entries without a leading number
        // leave it unchanged.
        laryne.Automate(index, 0.3);
        const std::int32_t before = laryne->GetControl(index)->GetValue();
        // "nan" counts here as text without a leading number.
        for (const char* text : {"Hz 3000", "", "wide", "nan"}) {
            laryne.Enter(index, text);
            EXPECT_EQ(laryne->GetControl(index)->GetValue(), before) << index << " \"" << text << "\"";
        }
    }
}

// The shown text and the stored whole number both come from the same display value, but the
// text rounds while the record keeps the integer part.
TEST(Controls, WholeNumberParametersKeepTheIntegerPart)
{
    LaryneInstance laryne;
    laryne.Automate(kBreathMix, 0.494); // display 50.7
    EXPECT_EQ(laryne.Text(kBreathMix), " 51");
    EXPECT_EQ(laryne->GetParameters().breathMix, 50);
    laryne.Automate(kPulseWidth, 1.0 - 40.6 / 99.0); // display 41.7
    EXPECT_EQ(laryne.Text(kPulseWidth), " 42");
    EXPECT_EQ(laryne->GetParameters().pulseWidth, 41);
}

// The host hands over text buffers of length + 1 bytes; lengths of 100 and more count from 100.
TEST(ValueTextOfLength, NeverWritesOutsideItsBuffer)
{
    LaryneInstance laryne;
    // DisplayToNormalized gives the normalized value that shows as 1.5, so the expected text is
    // exact.
    laryne.Automate(kWidth, CVMorphProcess::DisplayToNormalized(kWidth, 1.5f));
    ASSERT_EQ(laryne.Text(kWidth), "1.50");
    struct Case {
        std::int32_t length;
        const char* text; // null: nothing written
    };
    // Lengths from 100 up count from 100, so 103 acts as 3 and writes "1." plus a terminator.
    // Lengths 0, 1 and 100 write only the terminator, and negative lengths write nothing.
    const Case cases[] = {{103, "1."}, {104, "1.5"}, {5, "1.50"}, {1, ""},     {0, ""},
                          {100, ""},   {-1, nullptr}, {-100, nullptr}, {99, "1.50"}};
    for (const Case& c : cases) {
        char buffer[16];
        // Guard bytes of 0x55 surround the text, which starts 4 bytes in. A write before or past
        // the expected span changes a guard byte and fails the loop below.
        std::memset(buffer, 0x55, sizeof buffer);
        char* text = buffer + 4;
        laryne->GetValueStringOfLength(kWidth, 0, text, c.length);
        // The count includes the terminating zero.
        const std::size_t written = c.text != nullptr ? std::strlen(c.text) + 1 : 0;
        if (c.text != nullptr) {
            EXPECT_STREQ(text, c.text) << c.length;
        }
        for (std::size_t i = 0; i < sizeof buffer; ++i) {
            if (i < 4 || i >= 4 + written) {
                EXPECT_EQ(buffer[i], 0x55) << "length " << c.length << ", byte " << i;
            }
        }
    }
    // The length-prefixed text itself: no room for even the length byte writes nothing.
    for (std::int32_t length : {0, -1, -2147483647 - 1}) {
        // A length-prefixed string puts its length in byte 0. For each length here that byte must
        // stay 0x55, for the width slider and for the voice-type control alike.
        unsigned char pascal[4] = {0x55, 0x55, 0x55, 0x55};
        laryne->GetValueString(kWidth, 0, pascal, length);
        laryne->GetValueString(kModelVoiceType, 0, pascal, length);
        EXPECT_EQ(pascal[0], 0x55) << length;
    }
}

TEST(VoiceType, SetsThePulseWidthOnlyWhenChosenInThePlugIn)
{
    const std::int32_t intense = 3;
    LaryneInstance edited;
    // Choosing type 3 in the plug-in also sets the pulse width to 30. Automating the same type,
    // below, leaves the default 64.
    edited.Edit(kModelVoiceType, intense);
    EXPECT_EQ(edited->GetParameters().modelVoiceType, intense);
    EXPECT_EQ(edited->GetParameters().pulseWidth, 30);
    EXPECT_EQ(edited.Text(kPulseWidth), " 30");

    LaryneInstance automated;
    automated.Automate(kModelVoiceType, intense);
    EXPECT_EQ(automated->GetParameters().modelVoiceType, intense);
    EXPECT_EQ(automated->GetParameters().pulseWidth, 64);

    // Pulse widths that editing sets for voice types 0 to 3.
    const int widths[] = {100, 64, 60, 30};
    for (std::int32_t type = 0; type < 4; ++type) {
        edited.Edit(kModelVoiceType, type);
        EXPECT_EQ(edited->GetParameters().pulseWidth, widths[type]) << type;
    }
}

// Applying a record sets the controls in index order through the process: the voice type's
// coupling runs first, and the stored pulse width wins.
TEST(Settings, RestoreEveryControlWithTheStoredPulseWidth)
{
    LaryneInstance saved;
    saved.Automate(kModelVoiceType, 3);
    saved.Automate(kPulseWidth, 1.0 - 79.0 / 99.0);
    saved.Automate(kBypass, 1);
    saved.Automate(kGain, 0.625);
    saved.Automate(18, 0.4);
    saved.Automate(kVocalRange, 3);
    std::int32_t size = 0;
    // The "elck" chunk is 384 bytes, and GetChunk returns 0 when it succeeds.
    saved->GetChunkSize(FourCharCode("elck"), &size);
    EXPECT_EQ(size, 384);
    std::vector<unsigned char> chunk(static_cast<std::size_t>(size));
    ASSERT_EQ(saved->GetChunk(FourCharCode("elck"), chunk.data(), chunk.size()), 0);

    LaryneInstance restored;
    restored->SetChunk(FourCharCode("elck"), chunk.data(), chunk.size());
    for (std::int32_t index = 1; index <= kControlCount; ++index)
        EXPECT_EQ(restored->GetControl(index)->GetValue(), saved->GetControl(index)->GetValue()) << index;
    // Type 3's coupling would give 30, but restoring applies the saved pulse width of 80 after it.
    EXPECT_EQ(restored->GetParameters().pulseWidth, 80);
    EXPECT_TRUE(restored->GetParameters().bypass);
    bool equal = false;
    // A chunk just applied must compare equal to the active state.
    restored->CompareActiveChunk(FourCharCode("elck"), chunk.data(), chunk.size(), &equal);
    EXPECT_TRUE(equal);
}

TEST(ShapingReset, PutsThePointsBackAndSwitchesOffAfterTwentyTicks)
{
    LaryneInstance laryne;
    // Moves every point control away from its default so the reset has something to undo.
    for (std::int32_t index = kFirstPointHeight; index <= kLastPoint; ++index)
        laryne.Automate(index, 0.1 + 0.01 * index);
    Area_curves& curves = laryne->GetCurves();
    ASSERT_NE(curves.currentY[0], 1.0);

    // The press is stamped at tick 1000; the release is timed from it.
    TbSetTickCount(1000);
    laryne.Edit(kShapingReset, 1);
    for (std::int32_t index = kFirstPointHeight; index <= kLastPoint; ++index)
        EXPECT_EQ(laryne->GetControl(index)->GetValue(), laryne->GetControl(index)->GetDefaultValue()) << index;
    // After the reset the x positions are evenly spaced from 0 to 49, in steps of 49 / 4 = 12.25,
    // every height is 1.0, and the model has 50 sections.
    const double resetX[] = {0.0, 12.25, 24.5, 36.75, 49.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(curves.currentX[i], resetX[i], 1e-6) << i;
        EXPECT_NEAR(curves.currentY[i], 1.0, 1e-6) << i;
    }
    EXPECT_EQ(curves.modelSections, 50);

    // At 1000, 1010 and 1020, that is up to 20 ticks after the press, the switch stays on. The
    // Idle call at tick 1021 releases it.
    for (std::uint32_t tick : {1000u, 1010u, 1020u}) {
        TbSetTickCount(tick);
        laryne->Idle();
        EXPECT_EQ(laryne.Item(kShapingReset), 1) << tick;
    }
    TbSetTickCount(1021);
    laryne->Idle();
    EXPECT_EQ(laryne.Item(kShapingReset), 0);

    // Turning it off, by hand or by the release, moves nothing.
    laryne.Automate(19, 0.2);
    // After a point was moved, switching off by hand does not reset it again, so x[1] keeps its
    // automated position.
    laryne.Edit(kShapingReset, 0);
    EXPECT_NEAR(curves.currentX[1], 40.0, 1e-5);
}

TEST(Rates, LatencyAndInternalRate)
{
    struct Case {
        std::int32_t rate;
        double internal;
        std::int32_t latency;
    };
    // The internal rate stops at 48000 Hz. The latency grows with the host rate: 1630 at 44100 and
    // 48000 Hz, 3268 at 96000 Hz and 6539 at 192000 Hz.
    for (const Case& c : {Case{44100, 44100.0, 1630}, Case{48000, 48000.0, 1630}, Case{96000, 48000.0, 3268},
                          Case{192000, 48000.0, 6539}}) {
        LaryneInstance laryne;
        EXPECT_EQ(laryne->SetSampleRate(c.rate), 0);
        // Setting the same rate a second time is also accepted with 0.
        EXPECT_EQ(laryne->SetSampleRate(c.rate), 0);
        EXPECT_EQ(laryne->GetEngine().GetInternalSampleRate(), c.internal) << c.rate;
        std::int32_t latency = 0;
        laryne->GetLatency(&latency);
        EXPECT_EQ(latency, c.latency) << c.rate;
        // A rate of 0 only reaches the library.
        laryne->SetSampleRate(0);
        EXPECT_EQ(laryne->GetEngine().GetInternalSampleRate(), c.internal) << c.rate;
    }
}

// The rate adapter passes a block longer than its 1024-sample buffers through untouched; the
// same output from blocks of 2500 as from the engine fed 1024, 1024 and 452 samples shows the
// chunking.
TEST(Renders, RealTimeBlocksAreCutIntoChunks)
{
    // Eight host blocks of 2500 samples.
    const std::vector<float> voice = Vowel(200.0, 2500 * 8);
    LaryneInstance whole;
    LaryneInstance chunked;
    for (LaryneInstance* laryne : {&whole, &chunked})
        (*laryne)->SetSampleRate(44100);
    // The 9.0 fill shows any sample that a render fails to write.
    std::vector<float> wholeOut(voice.size(), 9.0f);
    std::vector<float> chunkedOut(voice.size(), 9.0f);
    auto& realTime = whole.As<CVMorphProcessRTAS>();
    for (std::size_t start = 0; start < voice.size(); start += 2500) {
        float* in[2] = {const_cast<float*>(voice.data() + start), nullptr};
        float* out[2] = {wholeOut.data() + start, nullptr};
        // A zero-length render comes first and must leave no trace in the output or the engine
        // state.
        realTime.RenderAudio(in, out, 0);
        realTime.RenderAudio(in, out, 2500);
        std::size_t at = start;
        // 1024 + 1024 + 452 = 2500, the same samples cut as the real-time path cuts them.
        for (int n : {1024, 1024, 452}) {
            float* chunkIn[1] = {const_cast<float*>(voice.data() + at)};
            float* chunkOut[1] = {chunkedOut.data() + at};
            chunked->GetEngine().Process(chunkIn, chunkOut, n);
            at += static_cast<std::size_t>(n);
        }
    }
    double difference = 0.0;
    double fromInput = 0.0;
    for (std::size_t i = 0; i < voice.size(); ++i) {
        difference = std::max(difference, static_cast<double>(std::fabs(wholeOut[i] - chunkedOut[i])));
        fromInput = std::max(fromInput, static_cast<double>(std::fabs(wholeOut[i] - voice[i])));
    }
    // Only the dither (about 1e-12) differs between the two engines.
    EXPECT_LT(difference, 1e-6);
    // The output differs from the input by more than 0.01, so the block was processed and not
    // passed through.
    EXPECT_GT(fromInput, 0.01);
}

TEST(Renders, AudioSuiteRecords)
{
    // An instance of the offline kind, chosen by the "tmAS" code.
    LaryneInstance laryne(FourCharCode("tmAS"));
    auto& offline = laryne.As<CVMorphProcessAS>();
    laryne->SetSampleRate(44100);
    const std::vector<float> voice = Vowel(180.0, 3000);
    std::vector<float> out(voice.size(), 9.0f);
    const float* inputs[1] = {voice.data()};
    float* outputs[1] = {out.data()};

    // An empty input record: count 0 everywhere, nothing written.
    offline.SetConnections(inputs, 1, outputs, 1, 0);
    EXPECT_EQ(offline.ProcessAudio(false), 0);
    EXPECT_EQ(offline.GetOutputConnection(0)->sampleCount, 0);
    // The first sample still holds the 9.0 fill.
    EXPECT_EQ(out[0], 9.0f);

    // Bypassed: the input, unchanged; the input record is consumed.
    offline.SetConnections(inputs, 1, outputs, 1, 3000);
    // With bypass on, all 3000 samples are copied unchanged.
    EXPECT_EQ(offline.ProcessAudio(true), 3000);
    EXPECT_EQ(out, voice);
    EXPECT_EQ(offline.GetOutputConnection(0)->sampleCount, 3000);
    // The input record's count falls to 0 once its samples are consumed.
    EXPECT_EQ(offline.GetInputConnection(0)->sampleCount, 0);

    // No input at all: the count stays 0 and nothing is written.
    offline.SetConnections(nullptr, 0, outputs, 1, 3000);
    EXPECT_EQ(offline.ProcessAudio(false), 0);

    // Processed: finite, limited, and not the input.
    offline.SetConnections(inputs, 1, outputs, 1, 3000);
    EXPECT_EQ(offline.ProcessAudio(false), 3000);
    // Every processed sample must be finite with a magnitude below 1.0.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x) && std::fabs(x) < 1.0f; }));
    EXPECT_NE(out, voice);
}

} // namespace
