#pragma once

// Pen, colours, lines, fills and text on the current port (see port.h). Every operation does
// nothing without a current port; readers then answer the defaults. Coordinates given as int
// saturate to the 16-bit range.
//
// Pixel rules: a line covers every pixel that Bresenham's walk visits, both ends included; a
// filled rectangle covers top-left inclusive to bottom-right exclusive; everything is clipped to
// the port's clip and raster. Text draws with the pen's vertical position as its baseline.
//
// User-interface thread only.

#include <cstdint>

#include "platform/toolbox/geometry.h"
#include "platform/toolbox/port.h"

// --- 6740: put the pen at (h, v); draws nothing.
void TbPlacePen(int h, int v);

// --- 6716: a line from the pen to (h, v) in the foreground colour; the pen ends at (h, v).
void TbDrawLine(int h, int v);

// --- 456 / 868: set / read the foreground colour.
void TbSetForeground(const TbColour* colour);
void TbGetForeground(TbColour* out);

// --- 721 / 865: set / read the background colour.
void TbSetBackground(const TbColour* colour);
void TbGetBackground(TbColour* out);

// --- 667 / 733: save / restore the pen (position and transfer mode).
void TbSavePen(TbPenState* out);
void TbRestorePen(const TbPenState* state);

// --- 431: pen mode back to 8 (copy); position and colours stay.
void TbResetPen();

// --- 430: pen transfer mode (port.h lists what each mode does).
void TbSetPenMode(int mode);

// --- 404: fill r with the foreground colour in the pen's mode.
void TbFillRectangle(const TbRectangle* r);

// --- 518, 520, 755, 519: text font number, size in points, style bits, transfer mode.
void TbSetTextFont(int font);
void TbSetTextSize(int points);
void TbSetTextStyle(int style);
void TbSetTextMode(int mode);

// --- 260: draw a length-prefixed text at the pen; the pen moves right by the text's width.
// Characters outside printable ASCII draw as a hollow box.
void TbDrawText(const unsigned char* text);

// Not imported by the modules: the library's measures for placing text.
struct TbTextMetrics {
    int ascent;   // pixels above the baseline
    int descent;  // pixels below it
    int width;    // advance of the whole text
};
TbTextMetrics TbMeasureText(const unsigned char* text);
