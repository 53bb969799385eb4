/*
 * Tests the tract shape linked to an engine: each change to length, width or a point's control
 * makes the shape hand a new area map to the engine, which the fixture reads back. It covers the
 * neutral identity map, length scaling held to 100 sections, the last point's limit, parabola
 * heights with their floor, and two numeric helpers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/rw_dsp_object.h"

namespace {

using namespace laryne;

struct ShapeFixture : testing::Test {
    RW_DSPObject engine;
    Area_curves shape;
    // The map the shape handed to the engine last.
    const AreaMap<TractResynthesis::kOrderCapacity>& Map() const { return engine.GetAreaMap(); }
    ShapeFixture()
    {
        // Linked first, so that the setters and Update below already reach the engine.
        shape.SetDSPObjects(&engine);
        shape.SetLength(1.0f);
        shape.SetWidth(1.0f);
        shape.Update();
    }
};

TEST_F(ShapeFixture, NeutralShapeIsTheIdentityMap)
{
    // Neutral points spread evenly over 49 sections: 49 / 4 = 12.25 apart.
    const double expectedX[] = {0.0, 12.25, 24.5, 36.75, 49.0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shape.currentX[i], expectedX[i]);
    ASSERT_EQ(Map().count, 50);
    for (int j = 0; j < 50; ++j) {
        EXPECT_NEAR(Map().positions[j], j, 1e-12);
        EXPECT_NEAR(Map().multipliers[j], 1.0, 1e-12);
    }
    EXPECT_EQ(Map().gain, 1.0);

    // Controls 14 to 18 are heights, height / 4; controls 19 to 22 are positions, X / 200, so
    // 12.25 gives 0.06125.
    const double defaults[] = {0.25, 0.25, 0.25, 0.25, 0.25, 0.06125, 0.1225, 0.18375, 0.245};
    for (int index = 14; index <= 22; ++index)
        EXPECT_NEAR(shape.GetPointControlValue(index), defaults[index - 14], 1e-15) << index;
}

TEST_F(ShapeFixture, LengthScalesTheTractUpToOneHundredSections)
{
    EXPECT_EQ(shape.SetLength(2.0f), 2.0);
    EXPECT_EQ(shape.modelSections, 99);
    for (int j = 0; j < 99; ++j)
        ASSERT_NEAR(Map().positions[j], j / 2.0, 1e-12);

    // Length 3 would need 147 spans; the 100-section limit gives a length of 99 / 49.
    EXPECT_DOUBLE_EQ(shape.SetLength(3.0f), 99.0 / 49.0);
    EXPECT_EQ(shape.modelSections, 100);
    EXPECT_EQ(Map().count, 100);
}

TEST_F(ShapeFixture, LastPointIsHeldInsideOneHundredSections)
{
    shape.SetLength(1.5f);
    // Control 0.4 asks for X = 80, but 80 x 1.5 exceeds 99 spans, so X is held at 99 / 1.5 = 66.
    shape.SetPointFromControl(22, 0.4f);
    EXPECT_DOUBLE_EQ(shape.currentX[4], 66.0);
    EXPECT_EQ(shape.modelSections, 100);

    shape.SetPointFromControl(22, 0.0f);
    EXPECT_EQ(shape.modelSections, 1);
    ASSERT_EQ(Map().count, 1);
    EXPECT_EQ(Map().positions[0], 0.0) << "the glottis end";
    EXPECT_TRUE(std::isfinite(Map().multipliers[0]));
}

TEST_F(ShapeFixture, HeightsFollowTheParabolasAndHaveAFloor)
{
    // Points out of order: the stored positions stay as set.
    shape.SetPointFromControl(20, 0.25f);
    // Positions are control x 200: 0.125 gives 25.
    shape.SetPointFromControl(21, 0.125f);
    EXPECT_EQ(shape.currentX[2], 50.0);
    EXPECT_EQ(shape.currentX[3], 25.0);
    shape.Reset();

    for (int index = 14; index <= 18; ++index)
        shape.SetPointFromControl(index, 0.0f);
    for (int j = 0; j < Map().count; ++j)
        ASSERT_DOUBLE_EQ(Map().multipliers[j], 0.01) << "height 0 is floored to 0.1";

    // Heights 1, 2, 1, 2, 1: sections up to point 2 follow the parabola through points 1 to 3.
    shape.Reset();
    const float heights[] = {0.25f, 0.5f, 0.25f, 0.5f, 0.25f};
    for (int i = 0; i < 5; ++i)
        shape.SetPointFromControl(14 + i, heights[i]);
    for (int j = 0; j <= 12; ++j) {
        // u is 0 at point 1 (12.25) and -1 at point 0, so h passes through heights 1, 2, 1.
        const double u = (j - 12.25) / 12.25;
        const double h = 2.0 - u * u;
        EXPECT_NEAR(Map().multipliers[j], h * h, 1e-12) << j;
    }

    shape.SetWidth(0.5f);
    EXPECT_EQ(Map().gain, 0.5);
    // Height 1 at section 0 scaled by 0.5, then squared.
    EXPECT_NEAR(Map().multipliers[0], 0.25, 1e-12) << "width scales the heights too";
}

TEST(TractHelpers, LagrangeQuadraticAndRoundToInt)
{
    // Interpolating y = x squared through 1, 2, 3 gives 16 at x = 4.
    EXPECT_DOUBLE_EQ(LagrangeQuadratic(1.0, 4.0, 9.0, 1.0, 2.0, 3.0, 4.0), 16.0);
    EXPECT_DOUBLE_EQ(LagrangeQuadratic(1.0, 4.0, 9.0, 1.0, 2.0, 3.0, 2.0), 4.0);

    struct Case {
        float x;
        int rounded;
    };
    // Halves round away from zero; values beyond int saturate to its limits.
    for (const Case c : {Case{2.5f, 3}, Case{-2.5f, -3}, Case{0.0f, 0}, Case{-0.4f, 0},
                         Case{0.49999997f, 0}, Case{3e9f, 2147483647}, Case{-3e9f, -2147483647 - 1}})
        EXPECT_EQ(RoundToInt(c.x), c.rounded) << c.x;
}

} // namespace
