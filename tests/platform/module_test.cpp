// The tests' own module, loaded with dlopen and driven only through its C entry points. This
// program exports no SetPlugInOpenAndCloseProcs, so each module opens while it loads.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/module_loader.h"

namespace {

// The manufacturer and product codes that every effect type below is created under.
constexpr std::uint32_t kMaker = ORMA_FOUR_CHAR_CODE('V', 'l', 't', 'r');
constexpr std::uint32_t kProduct = ORMA_FOUR_CHAR_CODE('O', 'T', 's', 't');
// The five type ids in the order the module lists them: two offline types, two real-time types,
// and a real-time type with a mono input and stereo outputs.
constexpr std::uint32_t kMonoOffline = ORMA_FOUR_CHAR_CODE('t', 's', 'A', 'S');
constexpr std::uint32_t kStereoOffline = ORMA_FOUR_CHAR_CODE('t', 's', 'S', 'A');
constexpr std::uint32_t kMonoRealTime = ORMA_FOUR_CHAR_CODE('t', 's', 'R', 'T');
constexpr std::uint32_t kStereoRealTime = ORMA_FOUR_CHAR_CODE('t', 's', 'S', 'R');
constexpr std::uint32_t kMonoToStereo = ORMA_FOUR_CHAR_CODE('t', 's', 'M', 'S');

// Control indexes counted from 1, as the control routines take them; index 0 and index 6 are
// refused.
enum Control : std::int32_t { kGain = 1, kPolarity, kLatency, kMute, kBypass };

// One module and its routines, with small helpers that fail the test on a non-zero status.
class TestModule : public ::testing::Test {
protected:
    // Loaded for each test and unloaded by the loader's destructor after TearDown has run.
    LoadedModule module{"test_module.dpm"};

    // Creates an instance of the given type and records whatever pointer comes back, so that
    // TearDown deletes it.
    OrmaInstance* Create(std::uint32_t type)
    {
        OrmaInstance* instance = nullptr;
        EXPECT_EQ(module.Get<OrmaCreateInstanceRoutine>(ORMA_SEL_CREATE_INSTANCE)(kMaker, kProduct, type, &instance), 0);
        instances.push_back(instance);
        return instance;
    }
    // Deletes every instance that Create made, while the module is still loaded.
    void TearDown() override
    {
        for (OrmaInstance* instance : instances)
            EXPECT_EQ(module.Get<OrmaInstanceRoutine>(ORMA_SEL_DELETE_INSTANCE)(instance), 0);
    }

    // Sets a control from typed text; a text the control cannot read still returns status 0, as
    // TypedEntryAndTextLengths shows.
    void SetText(OrmaInstance* instance, std::int32_t index, const char* text)
    {
        ASSERT_EQ(module.Get<OrmaSetValueFromTextRoutine>(ORMA_SEL_SET_VALUE_FROM_TEXT)(instance, index, text, nullptr), 0);
    }
    // Converts the real to a control value first and then sets that value, the same two steps a
    // host takes.
    void SetReal(OrmaInstance* instance, std::int32_t index, double real)
    {
        std::int32_t value = 0;
        ASSERT_EQ(module.Get<OrmaRealToControlValueRoutine>(ORMA_SEL_REAL_TO_CONTROL_VALUE)(instance, index, real, &value), 0);
        ASSERT_EQ(module.Get<OrmaSetControlValueRoutine>(ORMA_SEL_SET_CONTROL_VALUE)(instance, index, value), 0);
    }
    // Reads the control's current value and converts it back to a real.
    double Real(OrmaInstance* instance, std::int32_t index)
    {
        std::int32_t value = 0;
        double real = 0;
        EXPECT_EQ(module.Get<OrmaGetControlValueRoutine>(ORMA_SEL_GET_CONTROL_VALUE)(instance, index, &value), 0);
        EXPECT_EQ(module.Get<OrmaControlValueToRealRoutine>(ORMA_SEL_CONTROL_VALUE_TO_REAL)(instance, index, value, &real), 0);
        return real;
    }
    // length is the display length passed to the module, while the 64-byte buffer sets the
    // capacity.
    std::string Text(OrmaInstance* instance, std::int32_t index, std::int32_t length = 31)
    {
        std::int32_t value = 0;
        char text[64];
        EXPECT_EQ(module.Get<OrmaGetControlValueRoutine>(ORMA_SEL_GET_CONTROL_VALUE)(instance, index, &value), 0);
        EXPECT_EQ(module.Get<OrmaGetValueTextRoutine>(ORMA_SEL_GET_VALUE_TEXT)(instance, index, value, length, text,
                                                                                sizeof text),
                  0);
        return text;
    }
    // Passes the channel arrays together with their sizes, so a test can pass fewer channels than
    // the type has.
    std::int32_t RenderRealTime(OrmaInstance* instance, const std::vector<const float*>& inputs,
                                const std::vector<float*>& outputs, std::int32_t count)
    {
        return module.Get<OrmaRenderRealTimeRoutine>(ORMA_SEL_RENDER_REALTIME)(
            instance, inputs.data(), static_cast<std::int32_t>(inputs.size()), outputs.data(),
            static_cast<std::int32_t>(outputs.size()), count);
    }
    std::int32_t RenderOffline(OrmaInstance* instance, const std::vector<const float*>& inputs,
                               const std::vector<float*>& outputs, std::int32_t count, std::int32_t* processed)
    {
        return module.Get<OrmaRenderAudioSuiteRoutine>(ORMA_SEL_RENDER_AUDIOSUITE)(
            instance, inputs.data(), static_cast<std::int32_t>(inputs.size()), outputs.data(),
            static_cast<std::int32_t>(outputs.size()), count, processed);
    }
    // Asks for the settings chunk's size, then fetches a chunk of exactly that size.
    std::vector<std::uint8_t> Chunk(OrmaInstance* instance)
    {
        std::int32_t size = 0;
        EXPECT_EQ(module.Get<OrmaGetChunkSizeRoutine>(ORMA_SEL_GET_CHUNK_SIZE)(instance, ORMA_SETTINGS_CHUNK_ID, &size), 0);
        std::vector<std::uint8_t> record(static_cast<std::size_t>(size));
        EXPECT_EQ(module.Get<OrmaGetChunkRoutine>(ORMA_SEL_GET_CHUNK)(instance, ORMA_SETTINGS_CHUNK_ID, record.data(), size), 0);
        return record;
    }

    std::vector<OrmaInstance*> instances;
};

// Sample i is 0.001 * (i % 500) - 0.25, so sample 0 is -0.25, sample 499 is 0.249, and the pattern
// repeats every 500 samples.
std::vector<float> Ramp(std::size_t n)
{
    std::vector<float> signal(n);
    for (std::size_t i = 0; i < n; ++i)
        signal[i] = 0.001f * static_cast<float>(i % 500) - 0.25f;
    return signal;
}

TEST_F(TestModule, AnswersItsIdentity)
{
    // Names come back length-prefixed; the first argument is the maximum length and picks a name
    // variant.
    unsigned char name[ORMA_NAME_BUFFER_SIZE];
    const auto maker = module.Get<OrmaGetGroupNameRoutine>(ORMA_SEL_GET_MANUFACTURER_NAME);
    const auto plugIn = module.Get<OrmaGetGroupNameRoutine>(ORMA_SEL_GET_PLUGIN_NAME);
    ASSERT_EQ(maker(7, name), 0);
    EXPECT_EQ(FromLengthPrefixed(name), "Veltran");
    ASSERT_EQ(maker(3, name), 0);
    EXPECT_EQ(FromLengthPrefixed(name), "Vel");
    ASSERT_EQ(plugIn(255, name), 0);
    EXPECT_EQ(FromLengthPrefixed(name), "ORMA Test Module");
    ASSERT_EQ(plugIn(4, name), 0);
    EXPECT_EQ(FromLengthPrefixed(name), "OTst");

    std::uint32_t code = 0;
    std::int32_t number = 0;
    EXPECT_EQ(module.Get<OrmaGetManufacturerCodeRoutine>(ORMA_SEL_GET_MANUFACTURER_CODE)(&code), 0);
    EXPECT_EQ(code, kMaker);
    EXPECT_EQ(module.Get<OrmaGetVersionRoutine>(ORMA_SEL_GET_VERSION)(&number), 0);
    EXPECT_EQ(number, 1);
    // The module's ABI version must equal the one this test was built against.
    EXPECT_EQ(module.Get<OrmaGetAbiVersionRoutine>(ORMA_SEL_GET_ABI_VERSION)(&number), 0);
    EXPECT_EQ(number, ORMA_ABI_VERSION);
    const auto gestalt = module.Get<OrmaGetGestaltRoutine>(ORMA_SEL_GET_GESTALT);
    EXPECT_EQ(gestalt(14, 0, &number), 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(gestalt(28, static_cast<std::int32_t>(ORMA_FOUR_CHAR_CODE('m', 'i', 'd', 'i')), &number), 0);
    EXPECT_EQ(number, 2);

    // The group's settings path and the instance's settings path are the same text.
    ASSERT_EQ(module.Get<OrmaGetSettingsPathRoutine>(ORMA_SEL_GET_SETTINGS_PATH)(name), 0);
    EXPECT_EQ(FromLengthPrefixed(name), "Plug-Ins/Veltran Audio Technologies/ORMA Test Module/1");
    OrmaInstance* instance = Create(kMonoRealTime);
    ASSERT_EQ(module.Get<OrmaGetInstanceSettingsPathRoutine>(ORMA_SEL_GET_INSTANCE_SETTINGS_PATH)(instance, name), 0);
    EXPECT_EQ(FromLengthPrefixed(name), "Plug-Ins/Veltran Audio Technologies/ORMA Test Module/1");
}

TEST_F(TestModule, ListsItsEffectTypesInTheOrderOfAdding)
{
    std::int32_t count = 0;
    ASSERT_EQ(module.Get<OrmaCountRoutine>(ORMA_SEL_COUNT_EFFECT_TYPES)(&count), 0);
    ASSERT_EQ(count, 5);
    struct Expected {
        std::uint32_t type;
        std::int32_t kind, inputs, outputs, propertyCount;
        const char* pageTable;
        const char* shortName;
    } expected[] = {
        {kMonoOffline, ORMA_EFFECT_KIND_AUDIOSUITE, 1, 1, 1, "", "TGain"},
        {kStereoOffline, ORMA_EFFECT_KIND_AUDIOSUITE, 2, 2, 1, "", "TGainS"},
        {kMonoRealTime, ORMA_EFFECT_KIND_REALTIME, 1, 1, 2, "MonoPageTables", "TGain"},
        {kStereoRealTime, ORMA_EFFECT_KIND_REALTIME, 2, 2, 2, "StereoPageTables", "TGain"},
        {kMonoToStereo, ORMA_EFFECT_KIND_REALTIME, 1, 2, 2, "StereoPageTables", "TGain"},
    };
    const auto info = module.Get<OrmaGetEffectTypeInfoRoutine>(ORMA_SEL_GET_EFFECT_TYPE_INFO);
    const auto typeName = module.Get<OrmaGetEffectTypeNameRoutine>(ORMA_SEL_GET_EFFECT_TYPE_NAME);
    // Checks each record by its position, so the table must keep the module's order of adding.
    for (std::int32_t i = 0; i < count; ++i) {
        const Expected& e = expected[i];
        OrmaEffectTypeInfo record{};
        // structSize tells the module how much of the record the caller knows; here that is all of
        // it.
        record.structSize = sizeof record;
        ASSERT_EQ(info(i, &record), 0);
        EXPECT_EQ(record.manufacturer, kMaker);
        EXPECT_EQ(record.product, kProduct);
        EXPECT_EQ(record.type, e.type) << i;
        EXPECT_EQ(record.kind, e.kind) << i;
        EXPECT_EQ(record.inputChannels, e.inputs) << i;
        EXPECT_EQ(record.outputChannels, e.outputs) << i;
        // Every type shares property value 6 and first property 8; the real-time types each carry
        // one more property.
        EXPECT_EQ(record.propertyValue, 6);
        EXPECT_EQ(record.propertyCount, e.propertyCount) << i;
        EXPECT_EQ(record.properties[0], 8);
        EXPECT_EQ(FromLengthPrefixed(record.pageTableName), e.pageTable) << i;
        unsigned char name[ORMA_NAME_BUFFER_SIZE];
        // Type names are asked for at most 6 characters.
        ASSERT_EQ(typeName(i, 6, name), 0);
        EXPECT_EQ(FromLengthPrefixed(name), e.shortName) << i;
    }
    OrmaEffectTypeInfo record{};
    record.structSize = sizeof record;
    // Index 5 is one past the last type.
    EXPECT_EQ(info(5, &record), ORMA_STATUS_BAD_ARGUMENT);
    // A caller that knows a shorter record gets only that much.
    record.structSize = 16;
    // 99 marks a field outside the first 16 bytes, which must survive the short read.
    record.kind = 99;
    ASSERT_EQ(info(0, &record), 0);
    EXPECT_EQ(record.type, kMonoOffline);
    EXPECT_EQ(record.kind, 99);
}

TEST_F(TestModule, HandsOutItsPageTableByteForByte)
{
    // Opened at the end, so tellg gives the file's size.
    std::ifstream file(TEST_MODULE_PAGE_TABLE, std::ios::binary | std::ios::ate);
    std::string expected(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(expected.data(), static_cast<std::streamsize>(expected.size()));
    ASSERT_TRUE(file);
    // The file must contain CRLF line ends, so the comparison also proves that the module keeps
    // them byte for byte.
    ASSERT_NE(expected.find("\r\n"), std::string::npos);
    const auto pageTable = module.Get<OrmaGetPageTableRoutine>(ORMA_SEL_GET_PAGE_TABLE);
    std::int32_t length = 0;
    // A null buffer with no capacity only reports the length.
    ASSERT_EQ(pageTable(nullptr, 0, &length), 0);
    ASSERT_EQ(length, static_cast<std::int32_t>(expected.size()));
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    // One byte more than the length leaves room for the terminator.
    ASSERT_EQ(pageTable(text.data(), length + 1, &length), 0);
    EXPECT_EQ(std::string(text.data()), expected);
    char small[8];
    // An 8-byte buffer gets the first 7 characters and a terminator, and the status is still 0.
    ASSERT_EQ(pageTable(small, sizeof small, &length), 0);
    EXPECT_EQ(std::string(small), expected.substr(0, 7));
}

TEST_F(TestModule, OpensAndClosesAreCounted)
{
    const auto count = module.Get<OrmaCountRoutine>(ORMA_SEL_COUNT_EFFECT_TYPES);
    std::int32_t types = 0;
    // Only open code 73 is accepted; 72 is refused and not counted, as the later closes show.
    EXPECT_EQ(module.open(72), ORMA_STATUS_WRONG_OPEN_CODE);
    EXPECT_EQ(module.open(73), 0); // opened at load, now twice
    EXPECT_EQ(module.close(), 0);
    EXPECT_EQ(count(&types), 0) << "one open left: the group lives";
    EXPECT_EQ(types, 5);
    EXPECT_EQ(module.close(), 0);
    EXPECT_EQ(count(&types), ORMA_STATUS_NO_GROUP) << "the last close deleted the group";
    // A close with the count already at zero returns 0 and changes nothing.
    EXPECT_EQ(module.close(), 0) << "a close too many is harmless";
    EXPECT_EQ(module.open(73), 0);
    EXPECT_EQ(count(&types), 0) << "a new first open makes the group again";
}

TEST_F(TestModule, DispatchAnswersUnknownSelectorsAndExceptions)
{
    for (std::int32_t selector : std::initializer_list<std::int32_t>{-1, 15, 19, 85, ORMA_SEL_EDITOR_RESERVED_LAST, 1000}) {
        // The routine is preset to a non-null pointer, so the test can see the module clear it on
        // an unknown selector.
        OrmaRoutine routine = reinterpret_cast<OrmaRoutine>(&TestModule::SetUpTestSuite);
        EXPECT_EQ(module.routineDescriptor(selector, &routine), ORMA_STATUS_UNKNOWN_SELECTOR) << selector;
        EXPECT_EQ(routine, nullptr);
    }
    // A null out-pointer is refused even for a known selector.
    EXPECT_EQ(module.routineDescriptor(ORMA_SEL_IDLE, nullptr), ORMA_STATUS_BAD_ARGUMENT);

    const auto create = module.Get<OrmaCreateInstanceRoutine>(ORMA_SEL_CREATE_INSTANCE);
    OrmaInstance* instance = nullptr;
    // A wrong manufacturer has its own status, while a wrong product answers like an unknown type;
    // in every case the instance pointer stays null.
    EXPECT_EQ(create(ORMA_FOUR_CHAR_CODE('A', 'c', 'm', 'e'), kProduct, kMonoRealTime, &instance),
              ORMA_STATUS_WRONG_MANUFACTURER);
    EXPECT_EQ(create(kMaker, kProduct, ORMA_FOUR_CHAR_CODE('M', 'S', 'R', 'T'), &instance),
              ORMA_STATUS_UNKNOWN_EFFECT_TYPE);
    EXPECT_EQ(create(kMaker, ORMA_FOUR_CHAR_CODE('D', 'I', 'r', 'a'), kMonoRealTime, &instance),
              ORMA_STATUS_UNKNOWN_EFFECT_TYPE);
    EXPECT_EQ(instance, nullptr);

    // The test module's rate check throws the int 0.
    instance = Create(kMonoRealTime);
    const auto setRate = module.Get<OrmaInstanceIntegerRoutine>(ORMA_SEL_SET_SAMPLE_RATE);
    EXPECT_EQ(setRate(instance, 0), ORMA_STATUS_EXCEPTION);
    // After the thrown exception the instance still works: the next rate, the reset and the idle
    // all return 0.
    EXPECT_EQ(setRate(instance, 48000), 0);
    EXPECT_EQ(module.Get<OrmaInstanceIntegerRoutine>(ORMA_SEL_RESET)(instance, 1), 0);
    EXPECT_EQ(module.Get<OrmaInstanceRoutine>(ORMA_SEL_IDLE)(instance), 0);
    // A null instance is refused.
    EXPECT_EQ(setRate(nullptr, 48000), ORMA_STATUS_BAD_ARGUMENT);

    // And so does its latency check: at most 800 samples at 8000 Hz.
    ASSERT_EQ(setRate(instance, 8000), 0);
    const auto toValue = module.Get<OrmaRealToControlValueRoutine>(ORMA_SEL_REAL_TO_CONTROL_VALUE);
    const auto setValue = module.Get<OrmaSetControlValueRoutine>(ORMA_SEL_SET_CONTROL_VALUE);
    std::int32_t value = 0;
    // Converts 800 and 801 samples to control values on the latency control's 0..1000 range.
    ASSERT_EQ(toValue(instance, kLatency, 800, &value), 0);
    EXPECT_EQ(setValue(instance, kLatency, value), 0);
    ASSERT_EQ(toValue(instance, kLatency, 801, &value), 0);
    EXPECT_EQ(setValue(instance, kLatency, value), ORMA_STATUS_EXCEPTION);
}

TEST_F(TestModule, RealTimeRendersAreTheIdentityAtTheDefaults)
{
    // The outputs start at 9.0 so any sample the render skips shows up; the right input is longer
    // than the block, and only its first 700 samples are compared.
    const std::vector<float> left = Ramp(700), right = Ramp(900);
    std::vector<float> out0(700, 9.0f), out1(700, 9.0f);

    OrmaInstance* mono = Create(kMonoRealTime);
    ASSERT_EQ(RenderRealTime(mono, {left.data()}, {out0.data()}, 700), 0);
    // At the defaults the render copies each sample exactly, which EXPECT_EQ on float vectors
    // needs.
    EXPECT_EQ(out0, left);

    OrmaInstance* stereo = Create(kStereoRealTime);
    ASSERT_EQ(RenderRealTime(stereo, {left.data(), right.data()}, {out0.data(), out1.data()}, 700), 0);
    EXPECT_EQ(out0, left);
    EXPECT_EQ(out1, std::vector<float>(right.begin(), right.begin() + 700));

    OrmaInstance* monoToStereo = Create(kMonoToStereo);
    out1.assign(700, 9.0f);
    ASSERT_EQ(RenderRealTime(monoToStereo, {left.data()}, {out0.data(), out1.data()}, 700), 0);
    EXPECT_EQ(out1, left) << "the mono input reaches both outputs";

    // A stereo instance given one input is refused.
    EXPECT_EQ(RenderRealTime(stereo, {left.data()}, {out0.data(), out1.data()}, 700), ORMA_STATUS_BAD_ARGUMENT)
        << "too few input channels";
    // A negative sample count is refused.
    EXPECT_EQ(RenderRealTime(mono, {left.data()}, {out0.data()}, -1), ORMA_STATUS_BAD_ARGUMENT);
    std::int32_t processed = 0;
    EXPECT_EQ(RenderOffline(mono, {left.data()}, {out0.data()}, 700, &processed), ORMA_STATUS_BAD_ARGUMENT)
        << "a real-time instance has no offline render";
}

TEST_F(TestModule, ControlsChangeTheRenderAndAFailingBlockIsSilence)
{
    OrmaInstance* instance = Create(kMonoRealTime);
    const std::vector<float> input = Ramp(256);
    std::vector<float> output(256);
    // -6 dB is a gain of 10^(-6 / 20), about 0.501187.
    SetText(instance, kGain, "-6");
    ASSERT_EQ(RenderRealTime(instance, {input.data()}, {output.data()}, 256), 0);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(output[i], input[i] * 0.501187f, 1e-6f) << i;

    // Inverted polarity flips the sign on top of the gain.
    SetText(instance, kPolarity, "inverted");
    ASSERT_EQ(RenderRealTime(instance, {input.data()}, {output.data()}, 256), 0);
    EXPECT_NEAR(output[10], -input[10] * 0.501187f, 1e-6f);

    std::vector<float> broken = input;
    // A NaN in the block makes the render answer ORMA_STATUS_EXCEPTION, and the whole output block
    // is then zeroed.
    broken[100] = std::nanf("");
    output.assign(256, 9.0f);
    EXPECT_EQ(RenderRealTime(instance, {broken.data()}, {output.data()}, 256), ORMA_STATUS_EXCEPTION);
    EXPECT_EQ(output, std::vector<float>(256, 0.0f)) << "the dropped block is silence";
    ASSERT_EQ(RenderRealTime(instance, {input.data()}, {output.data()}, 256), 0);
    EXPECT_NEAR(output[10], -input[10] * 0.501187f, 1e-6f) << "the next block renders again";

    // Mute silences the output while gain and polarity stay set; bypass then passes the input
    // unchanged over all of them.
    SetText(instance, kMute, "on");
    ASSERT_EQ(RenderRealTime(instance, {input.data()}, {output.data()}, 256), 0);
    EXPECT_EQ(output, std::vector<float>(256, 0.0f));
    SetText(instance, kBypass, "On");
    ASSERT_EQ(RenderRealTime(instance, {input.data()}, {output.data()}, 256), 0);
    EXPECT_EQ(output, input) << "the master bypass passes the input";
}

TEST_F(TestModule, LatencyControlDelaysBothFormsByTheReportedAmount)
{
    // The same 480-sample latency is checked on a real-time mono type and an offline mono type;
    // the impulse at sample 3 must come out at sample 483 and nowhere else.
    const std::int32_t delay = 480;
    std::vector<float> impulse(2048, 0.0f);
    impulse[3] = 1.0f;
    for (std::uint32_t type : {kMonoRealTime, kMonoOffline}) {
        OrmaInstance* instance = Create(type);
        // The reported latency follows the control's value.
        SetReal(instance, kLatency, delay);
        std::int32_t latency = 0;
        ASSERT_EQ(module.Get<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_GET_LATENCY)(instance, &latency), 0);
        EXPECT_EQ(latency, delay);
        std::vector<float> output(2048, 9.0f);
        std::int32_t processed = 0;
        if (type == kMonoRealTime)
            ASSERT_EQ(RenderRealTime(instance, {impulse.data()}, {output.data()}, 2048), 0);
        else
            ASSERT_EQ(RenderOffline(instance, {impulse.data()}, {output.data()}, 2048, &processed), 0);
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ(output[i], i == 3 + delay ? 1.0f : 0.0f) << "sample " << i;
    }
}

TEST_F(TestModule, OfflineRenderFillsTheConnectionRecords)
{
    OrmaInstance* stereo = Create(kStereoOffline);
    const std::vector<float> input = Ramp(300);
    std::vector<float> out0(300, 9.0f), out1(300, 9.0f);
    std::int32_t processed = 0;
    // The second input is null, so its output gets zeros.
    ASSERT_EQ(RenderOffline(stereo, {input.data(), nullptr}, {out0.data(), out1.data()}, 300, &processed), 0);
    EXPECT_EQ(processed, 300);
    EXPECT_EQ(out0, input);
    EXPECT_EQ(out1, std::vector<float>(300, 0.0f)) << "an output without an input connection gets zeros";

    out0.assign(300, 9.0f);
    // Both inputs are given but the first output is null, so that output is left at 9.0.
    ASSERT_EQ(RenderOffline(stereo, {input.data(), input.data()}, {nullptr, out1.data()}, 300, &processed), 0);
    EXPECT_EQ(out0, std::vector<float>(300, 9.0f)) << "an output without a connection is skipped";
    EXPECT_EQ(out1, input);

    // The library hands the render the master bypass, which passes the (delayed) input untouched.
    OrmaInstance* mono = Create(kMonoOffline);
    // The -12 dB gain must not show: with bypass on, the input passes unchanged, and latency is 0
    // here, so there is no delay.
    SetText(mono, kGain, "-12");
    SetText(mono, kBypass, "on");
    ASSERT_EQ(RenderOffline(mono, {input.data()}, {out0.data()}, 300, &processed), 0);
    EXPECT_EQ(out0, input);

    std::vector<float> broken = input;
    broken[7] = std::nanf("");
    // A NaN fails the offline render as well and zeros its output.
    EXPECT_EQ(RenderOffline(mono, {broken.data()}, {out0.data()}, 300, &processed), ORMA_STATUS_EXCEPTION);
    EXPECT_EQ(out0, std::vector<float>(300, 0.0f));
}

TEST_F(TestModule, ControlInfoNamesValuesAndTexts)
{
    // Five controls, asked for by index 1 to 5.
    OrmaInstance* instance = Create(kStereoRealTime);
    std::int32_t count = 0;
    ASSERT_EQ(module.Get<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_COUNT_CONTROLS)(instance, &count), 0);
    ASSERT_EQ(count, 5);
    struct Expected {
        std::uint32_t id;
        std::int32_t kind, steps, items, stored, bypass;
        double minimum, maximum;
        const char* longName;
        const char* name4;
        const char* nameList;
        const char* text;
    } expected[] = {
        {ORMA_FOUR_CHAR_CODE('g', 'a', 'i', 'n'), ORMA_CONTROL_CONTINUOUS, 63, 0, 1, 0, 0, 1, "Output Gain", "Gain",
         "Output Gain\nGain\nGn", "0.0 dB"},
        {ORMA_FOUR_CHAR_CODE('p', 'o', 'l', 'a'), ORMA_CONTROL_DISCRETE, 3, 3, 1, 0, 0, 2, "Polarity", "Pol",
         "Polarity\nPolar\nPol\nPo", "normal"},
        {ORMA_FOUR_CHAR_CODE('l', 't', 'c', 'y'), ORMA_CONTROL_CONTINUOUS, 1000, 0, 1, 0, 0, 1000, "Latency", "Ltcy",
         "Latency\nLtcy\nLat", "0.00"},
        {ORMA_FOUR_CHAR_CODE('m', 'u', 't', 'e'), ORMA_CONTROL_DISCRETE, 2, 2, 1, 0, 0, 1, "Mute", "Mute",
         "Mute\nMute\nMt", "Off"},
        {ORMA_FOUR_CHAR_CODE('b', 'y', 'p', 'a'), ORMA_CONTROL_DISCRETE, 2, 2, 0, 1, 0, 1, "Master Bypass", "Bypa",
         "Master Bypass\nBypass", "Off"},
    };
    const auto info = module.Get<OrmaGetControlInfoRoutine>(ORMA_SEL_GET_CONTROL_INFO);
    const auto name = module.Get<OrmaGetControlNameRoutine>(ORMA_SEL_GET_CONTROL_NAME);
    const auto nameList = module.Get<OrmaGetControlNameListRoutine>(ORMA_SEL_GET_CONTROL_NAME_LIST);
    for (std::int32_t index = 1; index <= count; ++index) {
        const Expected& e = expected[index - 1];
        OrmaControlInfo record{};
        record.structSize = sizeof record;
        ASSERT_EQ(info(instance, index, &record), 0);
        EXPECT_EQ(record.id, e.id) << index;
        EXPECT_EQ(record.kind, e.kind) << index;
        EXPECT_EQ(record.steps, e.steps) << index;
        EXPECT_EQ(record.itemCount, e.items) << index;
        EXPECT_EQ(record.stored, e.stored) << index;
        EXPECT_EQ(record.masterBypass, e.bypass) << index;
        EXPECT_EQ(record.minimum, e.minimum) << index;
        EXPECT_EQ(record.maximum, e.maximum) << index;
        EXPECT_EQ(record.automatable, 1);
        std::int32_t value = 0;
        ASSERT_EQ(module.Get<OrmaGetControlValueRoutine>(ORMA_SEL_GET_CONTROL_VALUE)(instance, index, &value), 0);
        // A fresh instance sits at its defaults, so the record's default value equals the value
        // just read.
        EXPECT_EQ(record.defaultValue, value) << index;
        unsigned char text[ORMA_NAME_BUFFER_SIZE];
        // Name length 0 asks for the long name, and 4 asks for a variant of at most four
        // characters.
        ASSERT_EQ(name(instance, index, 0, text), 0);
        EXPECT_EQ(FromLengthPrefixed(text), e.longName);
        ASSERT_EQ(name(instance, index, 4, text), 0);
        EXPECT_EQ(FromLengthPrefixed(text), e.name4);
        char list[64];
        std::int32_t length = 0;
        // The name list comes back as terminated text with its length, not length-prefixed.
        ASSERT_EQ(nameList(instance, index, list, sizeof list, &length), 0);
        EXPECT_EQ(std::string(list), e.nameList);
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(e.nameList)));
        EXPECT_EQ(Text(instance, index), e.text) << index;
    }
    OrmaControlInfo record{};
    record.structSize = sizeof record;
    // Valid indexes run from 1 to the count, so 0 and 6 are refused.
    EXPECT_EQ(info(instance, 0, &record), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(info(instance, 6, &record), ORMA_STATUS_BAD_ARGUMENT);

    // The name list is cut to the capacity like the page table, its full length reported.
    char small[6] = "?????";
    std::int32_t length = 0;
    // A 6-byte buffer holds 5 characters and the terminator; the full length of 21 (8 + 1 + 5 + 1
    // + 3 + 1 + 2) is reported anyway.
    ASSERT_EQ(nameList(instance, kPolarity, small, sizeof small, &length), 0);
    EXPECT_EQ(std::string(small), "Polar");
    EXPECT_EQ(length, 21);
    // A null buffer with zero capacity is a length query; a null buffer with a capacity, or a null
    // length pointer, is refused.
    ASSERT_EQ(nameList(instance, kPolarity, nullptr, 0, &length), 0);
    EXPECT_EQ(length, 21);
    EXPECT_EQ(nameList(instance, 6, small, sizeof small, &length), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(nameList(instance, kPolarity, nullptr, 8, &length), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(nameList(instance, kPolarity, small, sizeof small, nullptr), ORMA_STATUS_BAD_ARGUMENT);
}

TEST_F(TestModule, TypedEntryAndTextLengths)
{
    OrmaInstance* instance = Create(kMonoRealTime);
    SetText(instance, kGain, "-6");
    EXPECT_EQ(Text(instance, kGain), "-6.0 dB");
    EXPECT_EQ(Text(instance, kGain, 103), "-6") << "a length of 103 means 3: a cut to 2 characters";
    // A display length of 0 or below gives an empty text, and one far past the text's length gives
    // the whole text.
    EXPECT_EQ(Text(instance, kGain, 0), "");
    EXPECT_EQ(Text(instance, kGain, -20), "");
    EXPECT_EQ(Text(instance, kGain, 100000), "-6.0 dB");
    // A text the control cannot read leaves the value as it was, even though SetText saw status 0.
    SetText(instance, kGain, "loud");
    EXPECT_EQ(Text(instance, kGain), "-6.0 dB") << "unreadable text changes nothing";
    // 99 dB is above the top of the gain range, so it clamps to 24 dB.
    SetText(instance, kGain, "99");
    EXPECT_EQ(Text(instance, kGain), "24.0 dB") << "clamped to the range";
    // 1.5k samples is above the latency range's 1000 and clamps to 1.00k.
    SetText(instance, kLatency, "1.5k");
    EXPECT_EQ(Text(instance, kLatency), "1.00k");
    // List entry ignores case, and the shown text keeps the item's own spelling.
    SetText(instance, kPolarity, "SILENT");
    EXPECT_EQ(Text(instance, kPolarity), "silent");

    char small[4];
    std::int32_t value = 0;
    module.Get<OrmaGetControlValueRoutine>(ORMA_SEL_GET_CONTROL_VALUE)(instance, kGain, &value);
    // The display length is 31 but the buffer holds 4 bytes, so the text is cut to 3 characters
    // plus the terminator.
    ASSERT_EQ(module.Get<OrmaGetValueTextRoutine>(ORMA_SEL_GET_VALUE_TEXT)(instance, kGain, value, 31, small, 4), 0);
    EXPECT_EQ(std::string(small), "24.") << "cut to the caller's capacity";
}

TEST_F(TestModule, SettingsTravelBetweenInstances)
{
    // The source gets a non-default value on every control.
    OrmaInstance* source = Create(kMonoRealTime);
    SetText(source, kGain, "-6");
    SetText(source, kPolarity, "inverted");
    SetReal(source, kLatency, 100);
    SetText(source, kMute, "on");
    SetText(source, kBypass, "on");
    const std::vector<std::uint8_t> record = Chunk(source);
    EXPECT_EQ(record.size(), 56u + 4 + 16 + 12 + 16 + 12) << "the master bypass is not stored";

    // The chunk is restored on an instance of another type, stereo offline, and still applies
    // there.
    OrmaInstance* target = Create(kStereoOffline);
    ASSERT_EQ(module.Get<OrmaSetChunkRoutine>(ORMA_SEL_SET_CHUNK)(target, ORMA_SETTINGS_CHUNK_ID, record.data(),
                                                                  static_cast<std::int32_t>(record.size())),
              0);
    for (std::int32_t index : {kGain, kPolarity, kLatency, kMute})
        EXPECT_EQ(Text(target, index), Text(source, index)) << index;
    // The bypass was not in the chunk, so the target keeps its default of Off.
    EXPECT_EQ(Text(target, kBypass), "Off");
    std::int32_t latency = 0;
    module.Get<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_GET_LATENCY)(target, &latency);
    EXPECT_EQ(latency, 100) << "restored values reach the plug-in";

    // Compare reports 1 while the instance matches the chunk, and 0 once one control has changed.
    const auto compare = module.Get<OrmaCompareChunkRoutine>(ORMA_SEL_COMPARE_CHUNK);
    std::int32_t equal = 0;
    ASSERT_EQ(compare(target, ORMA_SETTINGS_CHUNK_ID, record.data(), static_cast<std::int32_t>(record.size()), &equal), 0);
    EXPECT_EQ(equal, 1);
    SetText(target, kGain, "-7");
    ASSERT_EQ(compare(target, ORMA_SETTINGS_CHUNK_ID, record.data(), static_cast<std::int32_t>(record.size()), &equal), 0);
    EXPECT_EQ(equal, 0);

    std::int32_t chunks = 0;
    std::uint32_t id = 0;
    unsigned char name[ORMA_NAME_BUFFER_SIZE];
    ASSERT_EQ(module.Get<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_COUNT_CHUNKS)(target, &chunks), 0);
    ASSERT_EQ(chunks, 1);
    ASSERT_EQ(module.Get<OrmaGetChunkInfoRoutine>(ORMA_SEL_GET_CHUNK_INFO)(target, 0, &id, name), 0);
    EXPECT_EQ(id, ORMA_SETTINGS_CHUNK_ID);
    EXPECT_EQ(FromLengthPrefixed(name), "Complete Controls State");

    // A buffer one byte short of the chunk size is refused.
    std::vector<std::uint8_t> tooSmall(record.size() - 1);
    EXPECT_EQ(module.Get<OrmaGetChunkRoutine>(ORMA_SEL_GET_CHUNK)(target, ORMA_SETTINGS_CHUNK_ID, tooSmall.data(),
                                                                  static_cast<std::int32_t>(tooSmall.size())),
              ORMA_STATUS_BAD_ARGUMENT);
}

TEST_F(TestModule, MetersFollowTheTickClock)
{
    const auto readMeters = module.Get<OrmaReadMetersRoutine>(ORMA_SEL_READ_METERS);
    const auto advance = module.Get<OrmaTicksRoutine>(ORMA_SEL_ADVANCE_TICKS);
    OrmaInstance* instance = Create(kMonoRealTime);
    std::int32_t meters = 0, kind = 0;
    unsigned char name[ORMA_NAME_BUFFER_SIZE];
    ASSERT_EQ(module.Get<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_COUNT_METERS)(instance, &meters), 0);
    // A mono real-time instance has exactly one meter.
    ASSERT_EQ(meters, 1);
    ASSERT_EQ(module.Get<OrmaGetMeterInfoRoutine>(ORMA_SEL_GET_METER_INFO)(instance, 0, &kind, name), 0);
    EXPECT_EQ(FromLengthPrefixed(name), "Output");
    EXPECT_EQ(kind, 1);

    std::vector<float> signal(64, 0.25f), output(64);
    // The block's peak is the 0.5 at sample 5.
    signal[5] = 0.5f;
    ASSERT_EQ(RenderRealTime(instance, {signal.data()}, {output.data()}, 64), 0);
    std::int32_t value = 0;
    char clip = 0;
    // Advancing 2 ticks before the read makes it ask the instance for the new peak.
    advance(2);
    ASSERT_EQ(readMeters(instance, &value, &clip, 1), 0);
    EXPECT_EQ(value, 1073741824); // 0.5 scaled to 2^31
    EXPECT_EQ(clip, 0);
    // -1.5 is past full scale, so once 2 ticks have passed the meter reports -1 with the clip flag
    // set.
    signal[9] = -1.5f;
    ASSERT_EQ(RenderRealTime(instance, {signal.data()}, {output.data()}, 64), 0);
    ASSERT_EQ(readMeters(instance, &value, &clip, 1), 0);
    EXPECT_EQ(value, 1073741824) << "held: not 2 ticks yet";
    advance(2);
    ASSERT_EQ(readMeters(instance, &value, &clip, 1), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(clip, 1);
    // Resetting the clip also zeros the held value, so the read right after it gives 0 and no
    // clip.
    ASSERT_EQ(module.Get<OrmaInstanceRoutine>(ORMA_SEL_RESET_CLIP)(instance), 0);
    ASSERT_EQ(readMeters(instance, &value, &clip, 1), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(clip, 0);
    // A meter count of 0 is refused.
    EXPECT_EQ(readMeters(instance, &value, &clip, 0), ORMA_STATUS_BAD_ARGUMENT);

    std::uint32_t ticks = 0;
    // The module's tick count can be set and read back through its own routines.
    ASSERT_EQ(module.Get<OrmaTicksRoutine>(ORMA_SEL_SET_TICK_COUNT)(500), 0);
    ASSERT_EQ(module.Get<OrmaGetTickCountRoutine>(ORMA_SEL_GET_TICK_COUNT)(&ticks), 0);
    EXPECT_EQ(ticks, 500u);
}

TEST_F(TestModule, ResetOfATypeReachesItsInstancesOnly)
{
    OrmaInstance* reset = Create(kMonoRealTime);
    OrmaInstance* kept = Create(kStereoRealTime);
    // Both instances delay by 10 samples, so the 10-sample block of ones stays wholly inside each
    // delay line.
    for (OrmaInstance* instance : {reset, kept})
        SetReal(instance, kLatency, 10);
    const std::vector<float> ones(10, 1.0f);
    std::vector<float> output(10), second(10);
    RenderRealTime(reset, {ones.data()}, {output.data()}, 10);
    RenderRealTime(kept, {ones.data(), ones.data()}, {output.data(), second.data()}, 10);
    // Resets only the mono real-time type; the stereo instance keeps its delay line.
    ASSERT_EQ(module.Get<OrmaResetEffectTypeRoutine>(ORMA_SEL_RESET_EFFECT_TYPE)(kMaker, kProduct, kMonoRealTime, 1), 0);
    const std::vector<float> zeros(10, 0.0f);
    RenderRealTime(reset, {zeros.data()}, {output.data()}, 10);
    EXPECT_EQ(output, zeros) << "the delay line was cleared";
    RenderRealTime(kept, {zeros.data(), zeros.data()}, {output.data(), second.data()}, 10);
    EXPECT_EQ(output, ones) << "the other type still holds its delayed samples";
    // Type 0 matches no type and is refused.
    EXPECT_EQ(module.Get<OrmaResetEffectTypeRoutine>(ORMA_SEL_RESET_EFFECT_TYPE)(kMaker, kProduct, 0, 1),
              ORMA_STATUS_UNKNOWN_EFFECT_TYPE);
}

TEST_F(TestModule, ExportsOnlyItsEntryPoints)
{
    // The four C entry points are exported.
    for (const char* name : {"NewPlugIn", "WinPlugInOpen", "WinPlugInClose", "_PI_GetRoutineDescriptor"})
        EXPECT_NE(module.Symbol<void (*)()>(name), nullptr) << name;
    const auto biQuad = module.Symbol<void (*)()>("BiQuadWorkaround");
    ASSERT_NE(biQuad, nullptr);
    // Both workaround names resolve to the same address, and the call after this checks that it
    // runs in the test process.
    EXPECT_EQ(module.Symbol<void (*)()>("DownsampleWorkaround"), biQuad) << "one empty body";
    biQuad();
    // Internal names are not exported, either under their C names or under their C++ mangled
    // names.
    for (const char* name : {"SmoothWorkaround", "CreatePlugInGroup", "InitSADriver", "OrmaEmptyWorkaround",
                             "_Z12InitSADriverv", "_Z11TbTickCountv"})
        EXPECT_EQ(module.Symbol<void (*)()>(name), nullptr) << name;
}

TEST_F(TestModule, NewPlugInKeepsTheOneGroup)
{
    const auto newPlugIn = module.Symbol<std::int32_t (*)(std::int32_t)>("NewPlugIn");
    // NewPlugIn on an open module returns 0 and keeps the same group, which still has five types.
    EXPECT_EQ(newPlugIn(0), 0);
    std::int32_t types = 0;
    EXPECT_EQ(module.Get<OrmaCountRoutine>(ORMA_SEL_COUNT_EFFECT_TYPES)(&types), 0);
    EXPECT_EQ(types, 5);
}

TEST_F(TestModule, AudioAndUserInterfaceThreadsRunTogether)
{
    // The audio thread renders 4000 blocks while this thread keeps changing controls and reading
    // meters, texts and chunks, until the audio thread is done.
    OrmaInstance* instance = Create(kStereoRealTime);
    const auto render = module.Get<OrmaRenderRealTimeRoutine>(ORMA_SEL_RENDER_REALTIME);
    const std::vector<float> input = Ramp(64);
    std::atomic<bool> done{false};
    // Written only by the audio thread and read only after join.
    std::int32_t failures = 0;
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        const float* inputs[] = {input.data(), input.data()};
        float* outputs[] = {left.data(), right.data()};
        for (int block = 0; block < 4000; ++block)
            failures += render(instance, inputs, 2, outputs, 2, 64) != 0 ? 1 : 0;
        // Ends the loop on the main thread; done is atomic because both threads use it.
        done = true;
    });
    const auto readMeters = module.Get<OrmaReadMetersRoutine>(ORMA_SEL_READ_METERS);
    const char* gains[] = {"-6", "3", "0"};
    for (int step = 0; !done; ++step) {
        SetText(instance, kGain, gains[step % 3]);
        // The latency moves between 0 and 49 samples while blocks are rendering.
        SetReal(instance, kLatency, step % 50);
        std::int32_t value = 0;
        char clip = 0;
        readMeters(instance, &value, &clip, 1);
        module.Get<OrmaTicksRoutine>(ORMA_SEL_ADVANCE_TICKS)(1);
        module.Get<OrmaInstanceRoutine>(ORMA_SEL_IDLE)(instance);
        Text(instance, kGain);
        Chunk(instance);
    }
    audio.join();
    // No block failed while the settings changed under it.
    EXPECT_EQ(failures, 0);
}

// Modules whose open fails at load: every entry point answers the failure.
TEST(FaultyModule, AFailedOpenAtLoadIsAnsweredByEveryEntryPoint)
{
    // Each faulty module fails its open at load with its own status, which is then returned in
    // place of each entry point's normal answer.
    struct Case {
        const char* file;
        std::int32_t status;
    } cases[] = {
        {"faulty_no_memory.dpm", ORMA_STATUS_NO_GROUP},
        {"faulty_precondition.dpm", ORMA_STATUS_EXCEPTION},
        {"faulty_library_error.dpm", -4242},
    };
    for (const Case& c : cases) {
        LoadedModule module(c.file, FAULTY_MODULE_DIR);
        EXPECT_EQ(module.open(73), c.status) << c.file;
        // The open code is checked before the stored failure, so 72 still gets
        // ORMA_STATUS_WRONG_OPEN_CODE.
        EXPECT_EQ(module.open(72), ORMA_STATUS_WRONG_OPEN_CODE) << c.file;
        EXPECT_EQ(module.close(), c.status) << c.file;
        OrmaRoutine routine = nullptr;
        // The routine descriptor answers with the failure and hands out no routine.
        EXPECT_EQ(module.routineDescriptor(ORMA_SEL_COUNT_EFFECT_TYPES, &routine), c.status) << c.file;
        EXPECT_EQ(routine, nullptr);
        EXPECT_EQ(module.Symbol<std::int32_t (*)(std::int32_t)>("NewPlugIn")(0), c.status) << c.file;
    }
}

} // namespace
