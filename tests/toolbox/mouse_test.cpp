/*
 * Drives the scripted mouse: queued samples with their button states are read back in local
 * coordinates while a tracking loop runs until the script releases the button; the call log is
 * checked as well.
 */
#include <gtest/gtest.h>

#include "tests/toolbox/raster_fixture.h"

TEST_F(RasterTest, ScriptedDragEndsATrackingLoop)
{
    TbQueueMouseSample(TbPoint{10, 10}, true);
    TbQueueMouseSample(TbPoint{12, 14}, true);
    TbQueueMouseSample(TbPoint{15, 20}, true);
    TbQueueMouseSample(TbPoint{15, 21}, false);
    // The view's top-left corner (window 5, 8) is local (0, 0).
    TbSetLocalOrigin(-5, -8);

    TbPoint down;
    TbMousePosition(&down);
    // The first sample in local coordinates: v 10 - 8 = 2, h 10 - 5 = 5.
    EXPECT_EQ(down, (TbPoint{2, 5}));
    std::vector<TbPoint> seen;
    int rounds = 0;
    // Each button test moves to the next sample, so the loop reads samples two and three and stops
    // on the released fourth; the round count only bounds the loop.
    while (TbMouseButtonHeld() != 0 && ++rounds < 100) {
        TbPoint p;
        TbMousePosition(&p);
        seen.push_back(p);
    }
    EXPECT_EQ(seen, (std::vector<TbPoint>{{4, 9}, {7, 15}}));
    TbPoint released;
    TbMousePosition(&released);
    EXPECT_EQ(released, (TbPoint{7, 16}));

    // Exhausted: the button stays up and the pointer rests where it was released.
    EXPECT_EQ(TbMouseButtonHeld(), 0);
    EXPECT_EQ(TbMouseButtonHeld(), 0);
    EXPECT_EQ(TbMouseSamplesLeft(), 0u);
    TbMousePosition(&released);
    EXPECT_EQ(released, (TbPoint{7, 16}));
}

TEST(TbMouse, AnEmptyScriptReadsUp)
{
    TbResetAll();
    EXPECT_EQ(TbMouseButtonHeld(), 0);
    TbPoint p{3, 3};
    TbMousePosition(&p);
    EXPECT_EQ(p, TbPoint{});
}

TEST_F(RasterTest, CallLogRecordsOrdinalsAndArgumentsOnlyWhenOn)
{
    const TbRectangle r{1, 2, 3, 4};
    TbFillRectangle(&r);
    // A call made before TbEnableCallLog(true) leaves no entry.
    EXPECT_TRUE(TbCallLog().empty());

    TbEnableCallLog(true);
    TbPlacePen(5, 6);
    TbDrawLine(7, 8);
    TbSetTextMode(36);
    TbFillRectangle(&r);
    TbDrawText(PascalText("(1)").bytes);
    TbDiscardResource(TbFetchResource(kTbPictureType, 6100));
    // Each entry pairs an ordinal with the call's arguments; the text call logs 3, the length of
    // "(1)", and the discard logs none.
    const std::vector<TbLoggedCall> expected{
        {6740, {5, 6}},
        {6716, {7, 8}},
        {519, {36}},
        {404, {1, 2, 3, 4}},
        {260, {3}},
        {290, {static_cast<std::int32_t>(kTbPictureType), 6100}},
        {455, {}},
    };
    EXPECT_EQ(TbCallLog(), expected);
    TbClearCallLog();
    EXPECT_TRUE(TbCallLog().empty());
}
