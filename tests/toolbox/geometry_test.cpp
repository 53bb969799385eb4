/*
 * Table checks of the rectangle helpers: intersection, offsetting that saturates at the 16-bit
 * limits, and containment with exclusive bottom and right edges.
 */
#include <gtest/gtest.h>

#include "platform/toolbox/geometry.h"

TEST(TbGeometry, IntersectionTable)
{
    struct Case {
        TbRectangle a, b, expected;
        int nonEmpty;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, 1},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, 1},
        // Touching edges share no pixel: bottom/right are exclusive.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, 0},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, 0},
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, {-5, 0, 0, 5}, 1},
        // An inverted input is empty whatever it meets.
        {{10, 10, 0, 0}, {0, 0, 20, 20}, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // Filled with other numbers so that an empty intersection must write all zeros.
        TbRectangle out{1, 2, 3, 4};
        EXPECT_EQ(TbIntersectRectangles(&c.a, &c.b, &out), c.nonEmpty);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(TbGeometry, IntersectionMayWriteIntoAnInput)
{
    TbRectangle a{0, 0, 10, 10};
    const TbRectangle b{5, 2, 20, 8};
    EXPECT_EQ(TbIntersectRectangles(&a, &b, &a), 1);
    EXPECT_EQ(a, (TbRectangle{5, 2, 10, 8}));
}

TEST(TbGeometry, OffsetMovesBothCornersAndSaturates)
{
    TbRectangle r{10, 20, 30, 40};
    TbOffsetRectangle(&r, -20, 5);
    EXPECT_EQ(r, (TbRectangle{15, 0, 35, 20}));
    TbOffsetRectangle(&r, 32760, -32790);
    // Offsets are horizontal then vertical: top 15 - 32790 saturates to -32768, left 0 + 32760 =
    // 32760, bottom 35 - 32790 = -32755, right 20 + 32760 saturates to 32767.
    EXPECT_EQ(r, (TbRectangle{-32768, 32760, -32755, 32767}));
}

TEST(TbGeometry, ContainsIncludesTopLeftOnly)
{
    const TbRectangle r{0, 0, 2, 3};
    EXPECT_TRUE(TbRectangleContains(r, TbPoint{0, 0}));
    EXPECT_TRUE(TbRectangleContains(r, TbPoint{1, 2}));
    // Points are vertical first: v 2 lies on the bottom edge and h 3 on the right edge.
    EXPECT_FALSE(TbRectangleContains(r, TbPoint{2, 0}));
    EXPECT_FALSE(TbRectangleContains(r, TbPoint{0, 3}));
}
