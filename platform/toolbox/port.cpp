/*
 * Manages rasters and the single current port. A TbPort either owns a white, opaque buffer or
 * draws into a caller's buffer with its own row stride. The current port is a plain pointer, which
 * a port's destructor clears when that port is current. Saving and restoring the drawing state
 * carries the port pointer together with its origin and clip. The detail helpers map local
 * rectangles to pixel boxes cut to the raster, which every pixel write in the drawing code relies
 * on.
 */
#include "platform/toolbox/port.h"

#include <algorithm>
#include <stdexcept>

#include "platform/toolbox/toolbox_internal.h"

namespace {

constexpr int kMaximumSide = 32767;

TbPort* g_currentPort = nullptr;

void CheckSize(int width, int height)
{
    // Each side must lie in 0..32767. Zero is allowed and gives a raster with no pixels.
    if (width < 0 || width > kMaximumSide || height < 0 || height > kMaximumSide)
        throw std::invalid_argument("raster size outside 0..32767");
}

}  // namespace

TbPort::TbPort(int width, int height)
    : width_(width), height_(height), rowBytes_(0), pixels_(nullptr)
{
    CheckSize(width, height);
    rowBytes_ = width * 4;
    // Four bytes per pixel, all 0xff, which is white and fully opaque.
    ownPixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0xff);
    pixels_ = ownPixels_.data();
}

TbPort::TbPort(int width, int height, std::uint8_t* pixels, int rowBytes)
    : width_(width), height_(height), rowBytes_(rowBytes), pixels_(pixels)
{
    CheckSize(width, height);
    // The caller's buffer is only pointed to, never freed here. Rows may be padded beyond width x
    // 4 bytes.
    if (pixels == nullptr || rowBytes < width * 4)
        throw std::invalid_argument("raster without pixels or with rows shorter than its width");
}

TbPort::~TbPort()
{
    // After this, drawing calls find no current port and do nothing.
    if (g_currentPort == this)
        g_currentPort = nullptr;
}

TbPixel TbPort::PixelAt(int x, int y) const
{
    // Outside the raster the answer is a default-constructed TbPixel.
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        return TbPixel{};
    const std::uint8_t* p = pixels_ + static_cast<std::ptrdiff_t>(y) * rowBytes_ + x * 4;
    return TbPixel{p[0], p[1], p[2], p[3]};
}

void TbPort::Fill(TbPixel pixel)
{
    // Every pixel of the raster is written, ignoring origin and clip.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            toolbox_detail::WritePixel(*this, x, y, pixel);
}

void TbSetCurrentPort(TbPort* port)
{
    g_currentPort = port;
}

TbPort* TbCurrentPort()
{
    return g_currentPort;
}

TbDrawingState TbSaveDrawingState()
{
    // With no current port, origin and clip keep the defaults of TbDrawingState.
    TbDrawingState state;
    state.port = g_currentPort;
    if (g_currentPort != nullptr) {
        state.origin = g_currentPort->origin;
        state.clip = g_currentPort->clip;
    }
    return state;
}

void TbRestoreDrawingState(const TbDrawingState& state)
{
    // Restoring makes the saved port current again and writes its origin and clip back, so the
    // saved port must still exist.
    g_currentPort = state.port;
    if (g_currentPort != nullptr) {
        g_currentPort->origin = state.origin;
        g_currentPort->clip = state.clip;
    }
}

TbRectangle* TbPortBounds(const TbPort* port, TbRectangle* out)
{
    toolbox_detail::LogCall(7002, {});
    if (port == nullptr)
        port = g_currentPort;
    if (port == nullptr) {
        *out = TbRectangle{};
        return out;
    }
    using toolbox_detail::Saturate16;
    // Example: an origin of h 10, v 20 on a 100 x 50 raster gives (20, 10, 70, 110).
    out->top = port->origin.v;
    out->left = port->origin.h;
    out->bottom = Saturate16(static_cast<long long>(port->origin.v) + port->Height());
    out->right = Saturate16(static_cast<long long>(port->origin.h) + port->Width());
    return out;
}

void TbSetLocalOrigin(int h, int v)
{
    toolbox_detail::LogCall(732, {h, v});
    // Both values saturate, and the origin is stored vertical first.
    if (g_currentPort != nullptr)
        g_currentPort->origin = TbPoint{toolbox_detail::Saturate16(v), toolbox_detail::Saturate16(h)};
}

void TbClipTo(const TbRectangle* r)
{
    toolbox_detail::LogCall(224, {r->top, r->left, r->bottom, r->right});
    // The clip is stored as given. Drawing later meets it with the raster through DrawablePixels.
    if (g_currentPort != nullptr)
        g_currentPort->clip = *r;
}

TbRectangle TbCurrentClip()
{
    // Without a port the answer is kTbWideOpen, not an empty rectangle.
    return g_currentPort != nullptr ? g_currentPort->clip : kTbWideOpen;
}

namespace toolbox_detail {

std::int16_t Saturate16(long long value)
{
    return static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767));
}

PixelBox DrawablePixels(const TbPort& port)
{
    const PixelBox raster{0, 0, port.Width(), port.Height()};
    // The drawable area is the clip shifted into raster pixels and cut to the raster bounds.
    return LocalToPixels(port, port.clip, raster);
}

PixelBox LocalToPixels(const TbPort& port, const TbRectangle& r, const PixelBox& box)
{
    PixelBox out;
    // Local coordinates become raster pixels by subtracting the origin. When r misses box the
    // result can be inverted, which the pixel loops treat as empty.
    out.left = std::max(box.left, r.left - port.origin.h);
    out.top = std::max(box.top, r.top - port.origin.v);
    out.right = std::min(box.right, r.right - port.origin.h);
    out.bottom = std::min(box.bottom, r.bottom - port.origin.v);
    return out;
}

TbPixel OpaquePixel(const TbColour& colour)
{
    // Keeps the top 8 bits of each component, so 0x80ff becomes 0x80. Alpha is always 0xff.
    return TbPixel{static_cast<std::uint8_t>(colour.red >> 8), static_cast<std::uint8_t>(colour.green >> 8),
        static_cast<std::uint8_t>(colour.blue >> 8), 0xff};
}

void WritePixel(TbPort& port, int x, int y, TbPixel pixel)
{
    // No bounds check is made here; callers pass only coordinates already cut to the raster.
    std::uint8_t* p = port.Pixels() + static_cast<std::ptrdiff_t>(y) * port.RowBytes() + x * 4;
    p[0] = pixel.red;
    p[1] = pixel.green;
    p[2] = pixel.blue;
    p[3] = pixel.alpha;
}

void ResetPorts()
{
    // Only the pointer is forgotten; no port is destroyed.
    g_currentPort = nullptr;
}

}  // namespace toolbox_detail
