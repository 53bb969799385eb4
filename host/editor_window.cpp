/*
 * Gives an instance's editor a fixed RGBA raster sized from the editor's own size and keeps it
 * attached for the window's lifetime, detaching in the destructor. Mouse input reaches the editor
 * as point paths; Drag builds its path with DragPath, which steps one pixel at a time along the
 * longer axis. EncodePng packs the raster with libpng's simplified API. RunIdle advances the
 * module clock before each idle call.
 */
#include "host/editor_window.h"

#include "host/host_error.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kBytesPerPixel = 4;

}  // namespace

EditorWindow::EditorWindow(Instance& target) : instance(target)
{
    const auto [editorWidth, editorHeight] = instance.EditorSize();
    const Module& module = instance.Owner();
    // A zero or negative size or a missing attach routine is refused before any allocation.
    if (editorWidth <= 0 || editorHeight <= 0 || !module.Find<OrmaRoutine>(ORMA_SEL_EDITOR_ATTACH))
        throw Failure(module.ShortName() + ": the module offers no editor");
    width = editorWidth;
    height = editorHeight;
    // The size is multiplied in size_t, not int. Nothing here resizes pixels later, so the pointer
    // handed to the editor stays valid until the destructor detaches it.
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kBytesPerPixel, 0);
    instance.AttachEditor(pixels.data(), width, height);
}

EditorWindow::~EditorWindow()
{
    // Errors are swallowed so the destructor never throws.
    try {
        instance.DetachEditor();
    } catch (const HostError&) {
        // Detaching fails only for an instance without a root view, which could not have attached.
    }
}

void EditorWindow::Draw() { instance.DrawEditor(); }

void EditorWindow::Mouse(std::span<const OrmaEditorPoint> path)
{
    if (path.empty())
        throw Failure("a mouse path needs at least one point");
    instance.EditorMouse(path);
}

void EditorWindow::Drag(OrmaEditorPoint from, OrmaEditorPoint to) { Mouse(DragPath(from, to)); }

std::vector<std::uint8_t> EditorWindow::EncodePng() const
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    const int stride = width * kBytesPerPixel;
    // With a null buffer libpng only stores the needed byte count in size; a positive stride means
    // rows run top down.
    bool encoded = png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), stride, nullptr) != 0;
    std::vector<std::uint8_t> bytes(size);
    encoded = encoded && png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), stride, nullptr) != 0;
    png_image_free(&image);
    if (!encoded)
        throw Failure(std::string("cannot encode the editor window as PNG: ") + image.message);
    // The second call may write fewer bytes than measured, so the vector is trimmed to the count
    // actually written.
    bytes.resize(size);
    return bytes;
}

std::vector<OrmaEditorPoint> DragPath(OrmaEditorPoint from, OrmaEditorPoint to)
{
    const std::int64_t dx = std::int64_t(to.x) - from.x;
    const std::int64_t dy = std::int64_t(to.y) - from.y;
    // Differences are computed in 64 bits so extreme int32 coordinates cannot overflow. With equal
    // points, steps is 0 and only `from` is returned, so along never divides by zero.
    const std::int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    std::vector<OrmaEditorPoint> path;
    path.reserve(static_cast<std::size_t>(steps + 1));
    // The nearest pixel, halves away from the start; the last step lands exactly on `to`.
    const auto along = [steps](std::int32_t start, std::int64_t distance, std::int64_t step) {
        // Example, from (0,0) to (3,1): y at steps 1, 2, 3 is 5/6, 7/6, 9/6, which truncate to 0,
        // 1, 1. At the last step the quotient is distance plus or minus a half, truncated to
        // distance.
        const std::int64_t scaled = 2 * distance * step + (distance >= 0 ? steps : -steps);
        return static_cast<std::int32_t>(start + scaled / (2 * steps));
    };
    path.push_back(from);
    for (std::int64_t step = 1; step <= steps; ++step)
        path.push_back(OrmaEditorPoint{along(from.x, dx, step), along(from.y, dy, step)});
    return path;
}

void RunIdle(Instance& instance, int ticks)
{
    for (int tick = 0; tick < ticks; ++tick) {
        // The clock advances before idle, so each idle call sees one more elapsed tick; a `ticks`
        // of zero or less does nothing.
        instance.Owner().AdvanceTicks(1);
        instance.Idle();
    }
}
