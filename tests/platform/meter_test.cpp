/*
 * Checks how an effect process's meter readings are held and shared between the host's reads and
 * the process's own polling, timed by the toolbox tick clock. The MeterList fixture sets the clock
 * to 1000 before each test. Fresh loads the level and clip flag that SampleProcess reports the
 * next time it is asked, and meterCalls counts those asks. ReadAsHost and ReadAsProcess are the
 * two readers whose reads interleave. The last test checks the gain and decibel conversions.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/library/effect_meter.h"
#include "platform/toolbox/toolbox.h"
#include "tests/platform/sample_process.h"

namespace {

// One reading of two meters; Fresh loads only meter 0.
struct Reading {
    std::int32_t values[2];
    char clips[2];
};

// Reads through the host's path and fails the test on a non-zero status.
Reading ReadAsHost(SampleProcess& process)
{
    Reading r{};
    EXPECT_EQ(process.ReadMetersForHost(r.values, r.clips), 0);
    return r;
}

// Reads through the process's own polling path.
Reading ReadAsProcess(SampleProcess& process)
{
    Reading r{};
    EXPECT_EQ(process.PollMeters(r.values, r.clips), 0);
    return r;
}

class MeterList : public ::testing::Test {
protected:
    void SetUp() override { TbSetTickCount(1000); }
    void Fresh(std::int32_t value, char clip = 0)
    {
        process.nextValues[0] = value;
        process.nextClips[0] = clip;
    }
    SampleProcess process;
};

TEST_F(MeterList, AsksTheProcessAtMostOncePerTwoTicks)
{
    Fresh(100);
    EXPECT_EQ(ReadAsHost(process).values[0], 100);
    Fresh(200);
    // One tick later, the held reading is returned without asking the process.
    TbAdvanceTicks(1);
    EXPECT_EQ(ReadAsHost(process).values[0], 100) << "held within 2 ticks";
    EXPECT_EQ(process.meterCalls, 1);
    TbAdvanceTicks(1);
    EXPECT_EQ(ReadAsHost(process).values[0], 200);
    EXPECT_EQ(process.meterCalls, 2);

    // Unsigned tick arithmetic: 2 ticks across the wrap.
    TbSetTickCount(0xffffffffu);
    // This read at the last tick value starts the interval: 1 - 0xffffffff is 2 in unsigned
    // arithmetic, which is enough for a fresh ask.
    ReadAsHost(process);
    Fresh(300);
    TbSetTickCount(1);
    EXPECT_EQ(ReadAsHost(process).values[0], 300);
}

TEST_F(MeterList, AReaderGetsTheLargerValueWhenAnotherReadInBetween)
{
    struct Step {
        bool host;
        std::int32_t fresh;
        char freshClip;
        std::int32_t expected;
        char expectedClip;
    } steps[] = {
        {true, 100, 0, 100, 0},  // first read
        {false, 50, 0, 100, 0},  // the host read since: larger of held 100 and 50
        {true, 30, 0, 50, 0},    // the process read since: held 50
        {true, 20, 0, 20, 0},    // nobody else read
        {false, -1, 1, 20, 1},   // full scale (-1) loses to any level, its clip flag stays
        {true, 10, 0, 10, 1},    // held -1 with its clip
        {true, 5, 0, 5, 0},
    };
    for (const Step& step : steps) {
        // Two ticks before each step make every read ask the process, so only the sharing between
        // the readers decides the result.
        TbAdvanceTicks(2);
        Fresh(step.fresh, step.freshClip);
        const Reading r = step.host ? ReadAsHost(process) : ReadAsProcess(process);
        EXPECT_EQ(r.values[0], step.expected) << "fresh " << step.fresh;
        EXPECT_EQ(r.clips[0], step.expectedClip) << "fresh " << step.fresh;
    }
}

TEST_F(MeterList, ResetClipReadsAtOnceAndZerosTheHeldValues)
{
    Fresh(-1, 1);
    // Sets the clip flag so that ResetClip has one to clear.
    process.SetClipFlag(true);
    EXPECT_EQ(ReadAsHost(process).values[0], -1);
    Fresh(700);
    // ResetClip asks the process at once, clears the flag and zeros the held values, so the next
    // host read within two ticks returns 0 with no clip.
    EXPECT_EQ(process.ResetClip(), 0);
    EXPECT_EQ(process.meterCalls, 2) << "a reset read does not wait for 2 ticks";
    EXPECT_FALSE(process.GetClipFlag());
    const Reading held = ReadAsHost(process);
    EXPECT_EQ(held.values[0], 0);
    EXPECT_EQ(held.clips[0], 0);
}

TEST(GainConversions, DecibelsWithTheFloorAtMinus144)
{
    // GainToDB is 20 * log10(gain) floored at -144 dB: 1e-9 would give -180, and zero or negative
    // gains give the floor. DBToGain is the inverse, 10^(dB / 20).
    struct Case {
        double gain, dB;
    } cases[] = {{1.0, 0.0}, {0.5, -6.020599913}, {10.0, 20.0}, {1e-6, -120.0},
                 {1e-9, -144.0}, {0.0, -144.0}, {-1.0, -144.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(GainToDB(c.gain), c.dB, 1e-9) << c.gain;
    EXPECT_EQ(DBToGain(0.0), 1.0);
    EXPECT_NEAR(DBToGain(-6.020599913), 0.5, 1e-9);
    EXPECT_NEAR(DBToGain(20.0), 10.0, 1e-12);
}

} // namespace
