#pragma once

// Drawing ports: a raster that a host attaches (or that the port owns) plus the drawing state the
// Toolbox keeps per port: origin, clip, pen, colours and text settings. One port is current;
// every drawing operation goes to it and does nothing when none is current.
//
// Coordinates: a pixel (x, y) of the raster, counted from its top-left corner, has the local
// coordinates (h, v) = (x + origin.h, y + origin.v). The clip is kept in local coordinates, so
// moving the origin moves the clip over the raster along with everything else.
//
// User-interface thread only.

#include <cstdint>
#include <vector>

#include "platform/toolbox/geometry.h"

// Transfer modes. The pen is solid, so lines and fills paint the foreground colour in every mode
// (8, the default, included); the mode is kept for save and restore. Text in mode 0 (copy) paints
// each character cell in the background colour and then the glyph in the foreground; in mode 1
// (or), 36 (transparent) and every other mode it paints the glyph pixels only and leaves the rest
// of the cell as it was.
enum : std::int16_t {
    kTbModeCopy = 0,
    kTbModeOr = 1,
    kTbModePenCopy = 8,
    kTbModeTransparent = 36,
};

// Text style bits: bold widens every glyph by a pixel, underline draws a line under the
// baseline; the others are accepted and ignored.
enum : std::int16_t {
    kTbStyleBold = 1,
    kTbStyleItalic = 2,
    kTbStyleUnderline = 4,
};

// The record of 667/733: the caller keeps it and hands it back unchanged.
struct TbPenState {
    TbPoint position;
    std::int16_t mode = kTbModePenCopy;
};

// Font numbers are kept but every font draws with the one built-in bitmap face; size 0 means the
// default (12 points).
struct TbTextSettings {
    std::int16_t font = 0;
    std::int16_t size = 0;
    std::int16_t style = 0;
    std::int16_t mode = kTbModeOr;
};

struct TbPixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    friend bool operator==(const TbPixel&, const TbPixel&) = default;
};

// A clip that lets everything through.
inline constexpr TbRectangle kTbWideOpen{-32768, -32768, 32767, 32767};

class TbPort {
public:
    // Both throw std::invalid_argument for a side outside 0..32767.
    // A raster of its own, opaque white.
    TbPort(int width, int height);
    // The host's raster: RGBA8, rows rowBytes apart (at least width x 4); it must outlive the
    // port. A null raster throws as well.
    TbPort(int width, int height, std::uint8_t* pixels, int rowBytes);
    TbPort(const TbPort&) = delete;
    TbPort& operator=(const TbPort&) = delete;
    ~TbPort();

    int Width() const { return width_; }
    int Height() const { return height_; }
    int RowBytes() const { return rowBytes_; }
    std::uint8_t* Pixels() { return pixels_; }
    const std::uint8_t* Pixels() const { return pixels_; }

    // (x, y) from the raster's top-left; outside the raster reads transparent black.
    TbPixel PixelAt(int x, int y) const;
    void Fill(TbPixel pixel);

    // Drawing state, reset by the constructors to: origin (0, 0), wide-open clip, pen at (0, 0)
    // in mode 8, black on white, text of the defaults above.
    TbPoint origin;
    TbRectangle clip = kTbWideOpen;
    TbPenState pen;
    TbColour foreground{0, 0, 0};
    TbColour background{0xffff, 0xffff, 0xffff};
    TbTextSettings text;

private:
    int width_;
    int height_;
    int rowBytes_;
    std::uint8_t* pixels_;
    std::vector<std::uint8_t> ownPixels_;
};

void TbSetCurrentPort(TbPort* port);
TbPort* TbCurrentPort();

// What the library's BeginDrawing saves and EndDrawing restores: the current port and its origin
// and clip.
struct TbDrawingState {
    TbPort* port = nullptr;
    TbPoint origin;
    TbRectangle clip = kTbWideOpen;
};
TbDrawingState TbSaveDrawingState();
void TbRestoreDrawingState(const TbDrawingState& state);

// --- 7002: the raster's rectangle in the port's local coordinates; a null port means the current
// one (no port at all gives an empty rectangle). Returns out.
TbRectangle* TbPortBounds(const TbPort* port, TbRectangle* out);

// --- 732: give the raster's top-left corner the local coordinates (h, v).
void TbSetLocalOrigin(int h, int v);

// --- 224: clip every later drawing of the current port to r (local coordinates).
void TbClipTo(const TbRectangle* r);

// The current port's clip (wide open without a port).
TbRectangle TbCurrentClip();
