/*
 * Tests the effect-process library, mostly through SampleProcess, a test subclass that records the
 * control indices passed to its set and update hooks. The tests check several behaviours: that
 * host stores and plug-in sets reach those hooks differently, that value and name texts obey the
 * requested length, the control queries and defaults, how the bypass value maps to master and
 * AudioSuite bypass, and real-time rendering. For rendering they check pointer copying, zeroed
 * output and status codes when RenderAudio throws, and that blocks and meter reads allocate no
 * memory. Each test builds its own process, so the recorded calls start out empty.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/library/dae_error.h"
#include "platform/library/effect_process.h"
#include "platform/library/four_char_code.h"
#include "tests/support/allocation_counter.h"
#include "tests/platform/sample_process.h"

namespace {

TEST(Process, HostChangesStoreAndUpdateWhilePlugInChangesGoThroughSetControlValue)
{
    SampleProcess process;
    const std::int32_t on = INT32_MAX;
    // Storing writes the control and calls the update hook but never SetControlValue, so setCalls
    // stays empty.
    EXPECT_EQ(process.StoreControlValue(SampleProcess::kSwitch, on), 0);
    EXPECT_EQ(process.GetControl(SampleProcess::kSwitch)->GetValue(), on);
    EXPECT_TRUE(process.setCalls.empty());
    EXPECT_EQ(process.updateCalls, std::vector<std::int32_t>{SampleProcess::kSwitch});

    // The plug-in path records a set call and then also ends in an update for the same index.
    EXPECT_EQ(process.SetControlValue(SampleProcess::kList, 0), 0);
    EXPECT_EQ(process.setCalls, std::vector<std::int32_t>{SampleProcess::kList});
    EXPECT_EQ(process.updateCalls.back(), SampleProcess::kList);

    // Indices 0 and 6 both fall outside the control range, and neither rejected call adds an
    // update, so only the two updates from above remain.
    EXPECT_EQ(process.StoreControlValue(0, 0), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(process.StoreControlValue(6, 0), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(process.updateCalls.size(), 2u);
}

TEST(Process, ValueTextsHonourTheRequestedLength)
{
    SampleProcess process;
    const std::int32_t medium = process.GetControl(SampleProcess::kList)->GetValue();
    // The length counts the terminator: 31 fits all of "medium", while 6 leaves room for five
    // characters plus the terminator. The cases also show 103 giving "me", 100 and lengths below 2
    // giving "", and -1 writing nothing.
    struct Case {
        std::int32_t length;
        const char* expected; // null: the text buffer is left alone
    } cases[] = {
        {31, "medium"}, {6, "mediu"}, {5, "medi"}, {103, "me"}, {100, ""}, {1, ""}, {0, ""}, {-1, nullptr},
    };
    for (const Case& c : cases) {
        char text[300];
        // The '#' marker shows whether the call touched the buffer; for the negative length it
        // must still read "#".
        text[0] = '#';
        text[1] = '\0';
        EXPECT_EQ(process.GetValueStringOfLength(SampleProcess::kList, medium, text, c.length), 0);
        EXPECT_EQ(std::string(text), c.expected != nullptr ? c.expected : "#") << "length " << c.length;
    }

    // The first byte is a character count. A length of 2 yields count 1 followed by 'O', and a
    // length of 0 leaves the 0xaa sentinel in place.
    unsigned char prefixed[8] = {0xaa, 0xaa};
    EXPECT_EQ(process.GetValueString(SampleProcess::kSwitch, INT32_MAX, prefixed, 0), 0);
    EXPECT_EQ(prefixed[0], 0xaa) << "a length of 0 writes nothing";
    EXPECT_EQ(process.GetValueString(SampleProcess::kSwitch, INT32_MAX, prefixed, 2), 0);
    EXPECT_EQ(prefixed[0], 1);
    EXPECT_EQ(prefixed[1], 'O');
}

TEST(Process, TextEntryOfTheLibraryLeavesUnreadableTextAlone)
{
    SampleProcess process;
    std::int32_t value = 42;
    // The parsed value is checked through the discrete control's value-to-index mapping, where
    // "loud" is item 2.
    EXPECT_EQ(process.SetValueFromString(SampleProcess::kList, &value, "loud"), 0);
    EXPECT_EQ(dynamic_cast<const CPluginControl_Discrete*>(process.GetControl(SampleProcess::kList))
                  ->ControlValueToIndex(value),
              2);
    value = 42;
    // Text the control cannot read still returns 0 but keeps the previous value.
    EXPECT_EQ(process.SetValueFromString(SampleProcess::kList, &value, "whisper"), 0);
    EXPECT_EQ(value, 42);
    // SetValueFromString only fills the out-value, so neither call reaches the update hook.
    EXPECT_TRUE(process.updateCalls.empty()) << "text entry alone stores nothing";
}

TEST(Process, ControlQueries)
{
    SampleProcess process;
    unsigned char name[256];
    // The third argument is the length limit: 0 yields the full name, while 4 yields the
    // four-character form "Type".
    EXPECT_EQ(process.CallGetControlName(SampleProcess::kList, 0, name), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Model Voice Type");
    EXPECT_EQ(process.CallGetControlName(SampleProcess::kList, 4, name), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Type");
    EXPECT_EQ(process.GetControlNameOfLength(9, 4, name), ORMA_STATUS_BAD_ARGUMENT);

    EXPECT_EQ(process.GetControlNumSteps(SampleProcess::kSlider0), 63);
    EXPECT_EQ(process.GetControlItemCount(SampleProcess::kList), 4);
    EXPECT_EQ(process.GetControlItemCount(SampleProcess::kSlider0), 0);
    EXPECT_TRUE(process.IsControlContinuous(SampleProcess::kSlider1));
    EXPECT_FALSE(process.IsControlContinuous(SampleProcess::kSwitch));
    EXPECT_TRUE(process.IsControlAutomatable(SampleProcess::kSwitch));
    EXPECT_EQ(process.GetControlID(SampleProcess::kList), FourCharCode("gmdl"));
    // An invalid index yields ID 0 rather than an error code.
    EXPECT_EQ(process.GetControlID(0), 0u);

    std::int32_t value = 0;
    // Slider1's default starts at INT32_MAX; SetControlDefaultValue replaces it, and the new value
    // reads back as 5.
    EXPECT_EQ(process.GetControlDefaultValue(SampleProcess::kSlider1, &value), 0);
    EXPECT_EQ(value, INT32_MAX);
    EXPECT_EQ(process.SetControlDefaultValue(SampleProcess::kSlider1, 5), 0);
    EXPECT_EQ(process.GetControlDefaultValue(SampleProcess::kSlider1, &value), 0);
    EXPECT_EQ(value, 5);

    EXPECT_TRUE(process.IsControlStored(SampleProcess::kSwitch));
    EXPECT_FALSE(process.IsControlStored(SampleProcess::kBypass));
}

TEST(Process, MasterBypassStates)
{
    SampleProcess process;
    // Negative values clear both bypasses, 0 sets only master bypass, and positive values set
    // both.
    struct Case {
        std::int32_t value;
        bool masterBypass, audioSuiteBypass;
    } cases[] = {{INT32_MIN, false, false}, {-1, false, false}, {0, true, false}, {1, true, true}, {INT32_MAX, true, true}};
    for (const Case& c : cases) {
        process.StoreControlValue(SampleProcess::kBypass, c.value);
        EXPECT_EQ(process.GetMasterBypass(), c.masterBypass) << c.value;
        EXPECT_EQ(process.IsAudioSuiteBypassed(), c.audioSuiteBypass) << c.value;
    }
    // A default-constructed CEffectProcess reports neither bypass.
    CEffectProcess plain;
    EXPECT_FALSE(plain.GetMasterBypass());
    EXPECT_FALSE(plain.IsAudioSuiteBypassed());
}

// A real-time process that throws on demand and notes the pointers it is handed.
class ThrowingRender : public virtual CEffectProcess, public CEffectProcessRTAS {
public:
    // The output stem format picks the channel count: format 1 gives two outputs and format 0
    // gives one. Initialize sets these counts before calling CreateControls, which records them.
    explicit ThrowingRender(std::int32_t outputFormat)
        : type(FourCharCode("tsMS"), FourCharCode("OTst"), 0, 1)
    {
        type.SetStemFormats(0, outputFormat, 0);
        Initialize(&type);
    }
    void CreateControls() override { outputsSeenAtCreation = GetNumOutputChannels(); }
    void RenderAudio(float** inputs, float** outputs, std::int32_t count) override
    {
        // Only the pointers are kept, so the test can compare them with its own buffers. The first
        // output gets 0.5 before any throw, which shows that a failed block is cleared afterwards.
        seenInputs[0] = inputs[0];
        seenInputs[1] = inputs[1];
        seenOutputs[1] = outputs[1];
        for (std::int32_t i = 0; i < count; ++i)
            outputs[0][i] = 0.5f;
        if (thrown == 1)
            throw 0;
        if (thrown == 2)
            throw CDAEError(-1234);
    }
    // 0 renders normally, 1 throws a plain int, and 2 throws CDAEError(-1234).
    int thrown = 0;
    std::int32_t outputsSeenAtCreation = 0;
    float* seenInputs[2] = {};
    float* seenOutputs[2] = {};

private:
    CEffectTypeRTAS type;
};

TEST(Process, RealTimeBlocksCopyThePointersAndAThrowDropsTheBlock)
{
    ThrowingRender process(1);
    EXPECT_EQ(process.outputsSeenAtCreation, 2) << "channel counts come before CreateControls";
    std::vector<float> input(8, 1.0f), left(8, 9.0f), right(8, 9.0f);
    const float* inputs[] = {input.data()};
    float* outputs[] = {left.data(), right.data()};

    // A single mono input feeds two outputs.
    EXPECT_EQ(process.RenderBlock(inputs, outputs, 8), 0);
    EXPECT_EQ(process.seenInputs[1], input.data()) << "a mono input's second slot repeats the first";
    EXPECT_EQ(left[0], 0.5f);

    struct Case {
        int thrown;
        std::int32_t status;
    } cases[] = {{1, ORMA_STATUS_EXCEPTION}, {2, -1234}};
    for (const Case& c : cases) {
        process.thrown = c.thrown;
        left.assign(8, 9.0f);
        right.assign(8, 9.0f);
        // A plain throw maps to ORMA_STATUS_EXCEPTION, while CDAEError passes its own code
        // through. Either way both outputs come back zeroed, even though RenderAudio had already
        // filled left with 0.5.
        EXPECT_EQ(process.RenderBlock(inputs, outputs, 8), c.status);
        EXPECT_EQ(left, std::vector<float>(8, 0.0f));
        EXPECT_EQ(right, std::vector<float>(8, 0.0f));
    }

    ThrowingRender mono(0);
    float* monoOutputs[] = {left.data()};
    EXPECT_EQ(mono.RenderBlock(inputs, monoOutputs, 8), 0);
    // With one output channel, the second output slot is never filled in.
    EXPECT_EQ(mono.seenOutputs[1], nullptr) << "no second output for a mono type";
}

TEST(Process, RealTimeBlocksAndMeterReadsAllocateNothing)
{
    ThrowingRender render(1);
    SampleProcess metered;
    std::vector<float> input(512, 0.25f), left(512), right(512);
    const float* inputs[] = {input.data()};
    float* outputs[] = {left.data(), right.data()};
    std::int32_t values[2];
    char clips[2];

    // Counting starts only after all buffers and processes are built. The argument 1 above is the
    // output format, so render never throws, and 100 rounds of rendering plus both meter reads
    // must allocate nothing.
    const AllocationCounter counter;
    for (int block = 0; block < 100; ++block) {
        render.RenderBlock(inputs, outputs, 512);
        metered.ReadMetersForHost(values, clips);
        metered.PollMeters(values, clips);
    }
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
