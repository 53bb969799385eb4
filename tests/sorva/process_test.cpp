// The SORVA group and process driven directly: effect types, controls, value texts and entry,
// the voice count, the master bypass, rates, latency, channels and both renders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/library/plugin_abi.h"
#include "plugins/sorva/kp_dsp_object.h"
#include "plugins/sorva/sorva_controls.h"
#include "tests/sorva/sorva_instance.h"
#include "tests/support/test_signals.h"

namespace {

using namespace sorva;
using namespace sorva_test;

// The types are checked in index order. Both offline AudioSuite types have no page tables, and
// only the stereo offline type has its own name list.
TEST(Group, FiveTypesAddedInTheirOrderWithTheirChannels)
{
    const CVSorvaGroup& group = Group();
    struct Expected {
        const char* code;
        const char* names;
        int inputs, outputs;
        bool realTime;
        const char* pageTables;
    };
    // realTime stands for any kind other than AudioSuite; the mono-to-stereo type shares the
    // stereo page tables.
    const Expected expected[] = {
        {"StAS", "ORMA SORVA stereo\nSoS", 2, 2, false, ""},
        {"tmAS", "ORMA SORVA\nSrv", 1, 1, false, ""},
        {"StRT", "ORMA SORVA\nSrv", 2, 2, true, "StereoPageTables"},
        {"tmNR", "ORMA SORVA\nSrv", 1, 1, true, "MonoPageTables"},
        {"MSRT", "ORMA SORVA\nSrv", 1, 2, true, "StereoPageTables"},
    };
    ASSERT_EQ(group.GetNumEffectTypes(), static_cast<std::int32_t>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CEffectType& type = *group.GetEffectType(static_cast<std::int32_t>(i));
        const Expected& e = expected[i];
        EXPECT_EQ(type.GetTypeID(), CodeOf(e.code)) << i;
        EXPECT_EQ(type.GetProductID(), FourCharCode("VSrv")) << e.code;
        EXPECT_EQ(type.GetNameList(), e.names) << e.code;
        EXPECT_EQ(type.GetNumInputChannels(), e.inputs) << e.code;
        EXPECT_EQ(type.GetNumOutputChannels(), e.outputs) << e.code;
        EXPECT_EQ(type.GetKind() != ORMA_EFFECT_KIND_AUDIOSUITE, e.realTime) << e.code;
        EXPECT_EQ(type.GetPageTableName(), e.pageTables) << e.code;
    }
}

// Each control's ID and names must come from the process's control rows, and its default text must
// match.
TEST(Controls, DefaultsShowTheirValues)
{
    SorvaInstance stereo(FourCharCode("MSRT"));
    // Texts in control-index order 1 to 6. The voice list's text carries a leading space.
    const char* expected[kControlCount] = {"30", "30", "100", "100", " 8 voices", "Off"};
    ASSERT_EQ(stereo->GetNumControls(), kControlCount);
    for (std::int32_t index = 1; index <= kControlCount; ++index) {
        const auto& row = *CVSorvaProcess::Controls().Find(index);
        EXPECT_EQ(stereo->GetControlID(index), row.id) << index;
        EXPECT_EQ(stereo->GetControl(index)->GetNameList(), row.names) << index;
        EXPECT_EQ(stereo.Text(index), expected[index - 1]) << index;
    }
    // Normalized defaults: the timing's 4/9 of its 20 to 200 range gives 20 + 180 × 4/9 = 100, the
    // text shown below for the mono types.
    EXPECT_NEAR(stereo.Real(kVibratoVariation), 2.0 / 9.0, 1e-9);
    EXPECT_NEAR(stereo.Real(kTimingVariation), 4.0 / 9.0, 1e-9);
    EXPECT_NEAR(stereo.Real(kStereoSpread), 1.0, 1e-9);
    EXPECT_EQ(stereo->GetMasterBypassControl(), kMasterBypass);
    // The default voice item is the second one, 8 voices.
    EXPECT_EQ(stereo->GetEngine().GetVoiceCount(), 8);

    // Without a second output channel there is no spread to show.
    for (const char* code : {"tmNR", "tmAS"}) {
        // A mono type shows n/a for the spread. A length of 2 leaves "n", and below, a length of 3
        // leaves "10" of "100": one character fewer than the length.
        SorvaInstance mono(CodeOf(code));
        EXPECT_EQ(mono.Text(kStereoSpread), "n/a") << code;
        EXPECT_EQ(mono.Text(kStereoSpread, 2), "n") << code;
        EXPECT_EQ(mono.Text(kTimingVariation), "100") << code;
    }
}

TEST(Controls, ValueTextsEntryAndWhatReachesTheEngine)
{
    struct Shown {
        std::int32_t index;
        double v;
        const char* text;
    };
    // Values map linearly from 0 to 1: timing 0 gives 20 and 1 gives 200, and spread 0 shows " 0"
    // padded to two characters.
    for (const Shown& c : {Shown{kVibratoVariation, 0.0, "10"}, Shown{kPitchVariation, 1.0, "100"},
                           Shown{kTimingVariation, 0.0, "20"}, Shown{kTimingVariation, 1.0, "200"},
                           Shown{kStereoSpread, 0.0, " 0"}, Shown{kStereoSpread, 0.5, "50"}}) {
        SorvaInstance sorva;
        sorva.Automate(c.index, c.v);
        EXPECT_EQ(sorva.Text(c.index), c.text) << c.index << " at " << c.v;
    }
    SorvaInstance cut;
    EXPECT_EQ(cut.Text(kTimingVariation, 3), "10");

    struct Entered {
        std::int32_t index;
        const char* text;
        double v;
    };
    // Entered text is clamped and truncated. 250 clamps to 1 and -20 to 0. 110.9 lands on 110,
    // exactly (110 - 20) / 180 = 0.5, and "fast" cannot be read, so the default 4/9 stays.
    for (const Entered& e : {Entered{kTimingVariation, "200", 1.0}, Entered{kTimingVariation, "250", 1.0},
                             Entered{kTimingVariation, "110.9", 0.5}, Entered{kVibratoVariation, "55", 0.5},
                             Entered{kStereoSpread, "-20", 0.0}, Entered{kTimingVariation, "fast", 4.0 / 9.0}}) {
        SorvaInstance sorva;
        sorva.Enter(e.index, e.text);
        EXPECT_NEAR(sorva.Real(e.index), e.v, 1e-6) << e.index << " \"" << e.text << "\"";
    }

    // The timing reaches the engine's delays, the spread its pans, the list its voice count.
    SorvaInstance sorva;
    // Automation reaches the parameters as real units, so 1.0 becomes a timing of 200.
    sorva.Automate(kTimingVariation, 1.0);
    EXPECT_EQ(sorva->GetParameters().timingVariation, 200.0f);
    // At the full timing, voice 9's delay is 8732 samples.
    EXPECT_EQ(sorva->GetEngine().GetVoice(9).delay, 8732);
    sorva.Automate(kStereoSpread, 0.0);
    EXPECT_EQ(sorva->GetEngine().GetStereoSpread(), 0.0);
    // Item numbers from 0 map to 4, 8, 16 and 32 voices. The list ends on item 1 to check a return
    // to the default.
    for (const auto& [item, voices] : {std::pair{0, 4}, std::pair{2, 16}, std::pair{3, 32}, std::pair{1, 8}}) {
        sorva.Automate(kVoices, item);
        EXPECT_EQ(sorva->GetParameters().voiceIndex, item);
        EXPECT_EQ(sorva->GetEngine().GetVoiceCount(), voices) << sorva.Text(kVoices);
    }
}

// Latency stays 0 before any rate and at every rate. The engine runs at 48000 internally, whatever
// the host rate.
TEST(Process, ReportsNoLatencyAndSetsTheEngineWhenItsControlsAreCreated)
{
    SorvaInstance sorva(FourCharCode("MSRT"));
    EXPECT_EQ(sorva->GetBlockSize(), CVSorvaProcess::kBlockSize);
    // The first pass, rate 0, checks the latency before any rate is set.
    for (const std::int32_t rate : {0, 44100, 48000, 96000, 192000}) {
        if (rate != 0)
            sorva->SetSampleRate(rate);
        std::int32_t latency = -1;
        sorva->GetLatency(&latency);
        EXPECT_EQ(latency, 0) << rate;
    }
    // After the loop the last rate set was 192000, which the next check expects to survive a rate
    // of 0.
    EXPECT_EQ(sorva->GetEngine().GetInternalSampleRate(), 48000.0);
    // A rate of 0 goes to the library only.
    sorva->SetSampleRate(0);
    EXPECT_EQ(sorva->GetEngine().GetHostRate(), 192000.0);
}

// Renders `frames` through a real-time instance in host blocks of `block`.
std::vector<std::vector<float>> RenderRealTime(SorvaInstance& sorva, const std::vector<float>& voice, int block)
{
    // Feeds the input in blocks of block samples at their offsets, the last block possibly
    // shorter. The input is copied because RenderAudio takes non-const pointers.
    const std::int32_t outputs = sorva->GetNumOutputChannels();
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs), std::vector<float>(voice.size()));
    std::vector<float> in(voice);
    for (std::size_t start = 0; start < voice.size(); start += static_cast<std::size_t>(block)) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), voice.size() - start));
        // A mono type's input array holds one channel.
        float* inputs[1] = {in.data() + start};
        // A mono output type gets a null second output pointer.
        float* outputPointers[2] = {out[0].data() + start, outputs == 2 ? out[1].data() + start : nullptr};
        sorva.As<CVSorvaProcessRTAS>().RenderAudio(inputs, outputPointers, n);
    }
    return out;
}

// An 'MSRT' instance rendered before it has a rate: both outputs carry the one input channel.
TEST(Renders, MonoToStereoBeforeTheFirstRateCopiesTheInputToBothOutputs)
{
    // Without SetSampleRate the instance copies the one input channel unchanged to both outputs.
    SorvaInstance sorva(FourCharCode("MSRT"));
    const std::vector<float> voice = laryne_test::Vowel(48000.0 / 200.0, 5000, 48000.0);
    const auto out = RenderRealTime(sorva, voice, 2500);
    EXPECT_EQ(out[0], voice);
    EXPECT_EQ(out[1], voice);
}

// With a rate, the mono input becomes a stereo ensemble; the second channel is no copy of the
// first, and the master bypass passes the input, limited, to both.
TEST(Renders, MonoToStereoSpreadsAndTheMasterBypassPassesTheInput)
{
    SorvaInstance sorva(FourCharCode("MSRT"));
    sorva->SetSampleRate(48000);
    // The engine is set up at 48000 and reset before rendering.
    sorva->OnReset(true);
    std::vector<float> voice = laryne_test::Vowel(48000.0 / 200.0, 48000, 48000.0, 0.5);
    const auto out = RenderRealTime(sorva, voice, 700);
    double difference = 0.0;
    for (std::size_t i = 0; i < voice.size(); ++i)
        difference += std::abs(static_cast<double>(out[0][i]) - static_cast<double>(out[1][i]));
    // A mean absolute difference above 0.01 per sample shows the right channel is not a copy of
    // the left.
    EXPECT_GT(difference / static_cast<double>(voice.size()), 0.01);

    sorva.Automate(kMasterBypass, 1);
    EXPECT_TRUE(sorva->GetMasterBypass());
    // A 1.5 sample comes out at the 0.99999 limit, while its neighbours pass unchanged.
    voice[10] = 1.5f;
    const auto bypassed = RenderRealTime(sorva, voice, 700);
    EXPECT_EQ(bypassed[0][10], 0.99999f);
    EXPECT_EQ(bypassed[0][11], voice[11]);
    EXPECT_EQ(bypassed[1], bypassed[0]);
}

// The offline forms: the stereo type runs the engine with both channels, and a bypassed buffer
// is copied exactly, without the engine.
TEST(Renders, OfflineStereoAndBypass)
{
    SorvaInstance sorva(FourCharCode("StAS"));
    sorva->SetSampleRate(44100);
    std::vector<float> left = laryne_test::Vowel(44100.0 / 200.0, 3000, 44100.0, 0.5);
    std::vector<float> right = laryne_test::Vowel(44100.0 / 300.0, 3000, 44100.0, 0.5);
    left[7] = 1.5f;
    std::vector<float> outLeft(3000), outRight(3000);
    auto& offline = sorva.As<CVSorvaProcessAS>();
    const auto connect = [&] {
        const float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        offline.SetConnections(inputs, 2, outputs, 2, 3000);
    };
    connect();
    // ProcessAudio(true) is the bypassed run. Both channels are copied exactly, the 1.5 sample
    // included, with none of the real-time bypass's limiting.
    EXPECT_EQ(offline.ProcessAudio(true), 3000);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
    // The output connection reports the full 3000 samples written.
    EXPECT_EQ(offline.GetOutputConnection(1)->sampleCount, 3000);

    connect();
    // ProcessAudio(false) runs the engine on both channels, so the outputs differ from the inputs
    // and from each other.
    EXPECT_EQ(offline.ProcessAudio(false), 3000);
    EXPECT_NE(outLeft, left);
    EXPECT_NE(outLeft, outRight);
}

} // namespace
