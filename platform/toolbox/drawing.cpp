/*
 * Draws into the current port's raster. Each imported entry point first records its ordinal and
 * arguments in the call log. Then, when a port is current, it updates the pen, colours or text
 * settings, or writes pixels. Local coordinates become raster pixels by subtracting the port's
 * origin, and every pixel write is limited to DrawablePixels, where the clip meets the raster.
 * Text is drawn from a bitmap glyph table, scaled by a whole-number factor derived from the point
 * size.
 */
#include "platform/toolbox/drawing.h"

#include <algorithm>
#include <cstdlib>

#include "platform/toolbox/bitmap_font.h"
#include "platform/toolbox/toolbox_internal.h"

using toolbox_detail::PixelBox;
using toolbox_detail::Saturate16;

namespace {

// The box is half-open, so an empty or inverted box writes nothing. Callers must already have cut
// it to the raster, since WritePixel checks no bounds.
void FillPixels(TbPort& port, const PixelBox& box, TbPixel pixel)
{
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            toolbox_detail::WritePixel(port, x, y, pixel);
}

// 1x up to 13 points, 2x up to 22, and so on; 0 stands for the default 12 points.
int TextScale(int points)
{
    // A size of 0 or below draws at 1x.
    if (points <= 0)
        return 1;
    // For example, 9 points gives 13/9 = 1, 18 points gives 22/9 = 2, and 24 points gives 28/9 =
    // 3.
    return std::max(1, (points + 4) / 9);
}

int CharacterAdvance(const TbTextSettings& text)
{
    const int bold = (text.style & kTbStyleBold) != 0 ? 1 : 0;
    // Bold adds one column to each character before scaling, so at 2x it adds two pixels.
    return (toolbox_detail::kCellWidth + bold) * TextScale(text.size);
}

}  // namespace

void TbPlacePen(int h, int v)
{
    toolbox_detail::LogCall(6740, {h, v});
    // TbPoint stores the vertical coordinate first, so v fills its first field.
    if (TbPort* port = TbCurrentPort())
        port->pen.position = TbPoint{Saturate16(v), Saturate16(h)};
}

void TbDrawLine(int h, int v)
{
    toolbox_detail::LogCall(6716, {h, v});
    TbPort* port = TbCurrentPort();
    if (port == nullptr)
        return;
    const TbPoint end{Saturate16(v), Saturate16(h)};
    const PixelBox box = toolbox_detail::DrawablePixels(*port);
    const TbPixel pixel = toolbox_detail::OpaquePixel(port->foreground);

    // Bresenham over raster pixels, both ends included.
    int x = port->pen.position.h - port->origin.h;
    int y = port->pen.position.v - port->origin.v;
    const int x1 = end.h - port->origin.h;
    const int y1 = end.v - port->origin.v;
    const int dx = std::abs(x1 - x);
    const int dy = -std::abs(y1 - y);
    const int stepX = x < x1 ? 1 : -1;
    const int stepY = y < y1 ? 1 : -1;
    // Worked walk from (0, 0) to (2, 1): error starts at 1, the first step moves both x and y, and
    // the second moves only x, giving pixels (0,0), (1,1) and (2,1).
    int error = dx + dy;
    for (;;) {
        // Pixels outside the drawable box are skipped, but the walk goes on, so a line that leaves
        // the clip and comes back still reaches its end.
        if (box.Contains(x, y))
            toolbox_detail::WritePixel(*port, x, y, pixel);
        if (x == x1 && y == y1)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
    // The pen takes the end point even when that point lies outside the raster.
    port->pen.position = end;
}

void TbSetForeground(const TbColour* colour)
{
    toolbox_detail::LogCall(456, {colour->red, colour->green, colour->blue});
    if (TbPort* port = TbCurrentPort())
        port->foreground = *colour;
}

void TbGetForeground(TbColour* out)
{
    toolbox_detail::LogCall(868, {});
    // Without a port the reader answers black.
    const TbPort* port = TbCurrentPort();
    *out = port != nullptr ? port->foreground : TbColour{0, 0, 0};
}

void TbSetBackground(const TbColour* colour)
{
    toolbox_detail::LogCall(721, {colour->red, colour->green, colour->blue});
    if (TbPort* port = TbCurrentPort())
        port->background = *colour;
}

void TbGetBackground(TbColour* out)
{
    toolbox_detail::LogCall(865, {});
    // Without a port the reader answers white.
    const TbPort* port = TbCurrentPort();
    *out = port != nullptr ? port->background : TbColour{0xffff, 0xffff, 0xffff};
}

void TbSavePen(TbPenState* out)
{
    toolbox_detail::LogCall(667, {});
    const TbPort* port = TbCurrentPort();
    *out = port != nullptr ? port->pen : TbPenState{};
}

void TbRestorePen(const TbPenState* state)
{
    toolbox_detail::LogCall(733, {state->position.v, state->position.h, state->mode});
    if (TbPort* port = TbCurrentPort())
        port->pen = *state;
}

void TbResetPen()
{
    toolbox_detail::LogCall(431, {});
    // Only the mode changes; the pen position stays where it was.
    if (TbPort* port = TbCurrentPort())
        port->pen.mode = kTbModePenCopy;
}

void TbSetPenMode(int mode)
{
    toolbox_detail::LogCall(430, {mode});
    if (TbPort* port = TbCurrentPort())
        port->pen.mode = Saturate16(mode);
}

void TbFillRectangle(const TbRectangle* r)
{
    toolbox_detail::LogCall(404, {r->top, r->left, r->bottom, r->right});
    TbPort* port = TbCurrentPort();
    if (port == nullptr)
        return;
    // r is in local coordinates; it is shifted by the origin and cut to the drawable box.
    const PixelBox box = toolbox_detail::LocalToPixels(*port, *r, toolbox_detail::DrawablePixels(*port));
    FillPixels(*port, box, toolbox_detail::OpaquePixel(port->foreground));
}

void TbSetTextFont(int font)
{
    toolbox_detail::LogCall(518, {font});
    if (TbPort* port = TbCurrentPort())
        port->text.font = Saturate16(font);
}

void TbSetTextSize(int points)
{
    toolbox_detail::LogCall(520, {points});
    if (TbPort* port = TbCurrentPort())
        port->text.size = Saturate16(points);
}

void TbSetTextStyle(int style)
{
    toolbox_detail::LogCall(755, {style});
    if (TbPort* port = TbCurrentPort())
        port->text.style = Saturate16(style);
}

void TbSetTextMode(int mode)
{
    toolbox_detail::LogCall(519, {mode});
    if (TbPort* port = TbCurrentPort())
        port->text.mode = Saturate16(mode);
}

void TbDrawText(const unsigned char* text)
{
    // Only the length byte is logged, not the characters.
    toolbox_detail::LogCall(260, {text[0]});
    TbPort* port = TbCurrentPort();
    if (port == nullptr)
        return;
    const TbTextSettings& settings = port->text;
    const int scale = TextScale(settings.size);
    const int advance = CharacterAdvance(settings);
    const bool bold = (settings.style & kTbStyleBold) != 0;
    const PixelBox box = toolbox_detail::DrawablePixels(*port);
    const TbPixel ink = toolbox_detail::OpaquePixel(port->foreground);
    const TbPixel paper = toolbox_detail::OpaquePixel(port->background);

    // This is the raster row of the baseline. Glyph cells start kGlyphAscent scaled rows above it.
    const int baseline = port->pen.position.v - port->origin.v;
    const int cellTop = baseline - toolbox_detail::kGlyphAscent * scale;
    int cellLeft = port->pen.position.h - port->origin.h;
    for (int i = 1; i <= text[0]; ++i, cellLeft += advance) {
        // Copy mode first paints each character's whole cell, from ascent to descent, in the
        // background colour. Other modes leave whatever was behind it.
        if (settings.mode == kTbModeCopy) {
            const PixelBox cell{std::max(box.left, cellLeft), std::max(box.top, cellTop),
                std::min(box.right, cellLeft + advance),
                std::min(box.bottom, baseline + toolbox_detail::kGlyphDescent * scale)};
            FillPixels(*port, cell, paper);
        }
        const toolbox_detail::GlyphRows& rows = toolbox_detail::Glyph(text[i]);
        for (int row = 0; row < toolbox_detail::kGlyphRows; ++row) {
            // Six columns, bit 5 the leftmost; bold ORs the row with itself one column to the right.
            const unsigned plain = unsigned(rows[row]) << 1;
            const unsigned bits = bold ? plain | (plain >> 1) : plain;
            for (int column = 0; column < toolbox_detail::kCellWidth; ++column) {
                if ((bits & (0x20u >> column)) == 0)
                    continue;
                // Each set bit becomes a square of scale by scale pixels, cut to the drawable box.
                const PixelBox dot{std::max(box.left, cellLeft + column * scale), std::max(box.top, cellTop + row * scale),
                    std::min(box.right, cellLeft + (column + 1) * scale),
                    std::min(box.bottom, cellTop + (row + 1) * scale)};
                FillPixels(*port, dot, ink);
            }
        }
    }
    // The underline spans from the starting pen position to the right edge of the last cell, one
    // scaled row thick and one scaled row below the baseline. With empty text it has zero width.
    if ((settings.style & kTbStyleUnderline) != 0) {
        const int start = port->pen.position.h - port->origin.h;
        const PixelBox line{std::max(box.left, start), std::max(box.top, baseline + scale),
            std::min(box.right, cellLeft), std::min(box.bottom, baseline + 2 * scale)};
        FillPixels(*port, line, ink);
    }
    // The move is length times advance, summed in 64 bits and then saturated to 16.
    port->pen.position.h = Saturate16(static_cast<long long>(port->pen.position.h) + static_cast<long long>(text[0]) * advance);
}

TbTextMetrics TbMeasureText(const unsigned char* text)
{
    // This works without a port by using the default settings. It is never logged, so measuring
    // leaves the call log unchanged.
    const TbPort* port = TbCurrentPort();
    const TbTextSettings settings = port != nullptr ? port->text : TbTextSettings{};
    const int scale = TextScale(settings.size);
    return TbTextMetrics{toolbox_detail::kGlyphAscent * scale, toolbox_detail::kGlyphDescent * scale,
        text[0] * CharacterAdvance(settings)};
}
