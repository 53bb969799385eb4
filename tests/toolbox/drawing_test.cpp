/*
 * Draws through the toolbox onto the fixture's white 40 x 30 raster and checks the result, mostly
 * as the set of non-white pixels compared with boxes built here. Rectangles are written top, left,
 * bottom, right and points vertical first, while calls that take separate coordinates take
 * horizontal first. Inked and Box give raster x, y. The tests cover fills, lines, text, clipping,
 * the local origin, saved state and ports over a host's own raster.
 */
#include <gtest/gtest.h>

#include "tests/toolbox/raster_fixture.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Every x, y with left <= x < right and top <= y < bottom; an empty or inverted span yields no
// pixels.
PixelSet Box(int left, int top, int right, int bottom)
{
    PixelSet pixels;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            pixels.insert({x, y});
    return pixels;
}

constexpr TbColour kRed{0xffff, 0, 0};
constexpr TbColour kBlue{0, 0, 0xffff};

}  // namespace

TEST_F(RasterTest, FillCoversTopLeftInclusiveToBottomRightExclusive)
{
    TbSetForeground(&kRed);
    const TbRectangle r{2, 3, 5, 7};
    TbFillRectangle(&r);
    // {2, 3, 5, 7} is top 2, left 3, bottom 5, right 7, so it covers x 3 to 6 and y 2 to 4; the
    // 16-bit red 0xffff becomes 0xff in the pixel.
    EXPECT_EQ(Inked(), Box(3, 2, 7, 5));
    EXPECT_EQ(port.PixelAt(3, 2), (TbPixel{0xff, 0, 0, 0xff}));

    const TbRectangle empty{10, 10, 10, 20};
    const TbRectangle inverted{20, 20, 10, 10};
    TbFillRectangle(&empty);
    TbFillRectangle(&inverted);
    EXPECT_EQ(Inked(), Box(3, 2, 7, 5));
}

TEST_F(RasterTest, FillBeyondTheRasterStopsAtItsEdges)
{
    const TbRectangle r{-32768, -32768, 32767, 32767};
    TbFillRectangle(&r);
    // The whole 16-bit coordinate range inks all 1200 pixels and writes nothing outside the
    // raster.
    EXPECT_EQ(Inked().size(), std::size_t(kWidth * kHeight));
}

TEST_F(RasterTest, LinesFollowBresenhamWithBothEndsAndLeaveThePenAtTheEnd)
{
    struct Case {
        TbPoint from, to;
        PixelSet expected;
    } cases[] = {
        {{1, 1}, {3, 6}, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}},
        {{3, 6}, {1, 1}, {{6, 3}, {5, 3}, {4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {{0, 5}, {4, 5}, {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        {{2, 2}, {2, 2}, {{2, 2}}},
        // Off the raster on the left: only the part inside is drawn.
        {{0, -100}, {0, 2}, {{0, 0}, {1, 0}, {2, 0}}},
    };
    // Each case starts from white; the first runs from x 1, y 1 to x 6, y 3, since the points
    // store vertical first.
    for (const Case& c : cases) {
        port.Fill(kWhite);
        TbPlacePen(c.from.h, c.from.v);
        TbDrawLine(c.to.h, c.to.v);
        EXPECT_EQ(Inked(), c.expected) << "to " << c.to.h << "," << c.to.v;
        TbPenState pen;
        TbSavePen(&pen);
        // The pen ends on the target even when part of the line fell off the raster.
        EXPECT_EQ(pen.position, c.to);
    }
}

TEST_F(RasterTest, TextSitsOnThePenBaselineAndAdvancesThePen)
{
    TbSetTextSize(9);
    TbPlacePen(2, 12);
    TbDrawText(PascalText("HE").bytes);
    const PixelSet capitals = Inked();
    ASSERT_FALSE(capitals.empty());
    // At size 9 a capital stays within the 7 rows above the baseline and within two 6-pixel cells
    // from x 2.
    for (auto [x, y] : capitals) {
        EXPECT_GE(y, 12 - 7);
        EXPECT_LT(y, 12);  // nothing of a capital on or below the baseline
        EXPECT_GE(x, 2);
        EXPECT_LT(x, 2 + 12);
    }
    TbPenState pen;
    TbSavePen(&pen);
    // Two advances of 6 move the pen from h 2 to h 14 on the same baseline.
    EXPECT_EQ(pen.position, (TbPoint{12, 14}));

    port.Fill(kWhite);
    TbPlacePen(2, 12);
    TbDrawText(PascalText("g").bytes);
    int lowest = 0;
    for (auto [x, y] : Inked())
        lowest = std::max(lowest, y);
    EXPECT_EQ(lowest, 13);  // descenders reach two rows below the baseline
}

TEST_F(RasterTest, TextSettingsScaleWidenAndPaintTheCell)
{
    struct Case {
        int size, style, mode;
        int advance, ascent;
        bool paintsCell;
    } cases[] = {
        {9, 0, kTbModeTransparent, 6, 7, false},
        {0, 0, kTbModeOr, 6, 7, false},
        {18, 0, kTbModeOr, 12, 14, false},
        {9, kTbStyleBold, kTbModeOr, 7, 7, false},
        {9, 0, kTbModeCopy, 6, 7, true},
    };
    const TbColour grey{0x8000, 0x8000, 0x8000};
    // Size 0 acts as size 9, size 18 doubles advance and ascent, bold widens the advance by one
    // pixel, and the grey background shows only where the cell is painted.
    for (const Case& c : cases) {
        TbSetTextSize(c.size);
        TbSetTextStyle(c.style);
        TbSetTextMode(c.mode);
        TbSetBackground(&grey);
        const PascalText text("I");
        const TbTextMetrics metrics = TbMeasureText(text.bytes);
        EXPECT_EQ(metrics.width, c.advance);
        EXPECT_EQ(metrics.ascent, c.ascent);

        port.Fill(kWhite);
        TbPlacePen(1, 20);
        TbDrawText(text.bytes);
        TbPenState pen;
        TbSavePen(&pen);
        EXPECT_EQ(pen.position.h, 1 + c.advance);
        // The cell's top-left pixel is blank in 'I'; only mode 0 paints it.
        EXPECT_EQ(port.PixelAt(1, 20 - c.ascent) == kWhite, !c.paintsCell) << "size " << c.size << " mode " << c.mode;
    }
}

TEST_F(RasterTest, ClippedTextIsTheUnclippedTextWithinTheClip)
{
    TbSetTextSize(9);
    TbPlacePen(2, 12);
    TbDrawText(PascalText("HH").bytes);
    const PixelSet whole = Inked();

    port.Fill(kWhite);
    const TbRectangle clip{0, 0, 9, 8};  // cuts the first H on the right and at the bottom
    TbClipTo(&clip);
    TbPlacePen(2, 12);
    TbDrawText(PascalText("HH").bytes);

    // The expected set is the unclipped text within x < 8 and y < 9, the clip's right and bottom;
    // the asserts make sure the clip both keeps and removes pixels.
    PixelSet expected;
    for (auto [x, y] : whole)
        if (x < 8 && y < 9)
            expected.insert({x, y});
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected.size(), whole.size());
    EXPECT_EQ(Inked(), expected);
}

TEST_F(RasterTest, OriginAndClipPutAViewAtZeroZeroAndKeepDrawingInsideIt)
{
    // A view at left 10, top 5, right 20, bottom 12 of the window, set up as the graph does.
    const TbRectangle view{5, 10, 12, 20};
    TbRectangle bounds;
    TbPortBounds(nullptr, &bounds);
    // The bounds are 0, 0, 30, 40 here, so the origin becomes h -10, v -5, putting local 0, 0 at
    // raster 10, 5; the clip is the view moved into that frame, 0, 0, 7, 10.
    TbSetLocalOrigin(bounds.left - view.left, bounds.top - view.top);
    TbRectangle clip = view;
    TbOffsetRectangle(&clip, -view.left, -view.top);
    TbClipTo(&clip);

    TbPortBounds(&port, &bounds);
    EXPECT_EQ(bounds, (TbRectangle{-5, -10, kHeight - 5, kWidth - 10}));

    const TbRectangle everything{-100, -100, 100, 100};
    TbFillRectangle(&everything);
    EXPECT_EQ(Inked(), Box(10, 5, 20, 12));

    port.Fill(kWhite);
    TbPlacePen(0, 0);
    TbDrawLine(0, 0);
    EXPECT_EQ(Inked(), (PixelSet{{10, 5}}));
}

TEST_F(RasterTest, TheClipKeepsItsLocalCoordinatesWhenTheOriginMoves)
{
    const TbRectangle clip{0, 0, 5, 5};
    TbClipTo(&clip);
    TbSetLocalOrigin(2, 3);
    const TbRectangle r{0, 0, 10, 10};
    TbFillRectangle(&r);
    // With origin h 2, v 3 the clip stays at raster x -2 to 2, y -3 to 1, so the fill keeps only x
    // 0 to 2, y 0 to 1.
    EXPECT_EQ(Inked(), Box(0, 0, 3, 2));
}

TEST_F(RasterTest, DrawingStateRestoresPortOriginAndClip)
{
    TbPort other(4, 4);
    const TbDrawingState saved = TbSaveDrawingState();
    TbSetLocalOrigin(7, 8);
    const TbRectangle clip{1, 1, 2, 2};
    TbClipTo(&clip);
    TbSetCurrentPort(&other);
    // Restoring the state saved first brings back the fixture's port as current, its zero origin
    // and the wide-open clip.
    TbRestoreDrawingState(saved);
    EXPECT_EQ(TbCurrentPort(), &port);
    EXPECT_EQ(port.origin, TbPoint{});
    EXPECT_EQ(TbCurrentClip(), kTbWideOpen);
}

TEST_F(RasterTest, PenAndColoursSaveRestoreAndReset)
{
    TbSetForeground(&kRed);
    TbSetBackground(&kBlue);
    TbColour colour;
    TbGetForeground(&colour);
    EXPECT_EQ(colour, kRed);
    TbGetBackground(&colour);
    EXPECT_EQ(colour, kBlue);

    TbPlacePen(3, 4);
    TbSetPenMode(9);
    TbPenState saved;
    TbSavePen(&saved);
    TbPlacePen(9, 9);
    // The reset sets the mode back to kTbModePenCopy but keeps the position 9, 9.
    TbResetPen();
    TbPenState now;
    TbSavePen(&now);
    EXPECT_EQ(now.mode, kTbModePenCopy);
    EXPECT_EQ(now.position, (TbPoint{9, 9}));
    TbRestorePen(&saved);
    TbSavePen(&now);
    EXPECT_EQ(now.position, (TbPoint{4, 3}));
    EXPECT_EQ(now.mode, 9);
}

TEST(TbWithoutPort, DrawingDoesNothingAndReadersAnswerDefaults)
{
    // With no current port the drawing and origin calls have nothing to act on; the readers answer
    // black, white and an all-zero rectangle, overwriting what was there.
    TbResetAll();
    const TbRectangle r{0, 0, 10, 10};
    TbFillRectangle(&r);
    TbPlacePen(1, 1);
    TbDrawLine(5, 5);
    TbDrawText(PascalText("x").bytes);
    TbSetLocalOrigin(3, 3);
    TbClipTo(&r);
    TbColour colour;
    TbGetForeground(&colour);
    EXPECT_EQ(colour, (TbColour{0, 0, 0}));
    TbGetBackground(&colour);
    EXPECT_EQ(colour, (TbColour{0xffff, 0xffff, 0xffff}));
    TbRectangle bounds{1, 1, 1, 1};
    TbPortBounds(nullptr, &bounds);
    EXPECT_EQ(bounds, TbRectangle{});
}

TEST(TbPortRaster, HostRasterWithPaddedRowsIsDrawnInPlace)
{
    TbResetAll();
    std::vector<std::uint8_t> raster(6 * 3 * 4, 0);  // 5 pixels wide, rows of 6
    TbPort port(5, 3, raster.data(), 24);
    TbSetCurrentPort(&port);
    const TbRectangle r{1, 4, 3, 10};
    TbFillRectangle(&r);
    // 24 row bytes hold 6 pixels for a width of 5; the fill spans rows 1 and 2 and columns 4 to 9,
    // of which only column 4 is inside, and (row * 6 + column) * 4 + 3 is its alpha byte.
    EXPECT_EQ(raster[(1 * 6 + 4) * 4 + 3], 0xff);
    EXPECT_EQ(raster[(1 * 6 + 5) * 4 + 3], 0);  // the padding stays untouched
    EXPECT_EQ(raster[(2 * 6 + 4) * 4 + 3], 0xff);
    TbResetAll();

    // Refused: 19 row bytes are fewer than 5 pixels of 4 bytes, a negative width, a null raster,
    // and a width of 32768, past the 16-bit range.
    EXPECT_THROW(TbPort(5, 3, raster.data(), 19), std::invalid_argument);
    EXPECT_THROW(TbPort(-1, 3, raster.data(), 24), std::invalid_argument);
    EXPECT_THROW(TbPort(5, 3, nullptr, 24), std::invalid_argument);
    EXPECT_THROW(TbPort(32768, 1), std::invalid_argument);
}
